/*
 * Turns the argument list into camera, port and stream settings. The arguments are read as key and
 * value pairs; a chain of comparisons picks the field, and small parsers check the text before
 * anything is stored. The first refusal ends the parse with a message, while settings from earlier
 * pairs stay in the caller's structures, so these should be dropped on false.
 */
#include "CommandLine.h"

#include <cstring>

#include "platform/Net.h"

namespace camsim {
namespace {

// Decimal digits only, within [low, high].
bool ParseNumber(const std::string& text, unsigned low, unsigned high, unsigned* out) {
    // Nine digits give at most 999999999, which fits a 32-bit unsigned, so the sum below cannot
    // overflow. Leading zeros count towards the nine.
    if (text.empty() || text.size() > 9) return false;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        // "25" goes 0, 2, then 2 * 10 + 5 = 25.
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value < low || value > high) return false;
    *out = value;
    return true;
}

// Splits at the first separator: "160x120" gives 160 and 120, while "160x120x2" fails because
// "120x2" is not a number. Both halves are parsed into locals, so neither output changes unless
// both are good. The limit must not exceed 65535, or the casts would cut the values.
bool ParsePair(const std::string& text, char separator, unsigned high, uint16_t* a, uint16_t* b) {
    const size_t at = text.find(separator);
    unsigned x = 0, y = 0;
    if (at == std::string::npos || !ParseNumber(text.substr(0, at), 1, high, &x) ||
        !ParseNumber(text.substr(at + 1), 1, high, &y)) {
        return false;
    }
    *a = static_cast<uint16_t>(x);
    *b = static_cast<uint16_t>(y);
    return true;
}

// The camera keeps its ids in 32-byte fields with a terminating zero.
bool ParseId(const std::string& text, std::string* out) {
    if (text.empty() || text.size() > 31) return false;
    *out = text;
    return true;
}

}  // namespace

const char* const kCommandLineUsage =
    "usage: camsim [--address 127.X.Y.Z] [--port 0..65535] [--camera-id ID] [--software-id ID]\n"
    "              [--data WxH] [--video WxH] [--fps 1..65535] [--ratio D/S]\n"
    "              [--temp-port 0..65535] [--content smooth|noisy|flat|gradient|hotspot]\n"
    "              [--packing plain|packed] [--drop FRAME:MS]... [--destrip-type 0..65535]\n"
    "              [--denoise-type 0..65535]\n"
    "  sizes 1..8192 each side, ratio terms 1..65535, ids of 1..31 bytes; --drop closes the temperature\n"
    "  stream's listener for MS (1..600000) milliseconds at frame FRAME\n";

// Stream options such as --temp-port are still checked here, but their values are dropped with the
// local.
bool ParseCommandLine(int argc, const char* const* argv, CameraConfig* config, CommandPortOptions* options,
                      std::string* error) {
    TempStreamConfig unused;
    return ParseCommandLine(argc, argv, config, options, &unused, error);
}

bool ParseCommandLine(int argc, const char* const* argv, CameraConfig* config, CommandPortOptions* options,
                      TempStreamConfig* stream, std::string* error) {
    // Repeating an option overwrites the earlier value, except --drop, which adds a step to the
    // script.
    for (int i = 1; i < argc; i += 2) {
        const std::string key = argv[i];
        // Checked before the key is looked at, so an unknown key in last place is reported as
        // lacking a value.
        if (i + 1 >= argc) {
            *error = key + ": no value";
            return false;
        }
        const std::string value = argv[i + 1];
        bool ok = true;
        unsigned number = 0;
        if (key == "--address") {
            uint32_t ip = 0;
            // Simulated cameras serve loopback only.
            ok = plat::ParseIpv4(value.c_str(), &ip) && (ip >> 24) == 127;
            if (ok) options->address = value;
        } else if (key == "--port") {
            ok = ParseNumber(value, 0, 65535, &number);
            if (ok) options->port = static_cast<uint16_t>(number);
        } else if (key == "--camera-id") {
            ok = ParseId(value, &config->cameraId);
        } else if (key == "--software-id") {
            ok = ParseId(value, &config->softwareId);
        } else if (key == "--data") {
            ok = ParsePair(value, 'x', kMaxCommandLineSide, &config->dataWidth, &config->dataHeight);
        } else if (key == "--video") {
            ok = ParsePair(value, 'x', kMaxCommandLineSide, &config->videoWidth, &config->videoHeight);
        } else if (key == "--fps") {
            ok = ParseNumber(value, 1, 65535, &number);
            if (ok) config->dataFps = static_cast<uint16_t>(number);
        } else if (key == "--ratio") {
            // Both terms start at 1, so a zero on either side of the ratio is refused.
            ok = ParsePair(value, '/', 65535, &config->dataRatio, &config->sendRatio);
        } else if (key == "--temp-port") {
            ok = ParseNumber(value, 0, 65535, &number);
            if (ok) stream->port = static_cast<uint16_t>(number);
        } else if (key == "--content") {
            ok = ParseTempContent(value, &stream->content);
        } else if (key == "--packing") {
            ok = value == "plain" || value == "packed";
            if (ok) stream->packing = value == "packed" ? TempPacking::Packed : TempPacking::Plain;
        } else if (key == "--drop") {
            const size_t at = value.find(':');
            unsigned frame = 0, ms = 0;
            // "120:500" closes the listener at frame 120 for 500 ms. The frame limit is the
            // largest number ParseNumber can take; a duration of 0 is refused.
            ok = at != std::string::npos && ParseNumber(value.substr(0, at), 0, 999999999, &frame) &&
                 ParseNumber(value.substr(at + 1), 1, 600000, &ms);
            if (ok) stream->script.push_back({frame, TempFault::ListenerDown, static_cast<int>(ms)});
        } else if (key == "--destrip-type") {
            ok = ParseNumber(value, 0, 65535, &number);
            if (ok) config->destripType = static_cast<int>(number);
        } else if (key == "--denoise-type") {
            ok = ParseNumber(value, 0, 65535, &number);
            if (ok) config->denoiseType = static_cast<int>(number);
        } else {
            *error = "unknown option " + key;
            return false;
        }
        // The branches above just set ok, so the message for a bad value is built in one place and
        // names both key and value.
        if (!ok) {
            *error = key + ": bad value \"" + value + "\"";
            return false;
        }
    }
    return true;
}

}  // namespace camsim
