// Building, naming and saving alarm frames.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "Alarm/AlarmFrame.h"
#include "platform/Clock.h"
#include "shared/SysFile.h"

namespace {

// Gives the file extension of an attachment, so kind 3 is saved as "jpg".
const char* KindName(uint8_t kind) {
    static const char* const names[] = {"none", "alg", "txt", "jpg", "mp4"};
    return kind <= AlarmAttach_Mp4 ? names[kind] : "unknown";
}

// Writes length bytes to name through a temporary file; THALOX_OK or the failure.
int WriteWhole(const std::string& name, const void* data, size_t length) {
    Sys_Replacement out;
    if (Sys_ReplaceBegin(name.c_str(), &out) != THALOX_OK) return THALOX_ERR_OPEN_FILE;
    // An empty block counts as written without calling fwrite. Sys_ReplaceEnd runs in both cases
    // and is told the outcome; a short write then takes precedence over its result.
    const bool written = length == 0 || fwrite(data, 1, length, out.file) == length;
    const int ended = Sys_ReplaceEnd(&out, written);
    if (!written) return THALOX_ERR_SHORT_WRITE;
    return ended;
}

}  // namespace

// Packs the attachments that have data to the front, because Alarm_CheckHeader accepts zero
// lengths only at the end. Lengths {0, 500, -1, 20} give a total of 512 + 520 = 1032 and frame
// lengths {500, 20, 0, 0}. The caller's arrays are changed too: entries without data become 0,
// even when the call later returns null.
AlarmData* AlarmData_Create(const void* header, const void* const attachments[4], int lengths[4],
                                       uint8_t kinds[4]) {
    if (header == nullptr || attachments == nullptr || lengths == nullptr || kinds == nullptr) return nullptr;
    // 64 bits, because four int lengths can add up to more than an int holds before the limit is
    // tested.
    int64_t total = ALARM_HEADER_SIZE;
    for (int i = 0; i < ALARM_ATTACHMENTS; ++i) {
        if (lengths[i] <= 0) {
            lengths[i] = 0;
            kinds[i] = 0;
            continue;
        }
        if (attachments[i] == nullptr || kinds[i] > AlarmAttach_Mp4) return nullptr;
        total += lengths[i];
    }
    if (total > ALARM_MAX_TOTAL) return nullptr;

    AlarmData* frame = static_cast<AlarmData*>(malloc(static_cast<size_t>(total)));
    if (frame == nullptr) return nullptr;
    memcpy(frame, header, ALARM_HEADER_SIZE);
    // The caller's header supplies the other fields; total, lengths and kinds are rebuilt from the
    // arguments.
    frame->total = static_cast<int32_t>(total);
    memset(frame->lengths, 0, sizeof frame->lengths);
    memset(frame->kinds, 0, sizeof frame->kinds);
    uint8_t* out = reinterpret_cast<uint8_t*>(frame) + ALARM_HEADER_SIZE;
    int packed = 0;
    for (int i = 0; i < ALARM_ATTACHMENTS; ++i) {
        if (lengths[i] == 0) continue;
        memcpy(out, attachments[i], static_cast<size_t>(lengths[i]));
        out += lengths[i];
        frame->lengths[packed] = lengths[i];
        frame->kinds[packed] = kinds[i];
        ++packed;
    }
    return frame;
}

int AlarmData_Save(const AlarmData* frame, const char* folder, int perAttachment, char* nameOut,
                              int nameCapacity) {
    if (frame == nullptr || folder == nullptr || nameOut == nullptr) return THALOX_ERR_ARGUMENT;
    if (Alarm_CheckHeader(frame) != THALOX_OK) return THALOX_ERR_DATA;
    // A minimum only: a long folder can still overflow a larger buffer and is refused below.
    if (nameCapacity < 128) return THALOX_ERR_ARGUMENT;

    // Local calendar time of the stamp; all zero when it has none.
    const time_t seconds = static_cast<time_t>(static_cast<int64_t>(frame->time / 10000000u) -
                                               plat::kEpoch1601To1970Seconds);
    tm t{};
    if (localtime_r(&seconds, &t) != nullptr) {
        // tm counts years from 1900 and months from 0, so 125 and 0 become 2025 and 1.
        t.tm_year += 1900;
        t.tm_mon += 1;
    } else {
        t = tm{};
    }
    const std::string sender = Sys_SafeNamePart(frame->sender, sizeof frame->sender);
    // A name cut to the capacity would name another file (possibly outside the folder): refused.
    const int length = snprintf(nameOut, static_cast<size_t>(nameCapacity), "%s/%s_%s_%04d%02d%02d_%02d%02d%02d", folder,
                                AlarmDataType_num2str(frame->type), sender.c_str(), t.tm_year, t.tm_mon, t.tm_mday,
                                t.tm_hour, t.tm_min, t.tm_sec);
    // snprintf returns the length without the terminator, so a capacity of 128 holds at most 127
    // characters.
    if (length < 0 || length >= nameCapacity) {
        nameOut[0] = 0;
        return THALOX_ERR_ARGUMENT;
    }

    // The extensions are added to this copy; nameOut keeps the name without one.
    const std::string base = nameOut;
    if (perAttachment == 0) return WriteWhole(base + ".alarm", frame, static_cast<size_t>(frame->total));

    // Every attachment is tried; the first failure is the result.
    int result = THALOX_OK;
    const uint8_t* data = reinterpret_cast<const uint8_t*>(frame) + ALARM_HEADER_SIZE;
    // Stopping at the first zero length misses nothing, as the header check allows no attachment
    // after it. The data pointer moves on after a failed write as well, so the next attachment
    // starts at its own bytes.
    for (int i = 0; i < ALARM_ATTACHMENTS && frame->lengths[i] > 0; ++i) {
        const int code = WriteWhole(base + "." + KindName(frame->kinds[i]), data, static_cast<size_t>(frame->lengths[i]));
        if (result == THALOX_OK) result = code;
        data += frame->lengths[i];
    }
    return result;
}

// The text becomes part of saved file names, so changing it changes those names.
const char* AlarmDataType_num2str(int type) {
    switch (type) {
        case AlarmDataType_None: return "None";
        case AlarmDataType_SmokeFirePerson: return "SmokeFirePerson";
        default: return "unknown";
    }
}
