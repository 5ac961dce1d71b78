/*
 * Changes the entries of the camera list. Each setter compares first and signals only a real
 * change, so a binding that writes the same value back stops there. fillFromDiscovery assigns the
 * members directly and signals nothing, which suits a node that no view is bound to yet.
 */
#include "tool/Device/Live/DeviceNode.h"

#include <cstring>

#include "tool/Device/Live/AddressText.h"

namespace {

// A camera text field: ends at its first zero byte or at the field's end.
QString fieldText(const char* field, size_t size) {
    // The search is bounded by size because a completely filled field has no zero byte: an 8-byte
    // field holding AB and zeros gives 2, a full one gives 8.
    const void* zero = std::memchr(field, 0, size);
    const size_t length = zero ? static_cast<size_t>(static_cast<const char*>(zero) - field) : size;
    return QString::fromUtf8(field, static_cast<qsizetype>(length));
}

}  // namespace

CDeviceNode::CDeviceNode(QObject* parent) : QObject(parent) {}

void CDeviceNode::setEdit_select(bool v) {
    if (m_edit_select == v) return;
    m_edit_select = v;
    emit edit_selectChanged();
}

void CDeviceNode::setEdit_info(const QString& v) {
    if (m_edit_info == v) return;
    m_edit_info = v;
    emit edit_infoChanged();
}

void CDeviceNode::setDeviceId(const QString& v) {
    if (m_deviceId == v) return;
    m_deviceId = v;
    emit deviceIdChanged();
}

void CDeviceNode::setDeviceIp(const QString& v) {
    if (m_deviceIp == v) return;
    m_deviceIp = v;
    emit deviceIpChanged();
}

void CDeviceNode::setSoftwareId(const QString& v) {
    if (m_softwareId == v) return;
    m_softwareId = v;
    emit softwareIdChanged();
}

void CDeviceNode::setFpaId(const QString& v) {
    if (m_fpaId == v) return;
    m_fpaId = v;
    emit fpaIdChanged();
}

// Clears the selection but leaves edit_info as it was.
void CDeviceNode::fillFromDiscovery(const DiscoverCameraInfo& info) {
    m_deviceIp = ipv4ToString(info.ipAddr);
    m_deviceId = fieldText(info.basicInfo.cameraId, sizeof(info.basicInfo.cameraId));
    m_softwareId = fieldText(info.basicInfo.softwareId, sizeof(info.basicInfo.softwareId));
    m_fpaId = fieldText(info.basicInfo.fpaId, sizeof(info.basicInfo.fpaId));
    m_edit_select = false;
}
