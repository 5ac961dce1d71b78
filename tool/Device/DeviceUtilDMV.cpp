/*
 * Logs in to a device, reads its status block and publishes the temperature text, the mode list
 * and the current mode; mode changes and restarts then go over the same login. init() has to
 * succeed first: m_handle is below zero without a login, and the apply methods refuse to work
 * then. The list shows items from a fixed pool that init() refills, so reading again creates no
 * new ones.
 */
#include "tool/Device/DeviceUtilDMV.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "tool/Device/UtilLogin.h"

namespace {

constexpr int kMemStatusBlock = 8;
constexpr uint32_t kControlResMode = 20;
constexpr uint16_t kControlRestart = 4;

}  // namespace

CDeviceUtilDMV::CDeviceUtilDMV(QObject* parent) : QObject(parent) {
    // The pool is filled once here; m_resList later only points into it.
    for (CCaliResItem*& item : m_pool) item = new CCaliResItem(this);
    memset(&m_login, 0, sizeof m_login);
    memset(&m_basic, 0, sizeof m_basic);
    memset(&m_status, 0, sizeof m_status);
}

CDeviceUtilDMV::~CDeviceUtilDMV() {
    logout();
}

QQmlListProperty<CCaliResItem> CDeviceUtilDMV::resList() {
    return QQmlListProperty<CCaliResItem>(this, &m_resList);
}

// Resetting the handle makes a second call harmless, so init(), free() and the destructor can all
// call this without checking.
void CDeviceUtilDMV::logout() {
    if (m_handle < 0) return;
    Thalox_Logout(m_handle);
    m_handle = -1;
}

void CDeviceUtilDMV::setResIndex(int v) {
    if (v == m_resIndex) return;
    m_resIndex = v;
    emit resIndexChanged();
}

QString CDeviceUtilDMV::workTempText(const DMVStatusStruct& status) {
    char text[64];
    // The raw values are thousandths: 36540 is shown as 36.5.
    snprintf(text, sizeof text, "FPA %3.1f, ShellHW %3.1f", static_cast<double>(status.fpaTemp / 1000.0f),
             static_cast<double>(status.shellTempHW / 1000.0f));
    return QString::fromLatin1(text);
}

// Returns a negative code on failure, with no login left open. The device id is published right
// after login, so it can change even when the status download then fails.
int CDeviceUtilDMV::init(QString deviceIp) {
    logout();
    const int handle = utilLogin(deviceIp, &m_login, &m_basic);
    if (handle < 0) return handle;
    m_handle = handle;
    const QString id = utilCameraId(&m_basic);
    if (id != m_deviceId) {
        m_deviceId = id;
        emit deviceIdChanged();
    }

    // Read into a scratch block: a failed or short download changes nothing shown.
    auto block = std::make_unique<DMVStatusStruct>();
    memset(block.get(), 0, sizeof *block);
    int size = static_cast<int>(sizeof *block);
    int result = Thalox_DownloadMem(m_handle, kMemStatusBlock, block.get(), &size);
    // A successful call with another size counts as an error, since the unfilled rest of the block
    // would be read as zeros.
    if (result >= 0 && size != static_cast<int>(sizeof *block)) result = THALOX_ERR_SIZE_MISMATCH;
    if (result < 0) {
        logout();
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
    // The count comes from the device, so it is limited to the pool; modes beyond that are
    // dropped.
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
    // Sent once after the whole list is rebuilt, so views do not react to a half-filled one.
    emit resListChanged();
    return result;
}

void CDeviceUtilDMV::free() {
    logout();
}

// Choosing the current index again gives the state error and sends nothing. With three modes
// listed, 0 to 2 are accepted.
int CDeviceUtilDMV::applyResIndex(int v) {
    if (m_handle < 0 || v == m_resIndex) return THALOX_ERR_STATE;
    if (v < 0 || v >= m_resList.size()) return THALOX_ERR_INDEX;
    ControlXInfo info;
    memset(&info, 0, sizeof info);
    info.code = kControlResMode;
    info.words[0] = static_cast<uint32_t>(v);
    const int result = Thalox_SendControlX(m_handle, &info);
    // The shown index follows only a command that succeeded.
    if (result >= 0) setResIndex(v);
    return result;
}

int CDeviceUtilDMV::applyReboot() {
    if (m_handle < 0) return THALOX_ERR_STATE;
    ControlInfo info;
    // Zeroed first, so fields not set here are sent as zero.
    memset(&info, 0, sizeof info);
    info.code = kControlRestart;
    info.value = 0;
    return Thalox_SendControl(m_handle, &info);
}
