/*
 * Owns at most one SDK login and logs it out when it is replaced, closed or destroyed. The basic
 * record that the login call receives stays readable after close.
 */
#include "tool/Device/Service/UtilLogin.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>

namespace {

QString FieldText(char* field, size_t size) {
    // This writes into the record itself, so a text filling the whole field loses its last byte.
    field[size - 1] = 0;
    return QString::fromUtf8(field, static_cast<int>(strnlen(field, size)));
}

}  // namespace

CameraLogin::CameraLogin() {
    memset(&m_info, 0, sizeof m_info);
    memset(&m_basic, 0, sizeof m_basic);
}

CameraLogin::~CameraLogin() { close(); }

int CameraLogin::open(const QString& ip) {
    close();
    const QByteArray text = ip.toUtf8();
    memset(m_info.ip, 0, sizeof m_info.ip);
    memcpy(m_info.ip, text.constData(), std::min<size_t>(static_cast<size_t>(text.size()), sizeof m_info.ip - 1));
    const int result = Thalox_Login(&m_info, &m_basic);
    // close has already set the handle to -1, so after a failed login isOpen returns false.
    if (result < 0) return result;
    m_handle = result;
    return result;
}

void CameraLogin::close() {
    if (m_handle < 0) return;
    Thalox_Logout(m_handle);
    m_handle = -1;
}

QString CameraLogin::cameraId() { return FieldText(m_basic.cameraId, sizeof m_basic.cameraId); }

QString CameraLogin::softwareId() { return FieldText(m_basic.softwareId, sizeof m_basic.softwareId); }
