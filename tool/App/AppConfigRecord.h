// The record in AppConfig.bin and how its bytes are taken in, without Qt.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int32_t kAppConfigMagic = 20240408;

struct AppConfigRecord {
    int32_t magic;
    int32_t language;            // 1 English, any other value Chinese
    char saveDir[1024];          // UTF-8, zero-terminated
    int32_t transType;           // 0 TCP, 1 UDP
    int32_t chartFifoSize;       // chart length in samples
    int32_t chartUpdateInterval; // chart period in seconds
    int32_t displayFpsMax;       // frames per second, clamped to 10..100 when applied
};
static_assert(sizeof(AppConfigRecord) == 1048, "AppConfigRecord size");
static_assert(offsetof(AppConfigRecord, magic) == 0, "magic");
static_assert(offsetof(AppConfigRecord, language) == 4, "language");
static_assert(offsetof(AppConfigRecord, saveDir) == 8, "saveDir");
static_assert(offsetof(AppConfigRecord, transType) == 1032, "transType");
static_assert(offsetof(AppConfigRecord, chartFifoSize) == 1036, "chartFifoSize");
static_assert(offsetof(AppConfigRecord, chartUpdateInterval) == 1040, "chartUpdateInterval");
static_assert(offsetof(AppConfigRecord, displayFpsMax) == 1044, "displayFpsMax");

// Fills an empty saveDir field with dataDir, so that no path built from it
// lands at the filesystem root.
void AppConfig_FillSaveDir(AppConfigRecord& record, const char* dataDir);
// The defaults, the save folder being dataDir.
void AppConfig_Defaults(AppConfigRecord& record, const char* dataDir);
// The record from the file's first bytes (null when the file could not be read
// whole; bytes may be the record itself): taken when its magic is right, with an
// empty save folder filled; the defaults otherwise.
void AppConfig_FromBytes(AppConfigRecord& record, const void* bytes, size_t size, const char* dataDir);
