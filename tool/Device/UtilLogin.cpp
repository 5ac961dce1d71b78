/*
 * Puts the address into the login record, logs in, and reads the camera id as text.
 */
#include "tool/Device/UtilLogin.h"

#include <QByteArray>

#include <algorithm>

#include <cstring>

int utilLogin(const QString& deviceIp, LoginInfo* login, CameraBasicInfoStruct* basic) {
    const QByteArray ip = deviceIp.toUtf8();
    memset(login->ip, 0, sizeof login->ip);
    // Stopping one byte short keeps the last cleared byte as the terminator.
    memcpy(login->ip, ip.constData(), std::min<size_t>(static_cast<size_t>(ip.size()), sizeof login->ip - 1));
    return Thalox_Login(login, basic);
}

QString utilCameraId(CameraBasicInfoStruct* basic) {
    // Without a terminator, fromUtf8() would read on past the array.
    basic->cameraId[sizeof basic->cameraId - 1] = 0;
    return QString::fromUtf8(basic->cameraId);
}
