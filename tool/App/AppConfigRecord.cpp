/*
 * Turns raw file bytes into a usable record, or into the defaults when they are absent, too short
 * or carry the wrong magic.
 */
#include "tool/App/AppConfigRecord.h"

#include <cstdio>
#include <cstring>

void AppConfig_FillSaveDir(AppConfigRecord& record, const char* dataDir) {
    if (record.saveDir[0] != 0) return;
    // Cuts a longer dataDir to 1023 bytes and the final zero.
    snprintf(record.saveDir, sizeof(record.saveDir), "%s", dataDir);
}

void AppConfig_Defaults(AppConfigRecord& record, const char* dataDir) {
    // Must precede the fill, which leaves a non-empty folder alone.
    memset(&record, 0, sizeof(record));
    record.magic = kAppConfigMagic;
    AppConfig_FillSaveDir(record, dataDir);
    record.chartUpdateInterval = 1;
    record.chartFifoSize = 500;
    record.displayFpsMax = 100;
}

void AppConfig_FromBytes(AppConfigRecord& record, const void* bytes, size_t size, const char* dataDir) {
    if (!bytes || size < sizeof(AppConfigRecord)) return AppConfig_Defaults(record, dataDir);
    memmove(&record, bytes, sizeof(AppConfigRecord));
    if (record.magic != kAppConfigMagic) return AppConfig_Defaults(record, dataDir);
    AppConfig_FillSaveDir(record, dataDir);
}
