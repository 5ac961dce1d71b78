/*
 * Supplies the shared default settings and time-stamped paths for saved files. Both path functions
 * write into the caller's buffer and return a pointer to it, so the result lives only as long as
 * that buffer.
 */
#include "tool/Device/Live/DeviceSettings.h"

#include <QDateTime>
#include <QFileInfo>

#include <cstdio>
#include <cstring>
#include <string>

const DeviceSettings& DeviceSettings::defaults() {
    // Built on the first call and kept until the program exits, so objects may hold its address.
    static const DeviceSettings settings;
    return settings;
}

const char* makeSavePath(char (&out)[1024], const char* folder, const char* suffix) {
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    snprintf(out, sizeof(out), "%s/%04d%02d%02d_%02d%02d%02d%s", folder ? folder : "", d.year(), d.month(), d.day(),
             t.hour(), t.minute(), t.second(), suffix ? suffix : "");
    return out;
}

const char* makeFreshSavePath(char (&out)[1024], const char* folder, const char* suffix) {
    const char* base = makeSavePath(out, folder, suffix);
    if (!QFileInfo::exists(QString::fromUtf8(base))) return base;
    // The same second already has a file: number the new one instead of replacing it.
    const size_t length = strlen(base), tail = suffix ? strlen(suffix) : 0;
    // Copied because the loop overwrites out, where base points. With suffix .jpg, a/b.jpg gives
    // the stem a/b and then a/b_1.jpg.
    const std::string stem(base, length >= tail ? length - tail : length);
    for (int n = 1; n < 1000000; ++n) {
        snprintf(out, sizeof(out), "%s_%d%s", stem.c_str(), n, suffix ? suffix : "");
        if (!QFileInfo::exists(QString::fromUtf8(out))) break;
    }
    return out;
}
