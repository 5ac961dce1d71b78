// TF_*: the host's reader and rewriter of single-frame and stream files.
// Everything is allocated at TF_Create in one zero-filled block; all sizes and
// positions read from a file are checked in 64 bits before use.
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "Common/Alloc.h"
#include "Common/TempFileFormat.h"
#include "shared/SysFile.h"
#include "shared/meas/Mea.h"

namespace {

// These capacities size the buffers carved in TF_Create and are also the limits that OpenSingle
// and ConfSizeValid test, so a block that passes the test fits its buffer.
constexpr int64_t kImageCapacity = kTempImageMaxSize;                    // 2,097,152
constexpr int64_t kConfCapacity = kTempConfMaxSize;                      // 2,097,152
constexpr int64_t kTempCapacity = kTempMaxPixels * 2 + kTempSamplesOffset;  // 2,638,080
// The three payload maxima add up to 2,097,152 + 2,097,152 + 2,638,080 = 6,832,384 bytes, which
// leaves 88 bytes for the heads and tails of the CONF and TEMP blocks.
constexpr int64_t kAssemblyCapacity = kTempSingleFrameMaxSize;           // 6,832,472
constexpr int64_t kSamplesCapacity = kTempMaxPixels * 2;
constexpr int64_t kBgraCapacity = kTempMaxPixels * 4;
// Stream frames are handed out from a ring of this many slots, so a frame a caller holds is
// overwritten by the fourth slot taken after it.
constexpr int kFrameSlots = 4;
constexpr int kDefaultPalette = 5;
// Every field but the temperature-to-grey mapping.
constexpr uint32_t kOpenCtlFlags = STRCTL_FLAG_STRECH_TYPE | STRCTL_FLAG_GAIN | STRCTL_FLAG_PLATEAU_SMOOTH |
                                   STRCTL_FLAG_DDE_LEVEL | STRCTL_FLAG_COLOR_TEMP | STRCTL_FLAG_MAN_ENABLE |
                                   STRCTL_FLAG_MAN_TEMP0 | STRCTL_FLAG_MAN_TEMP1;
// Pins the combined mask, so a changed flag value stops the build instead of silently altering
// what TF_Open applies.
static_assert(kOpenCtlFlags == 2025);

// Bytes a payload takes with its head and tail. Buffers are carved to this size and their pointers
// set behind the head, so payload - kTempBlockHeadSize is always writable.
int64_t Padded(int64_t n) { return kTempBlockHeadSize + n + kTempBlockTailSize; }

// head and temps lie in one piece of memory, the samples straight behind the head, so one read of
// a stream frame fills both. bgra is carved separately.
struct FrameSlot {
    FrameHead* head;
    int16_t* temps;
    uint8_t* bgra;
};

// Writes the lowest byte first whatever the host's byte order or the pointer's alignment: 300
// becomes 2C 01 00 00.
void PutLE32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

// State of one open file, placed at the start of the block that also holds its buffers. It starts
// as zero bytes with no constructor run, so members have to be plain data. Palettes, str and file
// are held outside the block and need their own release. Type 0 makes the reading and writing
// calls refuse.
struct TFObject {
    int type;  // 0 none, 1 single frame, 2 stream
    StrObject* str;
    PaletteData* palettes;
    int paletteCount;
    // Kept below paletteCount: TF_Open and TF_SetImage ignore an index outside the range, and
    // ReadFrame uses it unchecked.
    int paletteIndex;
    StrCtl ctl;
    // What the last open loaded, as payload pointers with room for a block head in front. The
    // write paths also merge new settings into it.
    TFRawData read;
    // Room lent to the caller by TF_WriteRawBegin; its sizes are capacities, not amounts of data.
    TFRawData write;
    uint8_t* assembly;
    FrameSlot slots[kFrameSlots];
    unsigned nextSlot;
    uint16_t width;
    uint16_t height;
    int64_t pixels;
    int64_t stride;
    int64_t firstFrame;
    int64_t frameCount;
    // First byte behind the last whole frame, where WriteStreamConf places the CONF block.
    int64_t endOfFrames;
    int64_t fileSize;  // at the open or the last rewrite: a stream that changed since is not rewritten
    FILE* file;
    bool writable;
};

namespace {

// After a successful open this holds a usable record, either read from the file or rebuilt from
// the info record.
TempFileConf* LoadedConf(TFObject* o) { return reinterpret_cast<TempFileConf*>(o->read.conf); }

void DefaultCtl(StrCtl* ctl) {
    std::memset(ctl, 0, sizeof *ctl);
    ctl->strechType = 1;
    ctl->gain = 2.0f;
}

// The CONF block of a file written without one (or with a bad one), from its info record.
void ConfFromInfo(TempFileConf* conf, const TempFileInfo& info) {
    // Zeroing first leaves the object list empty and the image settings blank; the callers fill in
    // palette and settings afterwards.
    std::memset(conf, 0, sizeof *conf);
    conf->magic = kTempConfMagic;
    conf->time = info.time;
    std::memcpy(conf->cameraId, info.cameraId, sizeof conf->cameraId);
    conf->width = info.width;
    conf->height = info.height;
    conf->fixInfo = info.fixInfo;
}

// Hands out the slots in turn, overwriting the oldest. ReadFrame takes one per stream read and
// TF_CreateMeaResultData one per call.
FrameSlot& NextSlot(TFObject* o) {
    FrameSlot& s = o->slots[o->nextSlot % kFrameSlots];
    o->nextSlot = (o->nextSlot + 1) % kFrameSlots;
    return s;
}

// The pointer is cleared even when fclose fails, because the stream may not be used again after
// that call. Write errors that surface at the close reach a caller that passes rc.
void CloseFile(TFObject* o, int* rc) {
    if (o->file != nullptr) {
        const int closed = std::fclose(o->file);
        if (rc != nullptr) *rc = closed == 0 ? THALOX_OK : THALOX_ERR_GENERIC;
        o->file = nullptr;
    }
}

// Back to the state without a file. Buffers, palette index and renderer survive for the next open;
// the old bytes in the read buffers stay but cannot be reached through the API while type is 0.
void Reset(TFObject* o) {
    CloseFile(o, nullptr);
    o->type = 0;
    o->writable = false;
    o->width = o->height = 0;
    o->pixels = o->stride = o->firstFrame = o->frameCount = o->endOfFrames = o->fileSize = 0;
}

// Loads image, CONF and TEMP into the read buffers and closes the file at once, so later reads and
// writes of a single frame work from memory. The steps share rc: after the first failure no
// further part is read.
int OpenSingle(TFObject* o, const char* path) {
    FILE* f = Sys_OpenFile(path, "rb");
    if (f == nullptr) return THALOX_ERR_OPEN_FILE;
    TempStdioSource source(f);
    int rc = THALOX_OK;
    TempSingleFrameLayout layout{};
    if (!source.Valid()) {
        rc = THALOX_ERR_SEEK;
    } else if (TempFile_LocateSingleFrame(source, &layout) != THALOX_OK) {
        rc = THALOX_ERR_FILE_FORMAT;
    } else if (layout.imageSize > kImageCapacity || layout.temp.length - kTempBlockOverhead > kTempCapacity ||
               (layout.hasConf && layout.conf.length - kTempBlockOverhead > kConfCapacity)) {
        rc = THALOX_ERR_FILE_FORMAT;
    }
    // The image is at the very start of the file, so its offset is 0.
    if (rc == THALOX_OK) rc = source.ReadAt(0, o->read.image, static_cast<size_t>(layout.imageSize));
    if (rc == THALOX_OK && layout.hasConf) {
        // The whole block is read from its head on, starting 8 bytes before the payload pointer.
        // The payload thus lands exactly at read.conf and the tail behind it.
        rc = source.ReadAt(layout.conf.start, o->read.conf - kTempBlockHeadSize, static_cast<size_t>(layout.conf.length));
    }
    if (rc == THALOX_OK) {
        rc = source.ReadAt(layout.temp.start, o->read.temp - kTempBlockHeadSize, static_cast<size_t>(layout.temp.length));
    }
    std::fclose(f);
    if (rc != THALOX_OK) return rc;

    o->read.imageSize = static_cast<int32_t>(layout.imageSize);
    o->read.tempSize = static_cast<int32_t>(layout.temp.length - kTempBlockOverhead);
    // Without a block the size is that of a block of length 0 less its overhead, a negative number
    // that tells readers of TFRawData that the file had no CONF.
    o->read.confSize = layout.hasConf ? static_cast<int32_t>(layout.conf.length - kTempBlockOverhead)
                                      : static_cast<int32_t>(-kTempBlockOverhead);

    const uint8_t* payload = o->read.temp;
    TempFileConf* conf = LoadedConf(o);
    // A block with a wrong magic is treated like a missing one, and its start is overwritten with
    // a record rebuilt from the TEMP payload.
    if (!layout.hasConf || conf->magic != kTempConfMagic) {
        TempFileInfo info;
        std::memcpy(&info, payload, sizeof info);
        ConfFromInfo(conf, info);
        // A non-zero byte here means the TEMP payload carries its own palette and image settings,
        // which are then taken over; zero selects the defaults.
        if (payload[kTempStrechTypeOffset] != 0) {
            std::memcpy(&conf->paletteIndex, payload + kTempPaletteOffset, sizeof conf->paletteIndex);
            std::memcpy(&conf->imageCtl, payload + kTempStrCtlOffset, sizeof conf->imageCtl);
        } else {
            conf->paletteIndex = kDefaultPalette;
            DefaultCtl(&conf->imageCtl);
        }
    }
    // The locator checked that the frame head repeats the tail's size.
    o->width = layout.temp.width;
    o->height = layout.temp.height;
    // One factor is widened before multiplying: 65,535 x 65,535 is 4,294,836,225, more than an int
    // holds.
    o->pixels = static_cast<int64_t>(o->width) * o->height;
    FrameSlot& first = o->slots[0];
    // Slot 0 gets its own copy of head and samples, so what a caller does to a frame from
    // ReadFrame leaves the TEMP payload that WriteSingle stores untouched.
    std::memcpy(first.head, payload + kTempFrameHeadOffset, sizeof(FrameHead));
    std::memcpy(first.temps, payload + kTempSamplesOffset, static_cast<size_t>(o->pixels * 2));
    return THALOX_OK;
}

// Keeps the file open for later frame reads. An error return may leave o->file open, and TF_Open
// closes it through Reset.
int OpenStream(TFObject* o, const char* path) {
    // The file's permissions are never changed: a read-only file opens for
    // reading only, and rewriting its CONF block is refused.
    o->file = Sys_OpenFile(path, "rb+");
    o->writable = o->file != nullptr;
    if (o->file == nullptr) o->file = Sys_OpenFile(path, "rb");
    if (o->file == nullptr) return THALOX_ERR_OPEN_FILE;

    TempStdioSource source(o->file);
    if (!source.Valid()) return THALOX_ERR_SEEK;
    uint8_t bmp[kStreamBmpHeaderSize];
    int rc = source.ReadAt(0, bmp, sizeof bmp);
    if (rc != THALOX_OK) return THALOX_ERR_SHORT_READ;
    uint16_t w = 0;
    uint16_t h = 0;
    if (TempStream_ParseBmpHeader(bmp, &w, &h) != THALOX_OK) return THALOX_ERR_FILE_FORMAT;
    const int64_t pixels = static_cast<int64_t>(w) * h;

    TempFileInfo info;
    rc = source.ReadAt(TempStream_InfoOffset(pixels), &info, sizeof info);
    if (rc != THALOX_OK) return rc;
    // Frame offsets are computed from the BMP header's size, so an info record that disagrees
    // means they cannot be relied on.
    if (info.width != w || info.height != h) return THALOX_ERR_FILE_FORMAT;

    const int64_t first = TempStream_FirstFrameOffset(pixels);
    const int64_t stride = TempStream_FrameStride(pixels);
    TempBlockLocation loc{};
    bool hasConf = false;
    const int64_t frameEnd = TempStream_FramesEnd(source, first, stride, &loc, &hasConf);
    if (hasConf) {
        rc = source.ReadAt(loc.start, o->read.conf - kTempBlockHeadSize, static_cast<size_t>(loc.length));
        if (rc != THALOX_OK) return rc;
    }
    // The division drops a cut last frame: 3,500 bytes of frames with a stride of 1,000 give 3
    // frames. The upper limit is there because the count is stored as a 32-bit value in the CONF
    // record and in the results.
    const int64_t count = frameEnd > first ? (frameEnd - first) / stride : 0;
    if (count <= 0 || count > INT32_MAX) return THALOX_ERR_FILE_FORMAT;

    TempFileConf* conf = LoadedConf(o);
    if (!hasConf || conf->magic != kTempConfMagic) {
        ConfFromInfo(conf, info);
        conf->dataFps = info.dataFps;
        conf->fpsDivider = info.fpsDivider;
        conf->paletteIndex = kDefaultPalette;
        DefaultCtl(&conf->imageCtl);
    }
    // The count found in the file replaces whatever the CONF block claimed.
    conf->frameCount = static_cast<int32_t>(count);
    // A stream offers no image or TEMP payload through TF_ReadRaw, just the CONF record.
    o->read.imageSize = 0;
    o->read.tempSize = 0;
    o->read.confSize = hasConf ? static_cast<int32_t>(loc.length - kTempBlockOverhead)
                               : static_cast<int32_t>(-kTempBlockOverhead);
    o->width = w;
    o->height = h;
    o->pixels = pixels;
    o->stride = stride;
    o->firstFrame = first;
    o->frameCount = count;
    o->endOfFrames = first + count * stride;
    o->fileSize = source.Size();
    return THALOX_OK;
}

// Seeks to frame n and reads `bytes` of it into the slot (head first).
int ReadStreamFrame(TFObject* o, int64_t n, FrameSlot& slot, size_t bytes) {
    // n must already be checked against frameCount. A read longer than the head runs on into the
    // slot's samples, which follow it directly.
    const int rc = TempFile_ReadAt(o->file, o->firstFrame + n * o->stride, slot.head, bytes);
    if (rc != THALOX_OK) return rc;
    // Each frame repeats its size; one that differs is refused, since renderer and caller would
    // take the sample count from this head.
    return slot.head->width == o->width && slot.head->height == o->height ? THALOX_OK : THALOX_ERR_FILE_FORMAT;
}

// Serves both TF_ReadFrame and TF_ReadFrameHead. For a single frame n is ignored and slot 0 is
// returned; for a stream the frame is read from disk into the next slot of the ring.
int ReadFrame(TFObject* o, int n, TFFrame* out, bool render) {
    if (o == nullptr || out == nullptr) return THALOX_ERR_ARGUMENT;
    if (o->type == 0) return THALOX_ERR_STATE;
    FrameSlot* slot = &o->slots[0];
    if (o->type == 2) {
        if (n < 0 || n >= o->frameCount) return THALOX_ERR_ARGUMENT;
        // The slot is taken before the read, so even a failed read overwrites the oldest frame
        // handed out.
        slot = &NextSlot(o);
        // Without rendering just the head is read from a stream, and temps and bgra still show
        // what the slot held before.
        const size_t bytes = render ? static_cast<size_t>(o->stride) : sizeof(FrameHead);
        const int rc = ReadStreamFrame(o, n, *slot, bytes);
        if (rc != THALOX_OK) return rc;
    }
    // The pointers are set before rendering, so head and samples can be used even when the
    // renderer's error is returned. They point into the object and are not the caller's to free.
    out->head = slot->head;
    out->temps = slot->temps;
    out->bgra = slot->bgra;
    if (!render) return THALOX_OK;
    // A refusal (detail enhancement on a frame it cannot serve) wrote no picture.
    const uint32_t* colours = reinterpret_cast<const uint32_t*>(o->palettes[o->paletteIndex].colors);
    return strTemp2Bgra(o->str, slot->temps, slot->head, reinterpret_cast<uint32_t*>(slot->bgra), colours);
}

// A block [head][payload][tail] around a payload that already sits behind
// 8 bytes of room; the tail's width, height and version are kept.
void FrameBlock(uint8_t* payload, int64_t size, uint32_t tag) {
    TempBlockHead head;
    TempFile_FillHead(&head, static_cast<uint32_t>(size), tag);
    std::memcpy(payload - kTempBlockHeadSize, &head, sizeof head);
    uint8_t* tail = payload + size;
    // Just the tail's last 8 bytes are written, one field at a time, because filling a whole tail
    // would wipe the width, height and version in front of them.
    PutLE32(tail + 8, static_cast<uint32_t>(size));
    PutLE32(tail + 12, tag);
}

// Head and tail of a CONF payload that sits behind 8 bytes of room.
void ConfBlock(uint8_t* payload, int32_t size) {
    TempBlockHead head;
    TempFile_FillHead(&head, static_cast<uint32_t>(size), kTempTagConf);
    std::memcpy(payload - kTempBlockHeadSize, &head, sizeof head);
    TempBlockTail tail;
    TempFile_FillTail(&tail, 0, 0, static_cast<uint32_t>(size), kTempTagConf);
    std::memcpy(payload + size, &tail, sizeof tail);
}

// The loaded CONF payload's first 132 bytes (magic, time, identity, size, fix
// information), then the caller's image settings, objects and what follows, at dest.
void MergeConf(const TFObject* o, const TFRawData* raw, uint8_t* dest) {
    const size_t keep = offsetof(TempFileConf, paletteIndex);
    // When merging in place these bytes are already there, and memcpy may not be given overlapping
    // ranges.
    if (dest != o->read.conf) std::memcpy(dest, o->read.conf, keep);
    // memmove, because the caller may pass the very buffers TF_ReadRaw returned. confSize has to
    // be checked first: below 132 the unsigned subtraction would wrap to a huge length.
    std::memmove(dest + keep, raw->conf + keep, static_cast<size_t>(raw->confSize) - keep);
}

bool ConfSizeValid(int64_t size) { return size >= kTempConfMinSize && size <= kConfCapacity; }

// Builds the new file in assembly as image, CONF, TEMP and hands it over in one piece. Image and
// CONF come from the caller if their sizes are in range, otherwise from what was loaded. raw->temp
// is not read: the samples stored are those of the loaded TEMP block.
int WriteSingle(TFObject* o, const TFRawData* raw, const char* path) {
    if (path == nullptr) return THALOX_ERR_ARGUMENT;
    if (raw->imageSize >= 1 && raw->imageSize <= kImageCapacity && raw->image != nullptr) {
        std::memmove(o->read.image, raw->image, static_cast<size_t>(raw->imageSize));
        o->read.imageSize = raw->imageSize;
    }
    if (ConfSizeValid(raw->confSize) && raw->conf != nullptr) {
        MergeConf(o, raw, o->read.conf);
        o->read.confSize = raw->confSize;
        o->read.tempSize = static_cast<int32_t>(TempFile_TempPayloadSize(o->pixels));
    }
    // Outside that range the CONF block loaded at the open (if any) is written again.
    uint8_t* p = o->assembly;
    std::memcpy(p, o->read.image, static_cast<size_t>(o->read.imageSize));
    p += o->read.imageSize;
    if (ConfSizeValid(o->read.confSize)) {
        // Writes head and tail around the payload inside the read buffer, so the copy below takes
        // the block as one run of bytes.
        ConfBlock(o->read.conf, o->read.confSize);
        const int64_t len = Padded(o->read.confSize);
        std::memcpy(p, o->read.conf - kTempBlockHeadSize, static_cast<size_t>(len));
        p += len;
    }
    FrameBlock(o->read.temp, o->read.tempSize, kTempTagTemp);
    const int64_t len = Padded(o->read.tempSize);
    std::memcpy(p, o->read.temp - kTempBlockHeadSize, static_cast<size_t>(len));
    p += len;
    // The merges above have already changed the read buffers, so they keep the new image and
    // settings even if this fails.
    return Sys_ReplaceFile(path, o->assembly, static_cast<int>(p - o->assembly));
}

// All n bytes at `at` through pread or pwrite, past the stdio stream.
template <typename Io, typename Byte>
bool WholeAt(Io io, int fd, Byte* data, int64_t n, int64_t at) {
    // Goes on after a partial transfer: if 4 of 10 bytes at offset 100 are done, the next call
    // asks for 6 at 104. A signal repeats the call; a result of 0, such as the end of the file,
    // counts as failure. With n at 0 it succeeds at once.
    while (n > 0) {
        const ssize_t done = io(fd, data, static_cast<size_t>(n), static_cast<off_t>(at));
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        data += done;
        n -= done;
        at += done;
    }
    return true;
}

// The block goes right behind the frames and the file ends with it. Every step
// leaves a file that reads as the old or the new one (TempStream_FramesEnd):
// 1. With a CONF block behind the frames, a copy of the new one is first added at
//    the end (past both blocks, zeros between), where no old byte lies; the copy's
//    frame count names the frames' end, whose CONF head the old block provides.
//    Without one, the new block goes straight behind the frames, over at most a cut
//    frame, and its head ends the frames there.
// 2. The new block is written behind the frames (within the file after step 1).
// 3. The file is cut after it.
// A failure puts the old bytes back and cuts the file to its old size. A file that
// changed since the open (a recorder appended frames) is refused, never cut. The
// assembly buffer, which a stream does not use otherwise, holds the new block, the
// zeros and the old bytes behind the frames.
int WriteStreamConf(TFObject* o, const TFRawData* raw) {
    if (raw->conf == nullptr || !ConfSizeValid(raw->confSize)) return THALOX_ERR_ARGUMENT;
    if (!o->writable) return THALOX_ERR_OPEN_FILE;
    const int fd = fileno(o->file);
    struct stat st {};
    // The size has to match the one noted at the open, and the frames are counted again below,
    // before a single byte is written.
    if (fstat(fd, &st) != 0 || st.st_size != o->fileSize) return THALOX_ERR_SHORT_WRITE;
    TempStdioSource source(o->file);
    TempBlockLocation loc{};
    bool hasConf = false;
    if (!source.Valid() ||
        (TempStream_FramesEnd(source, o->firstFrame, o->stride, &loc, &hasConf) - o->firstFrame) / o->stride !=
            o->frameCount) {
        return THALOX_ERR_SHORT_WRITE;
    }

    const int64_t fileEnd = st.st_size;
    const int64_t at = o->endOfFrames;
    const int64_t len = Padded(raw->confSize);
    const bool behind = TempFile_IsConfHead(source, at);
    // Example: frames end at 10,000, the file at 10,500, and the new block has 800 bytes. The copy
    // goes to max(10,500, 10,800) = 10,800, with 300 zeros before it and 500 old bytes to save. A
    // new block of 300 bytes gives a copy at 10,500, no zeros and 300 saved bytes.
    const int64_t copyAt = behind ? std::max(fileEnd, at + len) : fileEnd;
    const int64_t zeros = copyAt - fileEnd;
    const int64_t saved = std::min(fileEnd, at + len) - at;  // old bytes under the new block
    uint8_t* block = o->assembly;
    uint8_t* old = block + Sdk_Align64<int64_t>(len + zeros);
    // Checked before anything is read or written, so a block too large for the buffer leaves the
    // file unchanged.
    if (Sdk_Align64<int64_t>(len + zeros) + saved > kAssemblyCapacity) return THALOX_ERR_SHORT_WRITE;
    // The old bytes must be in memory before the first write, as the rollback depends on them.
    if (!WholeAt(pread, fd, old, saved, at)) return THALOX_ERR_SHORT_WRITE;

    std::memset(block, 0, static_cast<size_t>(zeros));
    uint8_t* fresh = block + zeros;
    MergeConf(o, raw, fresh + kTempBlockHeadSize);
    ConfBlock(fresh + kTempBlockHeadSize, raw->confSize);

    // Zeros and copy go out in one run from the old file end, which puts the copy exactly at
    // copyAt.
    bool ok = !behind || WholeAt(pwrite, fd, block, zeros + len, fileEnd);
    // This ends at or before copyAt, so the copy stays whole while the old block is overwritten.
    ok = ok && WholeAt(pwrite, fd, fresh, len, at);
    ok = ok && ftruncate(fd, static_cast<off_t>(at + len)) == 0;
    if (!ok) {
        // Neither needs room: the old bytes lie within the file's old size.
        WholeAt(pwrite, fd, old, saved, at);
        (void)!ftruncate(fd, static_cast<off_t>(fileEnd));
        return THALOX_ERR_SHORT_WRITE;
    }
    // Memory follows the file after success alone. The new size lets a second rewrite pass the
    // check at the top. The renderer's settings are not touched here.
    o->fileSize = at + len;
    std::memcpy(o->read.conf - kTempBlockHeadSize, fresh, static_cast<size_t>(len));
    o->read.confSize = raw->confSize;
    return THALOX_OK;
}

// The count comes from a file or a caller, so a value outside 0 to 32 counts as no objects and
// cannot stretch the comparison in TF_WriteRawCheckConf.
int ObjectsInUse(const TempFileConf* conf) {
    const int n = conf->meaList.count;
    return n >= 0 && n <= 32 ? n : 0;
}

}  // namespace

TFObject* TF_Create(void) {
    const int64_t objectBytes = Sdk_Align64<int64_t>(sizeof(TFObject));
    const int64_t part = Sdk_Align64<int64_t>(Padded(kImageCapacity)) + Sdk_Align64<int64_t>(Padded(kConfCapacity)) +
                         Sdk_Align64<int64_t>(Padded(kTempCapacity));
    const int64_t slotBytes = Sdk_Align64<int64_t>(sizeof(FrameHead) + kSamplesCapacity) + Sdk_Align64<int64_t>(kBgraCapacity);
    // This sum has to mirror the carve calls below, piece by piece and with the same alignment; a
    // buffer added in one place alone would run past the block.
    const int64_t total = objectBytes + 2 * part + Sdk_Align64<int64_t>(kAssemblyCapacity) + kFrameSlots * slotBytes;
    auto* block = static_cast<uint8_t*>(Sdk_Calloc(static_cast<size_t>(total)));
    if (block == nullptr) return nullptr;
    auto* o = reinterpret_cast<TFObject*>(block);
    uint8_t* p = block + objectBytes;
    // Hands out the next piece and moves on by its aligned size, so the order of the calls fixes
    // the layout.
    auto carve = [&p](int64_t n) {
        uint8_t* at = p;
        p += Sdk_Align64<int64_t>(n);
        return at;
    };
    for (TFRawData* d : {&o->read, &o->write}) {
        d->image = carve(Padded(kImageCapacity)) + kTempBlockHeadSize;
        d->conf = carve(Padded(kConfCapacity)) + kTempBlockHeadSize;
        d->temp = carve(Padded(kTempCapacity)) + kTempBlockHeadSize;
    }
    o->write.imageSize = static_cast<int32_t>(kImageCapacity);
    o->write.tempSize = static_cast<int32_t>(kTempCapacity);
    o->write.confSize = static_cast<int32_t>(kConfCapacity);
    o->assembly = carve(kAssemblyCapacity);
    for (FrameSlot& s : o->slots) {
        // Head and samples are carved together so that they touch, as the stream reads require.
        uint8_t* headAndSamples = carve(sizeof(FrameHead) + kSamplesCapacity);
        s.head = reinterpret_cast<FrameHead*>(headAndSamples);
        s.temps = reinterpret_cast<int16_t*>(headAndSamples + sizeof(FrameHead));
        s.bgra = carve(kBgraCapacity);
    }
    o->nextSlot = 1;
    o->palettes = Thalox_AllocPaletteData(&o->paletteCount);
    o->str = strCreate();
    // Palettes and renderer are allocated outside the block, so they are released before it, and
    // the caller gets either a complete object or null.
    if (o->palettes == nullptr || o->str == nullptr) {
        Thalox_FreePaletteData(&o->palettes);
        strFree(o->str);
        Sdk_Free(block);
        return nullptr;
    }
    o->paletteIndex = kDefaultPalette < o->paletteCount ? kDefaultPalette : 0;
    DefaultCtl(&o->ctl);
    return o;
}

// The object is the start of the block, so freeing it also ends every frame and raw buffer handed
// out. Results from TF_CreateMeaResultData are separate memory and survive.
void TF_Free(TFObject** object) {
    if (object == nullptr || *object == nullptr) return;
    TFObject* o = *object;
    Reset(o);
    strFree(o->str);
    Thalox_FreePaletteData(&o->palettes);
    Sdk_Free(o);
    *object = nullptr;
}

int TF_Open(TFObject* object, const char* path, int type) {
    if (object == nullptr || path == nullptr) return THALOX_ERR_ARGUMENT;
    // Any earlier file is closed before the type is checked, so a bad type also ends the old
    // session, while a null path leaves it as it was.
    Reset(object);
    if (type != 1 && type != 2) return THALOX_ERR_ARGUMENT;
    const int rc = type == 1 ? OpenSingle(object, path) : OpenStream(object, path);
    if (rc != THALOX_OK) {
        Reset(object);
        return rc;
    }
    // Set after the open succeeded, so a failed one leaves type 0 and later calls return
    // THALOX_ERR_STATE.
    object->type = type;
    object->nextSlot = 1;
    const TempFileConf* conf = LoadedConf(object);
    // The file's settings become the renderer's, but the flags are replaced, and plateau smoothing
    // is on for streams and off for single frames whatever was stored.
    object->ctl = conf->imageCtl;
    object->ctl.flags = kOpenCtlFlags;
    object->ctl.plateauSmooth = type == 2 ? 1 : 0;
    if (conf->paletteIndex >= 0 && conf->paletteIndex < object->paletteCount) object->paletteIndex = conf->paletteIndex;
    strSetCtlX(object->str, &object->ctl);
    return THALOX_OK;
}

int TF_Close(TFObject* object) {
    if (object == nullptr) return THALOX_ERR_ARGUMENT;
    int rc = THALOX_OK;
    // Closed here before Reset so that the fclose result can be returned. With no file open, as
    // after loading a single frame, the result is THALOX_OK.
    CloseFile(object, &rc);
    Reset(object);
    return rc;
}

int TF_SetImage(TFObject* object, int paletteIndex, const StrCtl* ctl) {
    if (object == nullptr) return THALOX_ERR_ARGUMENT;
    if (object->type == 0) return THALOX_ERR_STATE;
    // An index out of range is skipped without an error, so a caller can pass -1 to change the
    // settings alone, or a null ctl to change just the palette. The next rendered frame uses both.
    if (paletteIndex >= 0 && paletteIndex < object->paletteCount) object->paletteIndex = paletteIndex;
    if (ctl != nullptr) strSetCtlX(object->str, ctl);
    return THALOX_OK;
}

int TF_ReadFrame(TFObject* object, int n, TFFrame* out) { return ReadFrame(object, n, out, true); }

int TF_ReadFrameHead(TFObject* object, int n, TFFrame* out) { return ReadFrame(object, n, out, false); }

// Copies pointers and sizes, not data: the caller looks straight into the loaded buffers, which
// the next open or write changes.
int TF_ReadRaw(TFObject* object, TFRawData* out) {
    if (object == nullptr || out == nullptr) return THALOX_ERR_ARGUMENT;
    if (object->type == 0) return THALOX_ERR_STATE;
    *out = object->read;
    return THALOX_OK;
}

// The buffers are not cleared and may still hold what an earlier write put there.
int TF_WriteRawBegin(TFObject* object, TFRawData* out) {
    if (object == nullptr || out == nullptr) return THALOX_ERR_ARGUMENT;
    if (object->type == 0) return THALOX_ERR_STATE;
    *out = object->write;
    return THALOX_OK;
}

int TF_WriteRawEnd(TFObject* object, const TFRawData* raw, const char* path) {
    if (object == nullptr || raw == nullptr) return THALOX_ERR_ARGUMENT;
    if (object->type == 0) return THALOX_ERR_STATE;
    // A stream is rewritten in its own file, so path matters for a single frame alone.
    return object->type == 1 ? WriteSingle(object, raw, path) : WriteStreamConf(object, raw);
}

// Returns 1 if the caller's settings or objects differ from the loaded ones or the CONF is too
// short, and 0 if they match. The first 132 bytes are left out, since MergeConf keeps the loaded
// ones anyway.
int TF_WriteRawCheckConf(TFObject* object, const TFRawData* raw) {
    if (object == nullptr || raw == nullptr) return THALOX_ERR_ARGUMENT;
    if (object->type == 0) return THALOX_ERR_STATE;
    if (raw->conf == nullptr || raw->confSize < kTempConfMinSize) return 1;
    const auto* theirs = reinterpret_cast<const TempFileConf*>(raw->conf);
    const TempFileConf* ours = LoadedConf(object);
    const int n = ObjectsInUse(theirs);
    if (n != ObjectsInUse(ours)) return 1;
    const size_t at = offsetof(TempFileConf, paletteIndex);
    // Just the objects in use are compared, so leftovers in unused entries do not count as a
    // change. The object counts were found equal above.
    const size_t bytes = static_cast<size_t>(n) * sizeof(MeaObject) + 72;
    return std::memcmp(raw->conf + at, object->read.conf + at, bytes) != 0 ? 1 : 0;
}

// Measures each object on each frame into one table, row by row: with 3 objects, object 1 of frame
// 2 is results[2 * 3 + 1], entry 7. The table comes from calloc and belongs to the caller; after
// an error *out stays null.
int TF_CreateMeaResultData(TFObject* object, const MeaObjectList* list, MeaResultData** out) {
    if (object == nullptr || list == nullptr || out == nullptr) return THALOX_ERR_ARGUMENT;
    *out = nullptr;
    if (object->type != 2) return THALOX_ERR_STATE;
    if (list->count < 1 || list->count > 32) return THALOX_ERR_ARGUMENT;
    const int64_t results = object->frameCount * list->count;
    // The 8 bytes hold the two 32-bit counts in front of the rows.
    const uint64_t bytes = 8 + static_cast<uint64_t>(results) * sizeof(MeaResult);
    auto* data = static_cast<MeaResultData*>(bytes <= SIZE_MAX ? std::calloc(1, static_cast<size_t>(bytes)) : nullptr);
    if (data == nullptr) return THALOX_ERR_NO_MEMORY;
    data->frameCount = static_cast<int32_t>(object->frameCount);
    data->objectCount = list->count;
    MeaResult* row = data->results;
    // One slot serves the whole pass, so a long stream costs a caller's held frames a single turn
    // of the ring.
    FrameSlot& slot = NextSlot(object);
    int rc = THALOX_OK;
    for (int64_t i = 0; rc == THALOX_OK && i < object->frameCount; ++i) {
        rc = TempFile_ReadAt(object->file, object->firstFrame + i * object->stride, slot.head,
                             static_cast<size_t>(object->stride));
        if (rc == THALOX_OK && (slot.head->width != object->width || slot.head->height != object->height)) {
            rc = THALOX_ERR_DATA;
        }
        for (int j = 0; rc == THALOX_OK && j < list->count; ++j) {
            rc = Mea_CalcResult(&list->objects[j], slot.head, slot.temps, &row[j]);
        }
        row += list->count;
    }
    if (rc != THALOX_OK) {
        // A table with missing rows is never handed out; the first failing frame or object drops
        // it all.
        std::free(data);
        return rc;
    }
    *out = data;
    return THALOX_OK;
}

int TF_SaveTemp(TFObject* object, const char* path) {
    if (object == nullptr || path == nullptr) return THALOX_ERR_ARGUMENT;
    // A stream has no TEMP block to save.
    if (object->type != 1) return THALOX_ERR_STATE;
    // Writes a file of the TEMP block alone, with head and tail renewed from the current size.
    // assembly can be reused because nothing is kept in it between calls.
    FrameBlock(object->read.temp, object->read.tempSize, kTempTagTemp);
    const int64_t len = Padded(object->read.tempSize);
    std::memcpy(object->assembly, object->read.temp - kTempBlockHeadSize, static_cast<size_t>(len));
    return Sys_ReplaceFile(path, object->assembly, static_cast<int>(len));
}
