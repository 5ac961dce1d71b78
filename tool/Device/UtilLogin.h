// The login steps the service utilities share: the address into a LoginInfo,
// Thalox_Login, and the camera id as text.
#pragma once

#include <QString>

#include "ThaloxSDK.h"

// Fills login with the UTF-8 address (cut to fit, zero-filled behind) and logs
// in; the camera handle 0..255, or the SDK's negative code.
int utilLogin(const QString& deviceIp, LoginInfo* login, CameraBasicInfoStruct* basic);
// The basic record's camera id; its last byte is forced to zero first.
QString utilCameraId(CameraBasicInfoStruct* basic);
