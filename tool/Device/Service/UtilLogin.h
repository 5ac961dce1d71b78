// A camera login of its own, apart from the live device: the editors and the
// service utilities each hold one.
#pragma once

#include <QString>

#include "ThaloxSDK.h"

class CameraLogin {
public:
    CameraLogin();
    ~CameraLogin();
    CameraLogin(const CameraLogin&) = delete;
    CameraLogin& operator=(const CameraLogin&) = delete;

    // Closes an open login, then logs in to ip (UTF-8, cut to fit, zero-filled
    // behind): the handle 0..255, or the login's negative code.
    int open(const QString& ip);
    void close();
    bool isOpen() const { return m_handle >= 0; }
    int handle() const { return m_handle; }
    const CameraBasicInfoStruct& basic() const { return m_basic; }
    // The basic record's texts, their last byte forced to zero.
    QString cameraId();
    QString softwareId();

private:
    int m_handle = -1;
    LoginInfo m_info;
    CameraBasicInfoStruct m_basic;
};
