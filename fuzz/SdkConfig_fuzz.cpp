// Feeds arbitrary bytes as the text of ThaloxSDK.json to the configuration
// parser and checks what it promises: a rejected text leaves the
// configuration untouched, an accepted one yields known hardware types and a
// terminated log path that is either the given absolute path or the folder
// joined with the relative one.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "Common/SdkState.h"
#include "FuzzUtil.h"

namespace {

bool KnownHwType(int32_t type) { return type == 0 || type == 2 || type == 5 || type == 7; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SdkConfig config;
    static SdkConfig before;
    memset(&config, 0x5a, sizeof config);
    snprintf(config.exeDir, sizeof config.exeDir, "%s", "/opt/thalox/bin");
    memcpy(&before, &config, sizeof config);

    const bool ok = SdkConfig_Parse(reinterpret_cast<const char*>(data), size, &config);
    if (!ok) {
        fuzz::Check(memcmp(&config, &before, sizeof config) == 0);
        return 0;
    }
    fuzz::Check(memcmp(config.exeDir, before.exeDir, sizeof config.exeDir) == 0);
    fuzz::Check(KnownHwType(config.encoderHwType));
    fuzz::Check(KnownHwType(config.decoderHwType));
    fuzz::Check(config.logPathRefused == 0 || config.logPathRefused == 1);
    const void* end = memchr(config.logPath, '\0', sizeof config.logPath);
    fuzz::Check(end != nullptr);
    if (config.logPathRefused) fuzz::Check(config.logPath[0] == '\0');
    const size_t length = strlen(config.logPath);
    const size_t dirLength = strlen(config.exeDir);
    if (length > 0 && config.logPath[0] != '/' && !(length >= 2 && config.logPath[1] == ':')) {
        fuzz::Check(false);  // a relative path always comes back joined to the folder, which is absolute
    }
    if (length > dirLength && memcmp(config.logPath, config.exeDir, dirLength) == 0 &&
        config.logPath[dirLength] == '/') {
        fuzz::Check(length > dirLength + 1);
    }
    return 0;
}
