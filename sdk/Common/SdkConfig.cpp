/*
 * Builds the configuration from defaults and the JSON file ThaloxSDK.json, looked up in the
 * executable's folder or in one set for tests. Reading stores the defaults and the folder first
 * and parses over them, because a relative log path is resolved against that folder. Parsing
 * gathers the values in locals and writes them out only when all have a usable type, so one bad
 * entry leaves every default in place.
 */
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "Common/SdkState.h"
#include "shared/SysFile.h"

namespace {

using nlohmann::json;

std::string g_folderOverride;
bool g_hasOverride = false;

constexpr int kConfigReadLimit = 1024;  // a file of this size or more is ignored

// False means a wrong type, not a missing key: an absent key leaves *out as the caller set it,
// which is how the defaults in SdkConfig_Parse survive.
bool ReadString(const json& doc, const char* key, std::string* out) {
    auto it = doc.find(key);
    if (it == doc.end()) return true;
    if (!it->is_string()) return false;
    *out = it->get<std::string>();
    return true;
}

// Numbers and booleans count; a value outside int32 is treated as a wrong type.
bool ReadInt(const json& doc, const char* key, int32_t* out) {
    auto it = doc.find(key);
    if (it == doc.end()) return true;
    if (it->is_boolean()) {
        *out = it->get<bool>() ? 1 : 0;
        return true;
    }
    // is_number_integer is also true for unsigned values, so those are kept out here; read as
    // int64, one above 2^63 - 1 would wrap and could slip through the range test.
    if (it->is_number_integer() && !it->is_number_unsigned()) {
        int64_t v = it->get<int64_t>();
        if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return false;
        *out = static_cast<int32_t>(v);
        return true;
    }
    if (it->is_number_unsigned()) {
        uint64_t v = it->get<uint64_t>();
        if (v > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return false;
        *out = static_cast<int32_t>(v);
        return true;
    }
    if (it->is_number_float()) {
        double v = it->get<double>();
        // The limits lie one past the int32 range because the cast drops the fraction:
        // 2147483647.9 becomes 2147483647. A cast from beyond them would be undefined.
        if (!std::isfinite(v) || v <= -2147483649.0 || v >= 2147483648.0) return false;
        *out = static_cast<int32_t>(v);
        return true;
    }
    return false;
}

bool IsAbsolute(const std::string& path) {
    // Any path with a colon as its second character counts as absolute, so "c:log" does as well as
    // "c:/log".
    if (path.size() >= 2 && path[1] == ':') return true;
    return !path.empty() && path[0] == '/';
}

}  // namespace

void Sdk_SetConfigFolderForTests(const char* folder) {
    // This flag, not the text, decides whether the override applies.
    g_hasOverride = folder != nullptr;
    g_folderOverride = folder ? folder : "";
}

int SdkConfig_HwType(const char* name) {
    // The match is exact and case-sensitive; other names give 0.
    if (strcmp(name, "cuda") == 0) return 2;
    if (strcmp(name, "qsv") == 0) return 5;
    if (strcmp(name, "d3d11va") == 0) return 7;
    return 0;
}

bool SdkConfig_Parse(const char* text, size_t length, SdkConfig* config) {
    // The last argument turns exceptions off, so malformed text yields a discarded value instead
    // of a throw.
    json doc = json::parse(text, text + length, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return false;
    std::string log, encoder, decoder;
    int32_t syncTime = 1, interProcess = 1, thread2 = 0;
    if (!ReadString(doc, "log", &log) || !ReadString(doc, "encoder", &encoder) ||
        !ReadString(doc, "decoder", &decoder) || !ReadInt(doc, "syncTime", &syncTime) ||
        !ReadInt(doc, "previewEnableInterProcess", &interProcess) ||
        !ReadInt(doc, "previewEnableThread2", &thread2)) {
        return false;
    }
    config->encoderHwType = SdkConfig_HwType(encoder.c_str());
    config->decoderHwType = SdkConfig_HwType(decoder.c_str());
    config->logPath[0] = '\0';
    config->logPathRefused = 0;
    // A JSON string may contain a zero character, at which the C string would end and name a
    // different file; such a path is treated as absent.
    if (!log.empty() && log.find('\0') == std::string::npos) {
        std::string full = IsAbsolute(log) ? log : std::string(config->exeDir) + "/" + log;
        // A path that does not fit stays empty rather than being cut short.
        if (full.size() < sizeof config->logPath) {
            memcpy(config->logPath, full.c_str(), full.size() + 1);
        } else {
            config->logPathRefused = 1;
        }
    }
    config->syncTime = syncTime;
    config->previewEnableInterProcess = interProcess;
    config->previewEnableThread2 = thread2;
    return true;
}

void SdkConfig_Read(SdkConfig* config) {
    memset(config, 0, sizeof *config);
    config->syncTime = 1;
    config->previewEnableInterProcess = 1;
    if (g_hasOverride) {
        snprintf(config->exeDir, sizeof config->exeDir, "%s", g_folderOverride.c_str());
    } else if (Sys_ExeDir(config->exeDir, sizeof config->exeDir) < 0) {
        config->exeDir[0] = '\0';
    }

    // The 32 extra bytes hold the slash, the file name and the terminator, so even the longest
    // folder is not cut.
    char name[sizeof config->exeDir + 32];
    snprintf(name, sizeof name, "%s/ThaloxSDK.json", config->exeDir);
    FILE* f = fopen(name, "rb");
    if (!f) return;
    char text[kConfigReadLimit];
    size_t n = fread(text, 1, sizeof text, f);
    fclose(f);
    // A full buffer may mean that the file goes on, so 1023 bytes is the most that is parsed. A
    // file ignored here leaves the defaults standing.
    if (n < 1 || n >= static_cast<size_t>(kConfigReadLimit)) return;
    SdkConfig_Parse(text, n, config);
}
