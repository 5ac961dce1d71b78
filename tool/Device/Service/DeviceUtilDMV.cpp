/*
 * Reads a DMV camera's status block over its own login, publishes its temperatures and resolution
 * modes, and sends mode and restart commands. init has to succeed first: it opens the login both
 * apply calls need and fills the list that applyResIndex checks its index against. The list items
 * are made once in the constructor and refilled by each init, so pointers to them stay valid for
 * the life of this object.
 */
#include "tool/Device/Service/DeviceUtilDMV.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "tool/Device/Editors/EditorSupport.h"

namespace {

constexpr int kMemStatusBlock = 8;
constexpr uint32_t kControlResMode = 20;
constexpr uint16_t kControlRestart = 4;

}  // namespace

CDeviceUtilDMV::CDeviceUtilDMV(QObject* parent) : QObject(parent) {
    // The items are children of this object, which deletes them; m_resList only borrows them, so
    // clearing it frees nothing.
    for (CCaliResItem*& item : m_pool) item = new CCaliResItem(this);
    memset(&m_status, 0, sizeof m_status);
}

CDeviceUtilDMV::~CDeviceUtilDMV() {
    m_login.close();
}

QQmlListProperty<CCaliResItem> CDeviceUtilDMV::resList() {
    return QQmlListProperty<CCaliResItem>(this, &m_resList);
}

void CDeviceUtilDMV::setResIndex(int v) {
    if (v == m_resIndex) return;
    m_resIndex = v;
    emit resIndexChanged();
}

// The status temperatures are in thousandths of a degree: 36500 is shown as 36.5.
QString CDeviceUtilDMV::workTempText(const DMVStatusStruct& status) {
    char text[64];
    snprintf(text, sizeof text, "FPA %3.1f, ShellHW %3.1f", static_cast<double>(status.fpaTemp / 1000.0f),
             static_cast<double>(status.shellTempHW / 1000.0f));
    return QString::fromLatin1(text);
}

int CDeviceUtilDMV::init(QString deviceIp) {
    const int handle = m_login.open(deviceIp);
    if (handle < 0) return handle;
    EditorAssign(this, m_deviceId, m_login.cameraId(), &CDeviceUtilDMV::deviceIdChanged);

    // Read into a scratch block: a failed or short download changes nothing shown.
    auto block = std::make_unique<DMVStatusStruct>();
    memset(block.get(), 0, sizeof *block);
    int size = static_cast<int>(sizeof *block);
    int result = Thalox_DownloadMem(m_login.handle(), kMemStatusBlock, block.get(), &size);
    // A block of the wrong length counts as a failure even though the call succeeded, since a
    // short one would leave zeros in its tail that look like real values.
    if (result >= 0 && size != static_cast<int>(sizeof *block)) result = THALOX_ERR_SIZE_MISMATCH;
    if (result < 0) {
        m_login.close();
        return result;
    }
    m_status = *block;

    const QString temp = workTempText(m_status);
    if (temp != m_workTemp) {
        m_workTemp = temp;
        emit workTempChanged();
    }
    setResIndex(m_status.resIndex);
    m_resList.clear();
    // The count comes from the camera and is capped to keep the loop inside m_pool: a count of 12
    // fills ten items.
    const uint32_t count = m_status.modeCount < kPoolSize ? m_status.modeCount : kPoolSize;
    for (uint32_t i = 0; i < count; ++i) {
        const CaliResItemStruct& mode = m_status.modes[i];
        CCaliResItem* item = m_pool[i];
        item->setWidth(mode.width);
        item->setHeight(mode.height);
        item->setFpsNum(mode.fpsNum);
        item->setFpsDen(mode.fpsDen);
        item->setTag(mode.tag);
        m_resList.append(item);
    }
    // Sent on every successful read, because the list is changed in place and QML has no other
    // sign that its length or order differs.
    emit resListChanged();
    return result;
}

void CDeviceUtilDMV::free() {
    m_login.close();
}

int CDeviceUtilDMV::applyResIndex(int v) {
    if (!m_login.isOpen() || v == m_resIndex) return THALOX_ERR_STATE;
    if (v < 0 || v >= m_resList.size()) return THALOX_ERR_INDEX;
    ControlXInfo info;
    memset(&info, 0, sizeof info);
    info.code = kControlResMode;
    info.words[0] = static_cast<uint32_t>(v);
    const int result = Thalox_SendControlX(m_login.handle(), &info);
    // The index moves only once the request has succeeded, so after a failure the view still shows
    // the old mode.
    if (result >= 0) setResIndex(v);
    return result;
}

int CDeviceUtilDMV::applyReboot() {
    if (!m_login.isOpen()) return THALOX_ERR_STATE;
    ControlInfo info;
    memset(&info, 0, sizeof info);
    info.code = kControlRestart;
    info.value = 0;
    return Thalox_SendControl(m_login.handle(), &info);
}
