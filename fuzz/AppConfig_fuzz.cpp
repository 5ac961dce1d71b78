// Feeds arbitrary bytes as the tool's AppConfig.bin as its settings manager
// takes it in: the record read whole from the file's first bytes, its magic
// checked and an empty save folder filled, or the defaults; then the save
// folder cut at its last byte, as the views are given it.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "FuzzUtil.h"
#include "tool/App/AppConfigRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char kDataDir[] = "/home/user/Ovaris/Data";
    AppConfigRecord record;
    memset(&record, 0xA5, sizeof record);
    AppConfig_FromBytes(record, size > 0 ? data : nullptr, size, kDataDir);
    fuzz::Check(record.magic == kAppConfigMagic);
    fuzz::Check(record.saveDir[0] != 0);
    const bool taken = size >= sizeof record && memcmp(data, &kAppConfigMagic, sizeof kAppConfigMagic) == 0;
    constexpr size_t kDir = offsetof(AppConfigRecord, saveDir);
    constexpr size_t kAfter = offsetof(AppConfigRecord, transType);
    if (taken) {
        fuzz::Check(memcmp(&record, data, kDir) == 0);
        fuzz::Check(memcmp(&record.transType, data + kAfter, sizeof record - kAfter) == 0);
        if (data[kDir] != 0) {
            fuzz::Check(memcmp(record.saveDir, data + kDir, sizeof record.saveDir) == 0);
        } else {
            fuzz::Check(strcmp(record.saveDir, kDataDir) == 0);
        }
    } else {
        fuzz::Check(record.language == 0 && record.transType == 0);
        fuzz::Check(record.chartFifoSize == 500 && record.displayFpsMax == 100 && record.chartUpdateInterval == 1);
        fuzz::Check(strcmp(record.saveDir, kDataDir) == 0);
    }
    record.saveDir[sizeof record.saveDir - 1] = 0;
    fuzz::Check(strlen(record.saveDir) < sizeof record.saveDir);
    return 0;
}
