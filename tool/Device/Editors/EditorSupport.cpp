/*
 * Fetches camera memory blocks so that a failed or wrongly sized transfer leaves the caller's
 * record as it was, and builds the path of a camera's local table file.
 */
#include "tool/Device/Editors/EditorSupport.h"

#include <QByteArray>

#include <cstring>
#include <vector>

#include "shared/SysFile.h"

int EditorDownload(int handle, int memType, void* record, int size) {
    // A scratch one byte larger shows a block longer than the record too.
    std::vector<uint8_t> scratch(static_cast<size_t>(size) + 1);
    // Goes in as the room offered and comes back as the bytes delivered: a 100-byte record offers
    // 101, and only 100 is accepted.
    int got = static_cast<int>(scratch.size());
    const int result = Thalox_DownloadMem(handle, memType, scratch.data(), &got);
    if (result < 0) return result;
    if (got != size) return THALOX_ERR_SIZE_MISMATCH;
    memcpy(record, scratch.data(), static_cast<size_t>(size));
    return result;
}

QString EditorLocalFile(const QString& folder, const char* prefix, const QString& deviceId) {
    const QByteArray id = deviceId.toUtf8();
    const std::string part = Sys_SafeNamePart(id.constData(), static_cast<size_t>(id.size()));
    return folder + QLatin1Char('/') + QString::fromUtf8(prefix) + QString::fromStdString(part);
}
