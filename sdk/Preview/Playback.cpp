// Playback: a stream file, a single-frame file or a frame from memory, shown
// through the object's stretch, filters and the SDK's palettes. The frame that
// is kept is a "teMp" image: a TEMP block with the other size convention.
#include <sys/types.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "Alg/Filter/PaletteTable.h"
#include "Common/Alloc.h"
#include "Common/SdkState.h"
#include "Common/TempFileFormat.h"
#include "shared/SysFile.h"

namespace {

// Every field of the stretch control. The word was all ones; the stretch reads only these bits.
constexpr uint32_t kEveryStrCtlField = STRCTL_FLAG_STRECH_TYPE | STRCTL_FLAG_GAIN | STRCTL_FLAG_TEMP2GRAY |
                                       STRCTL_FLAG_PLATEAU_SMOOTH | STRCTL_FLAG_DDE_LEVEL | STRCTL_FLAG_COLOR_TEMP |
                                       STRCTL_FLAG_MAN_ENABLE | STRCTL_FLAG_MAN_TEMP0 | STRCTL_FLAG_MAN_TEMP1;
static_assert(kEveryStrCtlField == 0x7F9u);

// Limits on width times height: a 32 x 32 frame is the smallest square one that passes Prepare.
constexpr int64_t kMinPixels = 1024;
constexpr int64_t kMaxPixels = 8388608;
// Four bytes for each of 8388608 pixels plus 1024 spare bytes, so the 64-byte header and the
// picture of the largest accepted frame fit.
constexpr int64_t kImagePartCapacity = 33555456;
// Offsets inside the "teMp" image: 8 bytes of block head, then 128 up to the settings, 16384 more
// up to the frame head and 128 more up to the samples. The last 36 bytes of the overhead lie
// behind the samples.
constexpr int64_t kTeMpInfo = 8;
constexpr int64_t kTeMpSettings = 136;
constexpr int64_t kTeMpHead = 16520;
constexpr int64_t kTeMpSamples = 16648;
constexpr int64_t kTeMpOverhead = 16684;  // the image less its samples
constexpr int64_t kResultArea = 16384;
constexpr int kSlots = 4;
constexpr int kDefaultPalette = 5;
constexpr uint32_t kLoadedSingle = 1u << 0;
constexpr uint32_t kLoadedStream = 1u << 1;
constexpr uint32_t kDestripPending = 1u << 16;
constexpr uint32_t kDenoisePending = 1u << 17;

int64_t TeMpLength(int64_t pixels) { return pixels * 2 + kTeMpOverhead; }

uint32_t Get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

// Holds one source at a time: a still kept whole in teMp, or a stream whose file stays open and is
// read frame by frame. The single allocation in buffer backs imagePart, teMp and the pointers in
// records, so none of those is freed on its own.
struct PlaybackObject {
    uint32_t state = 0;
    StrCtl openCtl{};
    StrObject* str = nullptr;
    int paletteIndex = kDefaultPalette;
    uint8_t bmpHeader[64]{};
    TempFileInfo info{};
    uint16_t width = 0;
    uint16_t height = 0;
    // Pixels the buffer was sized for; it can exceed width * height after a smaller frame is
    // opened.
    int64_t capacity = 0;
    uint8_t* buffer = nullptr;
    uint8_t* imagePart = nullptr;
    uint8_t* teMp = nullptr;
    FrameRecord records[kSlots]{};
    // Slot for the next stream frame; stills use slot 0.
    unsigned next = 1;
    int64_t imageSize = 0;
    int64_t teMpLength = 0;
    FILE* file = nullptr;
    int64_t frameCount = 0;
    IRDestripObject* destrip = nullptr;
    DestripInfoStruct destripInfo{};
    IRDenoiseObject* denoise = nullptr;
    DenoiseInfoStruct denoiseInfo{};
};

namespace {

// Closes the stream file, if one is open, and drops the loaded state. The buffer, the frame size
// and the pending filter bits stay, so the next open can reuse the memory and a filter can still
// be configured afterwards.
int Forget(PlaybackObject* o) {
    int rc = THALOX_OK;
    if (o->file != nullptr) {
        rc = std::fclose(o->file) == 0 ? THALOX_OK : THALOX_ERR_GENERIC;
        o->file = nullptr;
    }
    o->state &= ~(kLoadedSingle | kLoadedStream);
    o->frameCount = 0;
    return rc;
}

// Makes room for a frame of w x h and lays out the "teMp" image and the slots.
int Prepare(PlaybackObject* o, uint16_t w, uint16_t h) {
    const int64_t pixels = static_cast<int64_t>(w) * h;
    // Refused before anything is touched, which also keeps the size arithmetic below far from
    // overflow.
    if (pixels < kMinPixels || pixels > kMaxPixels) return THALOX_ERR_UNSUPPORTED;
    // The buffer only grows. Growing it invalidates each pointer that ReadCover or ReadFrame
    // handed out earlier.
    if (pixels > o->capacity) {
        Sdk_Free(o->buffer);
        o->buffer = nullptr;
        o->capacity = 0;
        // Two bytes per pixel for the "teMp" samples plus six for each of the four slots (two of
        // samples, four of BGRA) make 26; a 640 x 512 frame needs 8519680 bytes for them. The rest
        // is the fixed part of each area.
        const int64_t bytes = 26 * pixels + kImagePartCapacity + kTeMpOverhead + kSlots * (128 + kResultArea);
        o->buffer = static_cast<uint8_t*>(Sdk_Calloc(static_cast<size_t>(bytes)));
        if (o->buffer == nullptr) {
            o->imagePart = o->teMp = nullptr;
            // A width of 0 tells the filter configuration calls that there is no frame size to
            // work with.
            o->width = o->height = 0;
            return THALOX_ERR_NO_MEMORY;
        }
        o->capacity = pixels;
    }
    // The areas are spaced by the capacity, not by the current frame, so they keep their places
    // when a smaller frame follows.
    const int64_t cap = o->capacity;
    uint8_t* p = o->buffer;
    o->imagePart = p;
    p += kImagePartCapacity;
    o->teMp = p;
    p += TeMpLength(cap);
    for (FrameRecord& r : o->records) {
        r = FrameRecord{};
        r.head = reinterpret_cast<FrameHead*>(p);
        // The samples start exactly 128 bytes behind the head, as in a stream file, so ReadFrame
        // can fetch both with one read.
        r.temps = reinterpret_cast<int16_t*>(p + 128);
        r.bgra = p + 128 + 2 * cap;
        r.result = p + 128 + 6 * cap;
        p += 128 + 6 * cap + kResultArea;
    }
    const int64_t c = pixels * 2;
    TempBlockHead head;
    // The stored length leaves out 12 bytes of the block: 672032 of 672044 for 640 x 512.
    // OpenSingle later overwrites this head and the tail with the file's own.
    TempFile_FillHead(&head, static_cast<uint32_t>(c + kTeMpOverhead - 12), kTempTagTeMp);
    std::memcpy(o->teMp, &head, sizeof head);
    TempBlockTail tail;
    TempFile_FillTail(&tail, w, h, 0, 0);
    std::memcpy(o->teMp + kTeMpSamples + c, &tail, sizeof tail);
    o->width = w;
    o->height = h;
    o->teMpLength = TeMpLength(pixels);
    o->next = 1;
    return THALOX_OK;
}

// Positioned reads: a stream rewritten in place since the last read gives its new bytes, never stale buffered ones.
int ReadAt(FILE* f, int64_t pos, void* buffer, int64_t n) {
    // A negative count would become a huge size_t in the cast below.
    if (n < 0) return THALOX_ERR_SHORT_READ;
    return TempFile_ReadAt(f, pos, buffer, static_cast<size_t>(n)) == THALOX_OK ? THALOX_OK : THALOX_ERR_SHORT_READ;
}

int64_t FileSize(FILE* f) {
    // A failed seek or tell both give -1, which OpenSingle turns away with its minimum size test.
    if (fseeko(f, 0, SEEK_END) != 0) return -1;
    return static_cast<int64_t>(ftello(f));
}

// A stream's BMP header and information record: the frame size, 0 or a code.
int ReadStreamHead(PlaybackObject* o, FILE* f, uint16_t* w, uint16_t* h) {
    if (ReadAt(f, 0, o->bmpHeader, sizeof o->bmpHeader) != THALOX_OK) return THALOX_ERR_SHORT_READ;
    // Width and height of the BMP header are signed 32-bit values; they are widened first so that
    // negating even the smallest height cannot overflow.
    const int64_t bw = static_cast<int32_t>(Get32(o->bmpHeader + 18));
    const int64_t bh = static_cast<int32_t>(Get32(o->bmpHeader + 22));
    // Only top-down pictures pass, which a BMP marks by a negative height. Both sizes must also
    // fit the 16-bit fields they are compared with.
    if (bw <= 0 || bh >= 0 || bw > 0xFFFF || -bh > 0xFFFF) return THALOX_ERR_FILE_FORMAT;
    *w = static_cast<uint16_t>(bw);
    *h = static_cast<uint16_t>(-bh);
    const int64_t pixels = bw * -bh;
    // The information record follows the 64-byte header, the picture and 1024 further bytes. For
    // 640 x 512 it is at 1311808, and the first frame 128 bytes later at 1311936.
    if (ReadAt(f, pixels * 4 + 1088, &o->info, sizeof o->info) != THALOX_OK) return THALOX_ERR_SHORT_READ;
    if (o->info.width != *w || o->info.height != *h) return THALOX_ERR_FILE_FORMAT;
    return THALOX_OK;
}

// Loads the first frame of a stream as a still, so it can be shown again and saved like a
// single-frame file. The file is not kept; OpenFile closes it.
int OpenStreamFirst(PlaybackObject* o, FILE* f) {
    uint16_t w = 0;
    uint16_t h = 0;
    int rc = ReadStreamHead(o, f, &w, &h);
    if (rc != THALOX_OK) return rc;
    rc = Prepare(o, w, h);
    if (rc != THALOX_OK) return rc;
    const int64_t pixels = static_cast<int64_t>(w) * h;
    if (ReadAt(f, 0, o->imagePart, pixels * 4 + 64) != THALOX_OK ||
        ReadAt(f, pixels * 4 + 1216, o->teMp + kTeMpHead, 128 + pixels * 2) != THALOX_OK) {
        return THALOX_ERR_SHORT_READ;
    }
    const auto* head = reinterpret_cast<const FrameHead*>(o->teMp + kTeMpHead);
    // The rendering gets this head along with the samples, so its size has to match the buffer
    // that was laid out.
    if (head->width != w || head->height != h) return THALOX_ERR_FILE_FORMAT;
    std::memcpy(o->teMp + kTeMpInfo, &o->info, sizeof o->info);
    // A reused buffer may still hold the settings of an earlier file, and none are read from a
    // stream.
    std::memset(o->teMp + kTeMpSettings, 0, kTempSettingsSize);
    o->imageSize = pixels * 4 + 64;
    o->state |= kLoadedSingle;
    return THALOX_OK;
}

// Works backwards from the end of the file, because the picture in front has no fixed length. The
// size in the tail gives the length of the block, and what remains before it is the picture.
int OpenSingle(PlaybackObject* o, FILE* f) {
    const int64_t size = FileSize(f);
    uint8_t tail[32];
    if (size < 36 || ReadAt(f, size - 36, tail, sizeof tail) != THALOX_OK) return THALOX_ERR_SHORT_READ;
    const uint16_t w = static_cast<uint16_t>(tail[0] | (tail[1] << 8));
    const uint16_t h = static_cast<uint16_t>(tail[2] | (tail[3] << 8));
    if (w == 0 || h == 0) return THALOX_ERR_FILE_FORMAT;
    const int64_t c = static_cast<int64_t>(w) * h * 2;
    TempFileInfo info;
    // 16676 is the overhead less the 8-byte block head, so this position is the information record
    // inside the block. Its size must agree with the tail before any memory is laid out for it.
    if (ReadAt(f, size - (c + 16676), &info, sizeof info) != THALOX_OK) return THALOX_ERR_SHORT_READ;
    if (info.width != w || info.height != h) return THALOX_ERR_FILE_FORMAT;
    const int64_t imageSize = size - (c + kTeMpOverhead);
    // An image size of 0 is accepted: the file is then just the block without a picture.
    if (imageSize < 0 || imageSize > kImagePartCapacity) return THALOX_ERR_FILE_FORMAT;
    const int rc = Prepare(o, w, h);
    if (rc != THALOX_OK) return rc;
    if (ReadAt(f, 0, o->imagePart, imageSize) != THALOX_OK || ReadAt(f, imageSize, o->teMp, c + kTeMpOverhead) != THALOX_OK) {
        return THALOX_ERR_SHORT_READ;
    }
    // The frame head must describe the same frame as the tail: the samples
    // are rendered by the head's size.
    const auto* head = reinterpret_cast<const FrameHead*>(o->teMp + kTeMpHead);
    if (head->width != w || head->height != h) return THALOX_ERR_FILE_FORMAT;
    std::memcpy(&o->info, &info, sizeof info);
    o->imageSize = imageSize;
    o->state |= kLoadedSingle;
    return THALOX_OK;
}

// Counts the frames and keeps the file open for ReadFrame. No frame is put into teMp, which is why
// ReadCover gives null frame pointers for a stream and SaveFile refuses it.
int OpenStream(PlaybackObject* o, FILE* f) {
    uint16_t w = 0;
    uint16_t h = 0;
    int rc = ReadStreamHead(o, f, &w, &h);
    if (rc != THALOX_OK) return rc;
    const int64_t pixels = static_cast<int64_t>(w) * h;
    const int64_t first = pixels * 4 + 1216;
    TempStdioSource source(f);
    if (!source.Valid()) return THALOX_ERR_SHORT_READ;
    TempBlockLocation conf{};
    bool hasConf = false;
    const int64_t stride = pixels * 2 + 128;
    const int64_t end = TempStream_FramesEnd(source, first, stride, &conf, &hasConf);
    // The division drops an incomplete last frame: with a 640 x 512 stride of 655488, 6600000
    // bytes hold 10 frames. The upper limit keeps each frame number within the int that ReadFrame
    // takes.
    const int64_t count = end > first ? (end - first) / stride : 0;
    if (count <= 0 || count > INT32_MAX) return THALOX_ERR_FILE_FORMAT;
    rc = Prepare(o, w, h);
    if (rc != THALOX_OK) return rc;
    if (ReadAt(f, 0, o->imagePart, pixels * 4 + 64) != THALOX_OK) return THALOX_ERR_SHORT_READ;
    o->imageSize = pixels * 4 + 64;
    o->frameCount = count;
    // The object takes the file over only here, after the last step that can fail; until then
    // OpenFile still has to close it.
    o->file = f;
    o->state |= kLoadedStream;
    return THALOX_OK;
}

// Sends openCtl with whatever flags it holds at that moment. Create sets them to every field and a
// successful OpenFile narrows them to plateau smoothing, so OpenMem sends the full defaults only
// until then.
void ApplyOpenCtl(PlaybackObject* o, uint8_t plateauSmooth) {
    o->openCtl.plateauSmooth = plateauSmooth;
    strSetCtlX(o->str, &o->openCtl);
}

// Hands postponed settings to the filters, with the size of the opened frame in place of the one
// the host gave. The bits are cleared whatever the outcome, so a refused configuration is not
// tried again on the next read.
int ConfigurePending(PlaybackObject* o, bool* configured) {
    int rc = THALOX_OK;
    *configured = false;
    if (o->width != 0) {
        if (o->state & kDestripPending) {
            o->destripInfo.width = o->width;
            o->destripInfo.height = o->height;
            rc = IRDestrip_SetConfig(o->destrip, &o->destripInfo);
            *configured = true;
        }
        if (o->state & kDenoisePending) {
            o->denoiseInfo.width = o->width;
            o->denoiseInfo.height = o->height;
            rc = IRDenoise_SetConfig(o->denoise, &o->denoiseInfo);
            *configured = true;
        }
    }
    o->state &= ~(kDestripPending | kDenoisePending);
    return rc;
}

}  // namespace

PlaybackObject* ThaloxPlayback_Create(void) {
    if (!Sdk_IsInitialised()) return nullptr;
    auto* o = Sdk_New<PlaybackObject>();
    if (o == nullptr) return nullptr;
    o->openCtl.flags = kEveryStrCtlField;
    o->openCtl.strechType = 1;
    o->openCtl.gain = 2.0f;
    o->openCtl.man_temp0 = 200;
    o->openCtl.man_temp1 = 400;
    o->destripInfo.s0_radius = 5;
    o->destripInfo.s0_regular = 10;
    o->destripInfo.s1_radius = 5;
    o->destripInfo.s1_regular = 10;
    o->destripInfo.sub_y = 4;
    o->destripInfo.sub_t = 1;
    o->denoiseInfo.gf_radius = 5;
    o->denoiseInfo.gf_regular = 5;
    o->str = strCreate();
    o->destrip = IRDestrip_Create();
    o->denoise = IRDenoise_Create();
    if (o->str == nullptr || o->destrip == nullptr || o->denoise == nullptr) {
        // Free runs here on an object in which some of the three parts may be null.
        ThaloxPlayback_Free(&o);
        return nullptr;
    }
    return o;
}

// Clears the caller's pointer, so a second call with the same variable does nothing.
void ThaloxPlayback_Free(PlaybackObject** object) {
    if (object == nullptr || *object == nullptr) return;
    PlaybackObject* o = *object;
    Forget(o);
    Sdk_Free(o->buffer);
    strFree(o->str);
    IRDestrip_Free(&o->destrip);
    IRDenoise_Free(&o->denoise);
    Sdk_Delete(o);
    *object = nullptr;
}

int ThaloxPlayback_OpenFile(PlaybackObject* object, const char* path, int type) {
    if (object == nullptr || path == nullptr) return THALOX_ERR_ARGUMENT;
    // The current source is dropped before the type and the path are tried, so a failed open
    // leaves nothing loaded. Only a null argument leaves it in place.
    Forget(object);
    if (type != 0 && type != 1 && type != 2 && type != 4) return THALOX_ERR_UNSUPPORTED;
    FILE* f = Sys_OpenFile(path, "rb");
    if (f == nullptr) return THALOX_ERR_OPEN_FILE;
    int rc;
    // Type 0 shows a stream's first frame as a still, 2 plays the stream, and 1 and 4 both read a
    // single-frame file.
    if (type == 0) {
        rc = OpenStreamFirst(object, f);
    } else if (type == 2) {
        rc = OpenStream(object, f);
    } else {
        rc = OpenSingle(object, f);
    }
    // Only a successful OpenStream keeps the file.
    if (object->file != f) std::fclose(f);
    if (rc != THALOX_OK) {
        Forget(object);
        return rc;
    }
    // Plateau smoothing alone is set for each file, on for a played stream and off for stills; the
    // other stretch settings made through SetImage stay as they are.
    object->openCtl.flags = STRCTL_FLAG_PLATEAU_SMOOTH;
    ApplyOpenCtl(object, type == 2 ? 1 : 0);
    return THALOX_OK;
}

// Copies the head and width * height samples, so the caller's memory is not needed after the
// return. The palette goes back to the default, which OpenFile does not do.
int ThaloxPlayback_OpenMem(PlaybackObject* object, const FrameHead* head, const int16_t* temps) {
    if (object == nullptr || head == nullptr || temps == nullptr) return THALOX_ERR_ARGUMENT;
    Forget(object);
    const int rc = Prepare(object, head->width, head->height);
    if (rc != THALOX_OK) return rc;
    std::memset(&object->info, 0, sizeof object->info);
    object->info.width = head->width;
    object->info.height = head->height;
    std::memcpy(object->teMp + kTeMpInfo, &object->info, sizeof object->info);
    std::memset(object->teMp + kTeMpSettings, 0, kTempSettingsSize);
    std::memcpy(object->teMp + kTeMpHead, head, sizeof *head);
    std::memcpy(object->teMp + kTeMpSamples, temps, static_cast<size_t>(head->width) * head->height * 2);
    // There is no picture part, so SaveFile with the values from ReadCover writes the block alone.
    object->imageSize = 0;
    ApplyOpenCtl(object, 0);
    object->paletteIndex = kDefaultPalette;
    object->state |= kLoadedSingle;
    return THALOX_OK;
}

int ThaloxPlayback_CloseFile(PlaybackObject* object) {
    if (object == nullptr) return THALOX_ERR_ARGUMENT;
    return Forget(object);
}

// Gives pointers into the object, not copies. For a still, a change made through them shows in the
// next ReadFrame and SaveFile; they hold until an open needs a larger buffer or the object is
// freed.
int ThaloxPlayback_ReadCover(PlaybackObject* object, SaveFrameMemInfo* out) {
    if (object == nullptr || out == nullptr) return THALOX_ERR_ARGUMENT;
    if (object->state & kLoadedSingle) {
        out->info = object->teMp + kTeMpInfo;
        out->settings = object->teMp + kTeMpSettings;
        out->head = reinterpret_cast<FrameHead*>(object->teMp + kTeMpHead);
        out->temps = reinterpret_cast<int16_t*>(object->teMp + kTeMpSamples);
    } else if (object->state & kLoadedStream) {
        out->info = &object->info;
        out->settings = nullptr;
        out->head = nullptr;
        out->temps = nullptr;
    } else {
        return THALOX_ERR_STATE;
    }
    out->reserved32 = nullptr;
    out->image = object->imagePart;
    out->reserved48 = 0;
    out->imageSize = static_cast<int32_t>(object->imageSize);
    return THALOX_OK;
}

// Brings a frame into a slot, filters its samples and renders it with the current palette. For a
// still n is ignored.
int ThaloxPlayback_ReadFrame(PlaybackObject* object, int n, FrameRecord* out) {
    if (object == nullptr || out == nullptr) return THALOX_ERR_ARGUMENT;
    bool configured = false;
    const int configRc = ConfigurePending(object, &configured);
    FrameRecord* slot = nullptr;
    if (object->state & kLoadedSingle) {
        slot = &object->records[0];
        // The filters get a copy, so the kept frame stays unfiltered for saving and repeated reads
        // do not filter it twice.
        std::memcpy(slot->head, object->teMp + kTeMpHead, 128);
        std::memcpy(slot->temps, object->teMp + kTeMpSamples, static_cast<size_t>(object->width) * object->height * 2);
        out->head = slot->head;
        out->temps = slot->temps;
        out->bgra = slot->bgra;
        out->result = slot->result;
    } else if (object->state & kLoadedStream) {
        if (n < 0 || n >= object->frameCount) return THALOX_ERR_ARGUMENT;
        // Stream frames go round slots 1, 2, 3, 0, so a returned frame stays intact for the next
        // three reads and is overwritten by the fourth. A failed read uses up its slot too.
        slot = &object->records[object->next % kSlots];
        object->next = (object->next + 1) % kSlots;
        *out = *slot;
        const int64_t pixels = static_cast<int64_t>(object->width) * object->height;
        // Frame 3 of a 640 x 512 stream is at 1311936 + 3 * 655488 = 3278400. The int64_t operands
        // keep this right for files beyond 2 GiB.
        if (ReadAt(object->file, pixels * 4 + 1216 + n * (pixels * 2 + 128), slot->head, 128 + pixels * 2) != THALOX_OK) {
            return THALOX_ERR_SHORT_READ;
        }
        // Checked on each read, since the file may have been rewritten after it was opened.
        if (slot->head->width != object->width || slot->head->height != object->height) return THALOX_ERR_FILE_FORMAT;
    } else {
        // With nothing loaded, the call can still serve to apply pending filter settings, and then
        // returns their result.
        return configured ? configRc : THALOX_ERR_STATE;
    }
    int count = 0;
    const PaletteData* palettes = PaletteTable_Get(&count);
    // Checked here because the default index is set without asking the table how many palettes it
    // has.
    if (palettes == nullptr || object->paletteIndex >= count) return THALOX_ERR_NOT_INITIALISED;
    const bool single = (object->state & kLoadedSingle) != 0;
    // Both filters run before the rendering and on the samples that out->temps points at.
    IRDestrip_Execute(object->destrip, slot->temps, object->width, object->height, single ? 0 : 1);
    IRDenoise_Execute(object->denoise, slot->temps, object->width, object->height);
    // A refusal (detail enhancement on a frame it cannot serve) wrote no picture.
    return strTemp2Bgra(object->str, slot->temps, slot->head, reinterpret_cast<uint32_t*>(slot->bgra),
                        reinterpret_cast<const uint32_t*>(palettes[object->paletteIndex].colors));
}

// Writes the picture part and then the block, the order OpenSingle expects. The bytes come from
// the object's own buffer; of info only the image size is used.
int ThaloxPlayback_SaveFile(PlaybackObject* object, const SaveFrameMemInfo* info, const char* path) {
    if (object == nullptr || info == nullptr || path == nullptr) return THALOX_ERR_ARGUMENT;
    if (!(object->state & kLoadedSingle)) return THALOX_ERR_STATE;
    // The image pointer must be the one ReadCover gave for this object, which ties the size to the
    // right buffer.
    if (info->image != object->imagePart || info->imageSize > kImagePartCapacity) return THALOX_ERR_UNSUPPORTED;
    if (info->imageSize < 0) return THALOX_ERR_ARGUMENT;
    Sys_Replacement r;
    if (Sys_ReplaceBegin(path, &r) != THALOX_OK) return THALOX_ERR_OPEN_FILE;
    object->imageSize = info->imageSize;
    bool ok = object->imageSize <= 0 ||
              std::fwrite(object->imagePart, 1, static_cast<size_t>(object->imageSize), r.file) ==
                  static_cast<size_t>(object->imageSize);
    ok = ok && std::fwrite(object->teMp, 1, static_cast<size_t>(object->teMpLength), r.file) ==
                   static_cast<size_t>(object->teMpLength);
    // Called after a failed write as well, so the replacement is finished either way; a short
    // write takes priority over its result.
    const int rc = Sys_ReplaceEnd(&r, ok);
    if (!ok) return THALOX_ERR_SHORT_WRITE;
    return rc;
}

int ThaloxPlayback_GetImage(const PlaybackObject* object, StrCtl* out, int* paletteIndex) {
    if (object == nullptr) return THALOX_ERR_ARGUMENT;
    if (out != nullptr) strGetCtl(object->str, out);
    if (paletteIndex != nullptr) *paletteIndex = object->paletteIndex;
    return THALOX_OK;
}

// A null argument leaves that part unchanged. A palette index out of range is ignored and the call
// still succeeds.
int ThaloxPlayback_SetImage(PlaybackObject* object, const StrCtl* ctl, const int* paletteIndex) {
    if (object == nullptr) return THALOX_ERR_ARGUMENT;
    if (ctl != nullptr) strSetCtlX(object->str, ctl);
    int count = 0;
    PaletteTable_Get(&count);
    if (paletteIndex != nullptr && *paletteIndex >= 0 && *paletteIndex < count) object->paletteIndex = *paletteIndex;
    return THALOX_OK;
}

// Reading gives the stored settings, even if they are not applied yet. Setting only stores them:
// the filter receives them in the next ReadFrame, so a refusal by the filter does not show here.
int ThaloxPlayback_ConfigDestrip(PlaybackObject* object, DestripInfoStruct* config, int set) {
    if (object == nullptr || config == nullptr) return THALOX_ERR_ARGUMENT;
    if (set == 0) {
        *config = object->destripInfo;
        return THALOX_OK;
    }
    // The size survives CloseFile, so settings are accepted once a frame has been laid out, even
    // with nothing loaded now.
    if (object->width == 0) return THALOX_ERR_STATE;
    object->destripInfo = *config;
    object->state |= kDestripPending;
    return THALOX_OK;
}

// Follows the same postponed scheme as ConfigDestrip, with its own pending bit.
int ThaloxPlayback_ConfigDenoise(PlaybackObject* object, DenoiseInfoStruct* config, int set) {
    if (object == nullptr || config == nullptr) return THALOX_ERR_ARGUMENT;
    if (set == 0) {
        *config = object->denoiseInfo;
        return THALOX_OK;
    }
    if (object->width == 0) return THALOX_ERR_STATE;
    object->denoiseInfo = *config;
    object->state |= kDenoisePending;
    return THALOX_OK;
}
