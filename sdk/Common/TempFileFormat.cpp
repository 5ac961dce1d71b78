// Temperature file layouts. Everything read from a file is untrusted: sizes
// are taken in 64 bits and every position derived from a tail is checked
// against the file before anything is read there.
#include "Common/TempFileFormat.h"

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include <cstring>

#include "Common/LittleEndian.h"


void TempFile_FillHead(TempBlockHead* head, uint32_t size, uint32_t tag) {
    head->size = size;
    head->tag = tag;
}

void TempFile_FillTail(TempBlockTail* tail, uint16_t width, uint16_t height, uint32_t size, uint32_t tag) {
    // Clears the 20 trailing bytes, which no line below writes, so no leftover memory ends up in a
    // file.
    std::memset(tail, 0, sizeof *tail);
    tail->width = width;
    tail->height = height;
    tail->version = kTempBlockVersion;
    tail->size = size;
    tail->tag = tag;
}

void TempStream_FillBmpHeader(uint8_t header[64], uint16_t width, uint16_t height) {
    // The product is computed in 32 bits, so the frame must respect the pixel limit: 1,310,720
    // pixels give 5,242,880 bytes, but 65535 x 65535 would wrap.
    const uint32_t imageBytes = static_cast<uint32_t>(width) * height * 4u;
    std::memset(header, 0, 64);
    Cmd_Put16(header + 0, 0x4D42);  // "BM"
    Cmd_Put32(header + 2, imageBytes + 64u);
    Cmd_Put32(header + 6, 0);
    // The standard BMP headers end at byte 54; bytes 54 to 63 stay zero as padding, so the pixels
    // start at 64.
    Cmd_Put32(header + 10, 64);
    Cmd_Put32(header + 14, 40);
    Cmd_Put32(header + 18, width);
    // A height of 512 is stored as -512, that is 0xFFFFFE00; TempStream_ParseBmpHeader insists on
    // this sign.
    Cmd_Put32(header + 22, static_cast<uint32_t>(-static_cast<int32_t>(height)));  // top-down
    Cmd_Put16(header + 26, 1);
    Cmd_Put16(header + 28, 32);
    Cmd_Put32(header + 30, 0);
    Cmd_Put32(header + 34, imageBytes);
}

int TempStream_ParseBmpHeader(const uint8_t header[64], uint16_t* width, uint16_t* height) {
    // Both values are held in 64 bits so that negating even the lowest 32-bit height cannot
    // overflow.
    const int64_t w = static_cast<int32_t>(Cmd_Get32(header + 18));
    const int64_t h = static_cast<int32_t>(Cmd_Get32(header + 22));
    // A bottom-up or mirrored header would give a positive product from two
    // negative values: only the top-down form this format writes is taken.
    if (w <= 0 || h >= 0 || w > 0xFFFF || -h > 0xFFFF || !TempFile_PixelsValid(w * -h)) {
        return THALOX_ERR_FILE_FORMAT;
    }
    *width = static_cast<uint16_t>(w);
    *height = static_cast<uint16_t>(-h);
    return THALOX_OK;
}

int TempMemorySource::ReadAt(int64_t pos, void* buffer, size_t n) {
    if (pos < 0) {
        return THALOX_ERR_SEEK;
    }
    // The position is tested first, so the subtraction cannot wrap; adding n to pos instead could
    // overflow for a huge n.
    if (pos > static_cast<int64_t>(size_) || n > size_ - static_cast<size_t>(pos)) {
        return THALOX_ERR_SHORT_READ;
    }
    std::memcpy(buffer, data_ + pos, n);
    return THALOX_OK;
}

TempStdioSource::TempStdioSource(FILE* file) : file_(file) {
    // When this fails, size_ keeps its initial -1, which TempFile_LocateBlock reports as a seek
    // error. On success the stream is left positioned at its end.
    if (file_ != nullptr && fseeko(file_, 0, SEEK_END) == 0) {
        const off_t end = ftello(file_);
        size_ = end >= 0 ? static_cast<int64_t>(end) : -1;
    }
}

int TempFile_ReadAt(FILE* file, int64_t pos, void* buffer, size_t n) {
    if (pos < 0 || file == nullptr) return THALOX_ERR_SEEK;
    const int fd = fileno(file);
    if (fd < 0) {
        if (fseeko(file, static_cast<off_t>(pos), SEEK_SET) != 0) return THALOX_ERR_SEEK;
        return fread(buffer, 1, n, file) == n ? THALOX_OK : THALOX_ERR_SHORT_READ;
    }
    auto* at = static_cast<uint8_t*>(buffer);
    while (n > 0) {
        // pread leaves the stream's own position alone. It may deliver fewer bytes than asked, so
        // the loop continues behind what has arrived; a result of 0 is the end of the file and
        // counts as a short read.
        const ssize_t got = pread(fd, at, n, static_cast<off_t>(pos));
        // A signal interrupted the call before any byte was read, so the same read is repeated.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno == EINVAL) return THALOX_ERR_SEEK;
        if (got <= 0) return THALOX_ERR_SHORT_READ;
        at += got;
        pos += got;
        n -= static_cast<size_t>(got);
    }
    return THALOX_OK;
}

int TempStdioSource::ReadAt(int64_t pos, void* buffer, size_t n) { return TempFile_ReadAt(file_, pos, buffer, n); }

int TempFile_LocateBlock(TempFileSource& source, int64_t end, TempBlockLocation* out) {
    const int64_t fileSize = source.Size();
    if (fileSize < 0 || end < kTempBlockTailSize) {
        return THALOX_ERR_SEEK;
    }
    if (end > fileSize) {
        return THALOX_ERR_SHORT_READ;
    }
    TempBlockTail tail;
    int rc = source.ReadAt(end - kTempBlockTailSize, &tail, sizeof tail);
    if (rc != THALOX_OK) {
        return rc;
    }

    // A zero tag stands for the "teMp" form, whose tail carries no size. Both forms therefore get
    // their length from the tail's width and height, and both are reported as kTempTagTemp.
    if (tail.tag == kTempTagTemp || tail.tag == 0) {
        // One factor is widened first, because 65535 x 65535 would overflow the int that 16-bit
        // values are promoted to.
        const int64_t pixels = static_cast<int64_t>(tail.width) * tail.height;
        if (!TempFile_PixelsValid(pixels)) {
            return THALOX_ERR_SHORT_READ;
        }
        // For 640 x 512 this is 327,680 pixels, a payload of 672,000 bytes and a block of 672,044.
        const int64_t length = TempFile_TempBlockLength(pixels);
        const int64_t start = end - length;
        if (start < 0) {
            return THALOX_ERR_FILE_FORMAT;
        }
        // The frame head's width and height must repeat the tail's.
        uint8_t size[4];
        // Ordinary data can also show a zero where the tag is expected, so this second copy of the
        // size, 16,520 bytes into the block, is what confirms it.
        rc = source.ReadAt(start + kTempBlockHeadSize + kTempFrameHeadOffset, size, sizeof size);
        if (rc != THALOX_OK) {
            return rc;
        }
        if (Cmd_Get16(size) != tail.width || Cmd_Get16(size + 2) != tail.height) {
            return THALOX_ERR_FILE_FORMAT;
        }
        out->tag = kTempTagTemp;
        out->start = start;
        out->length = length;
        out->tail = tail;
        out->width = tail.width;
        out->height = tail.height;
        return THALOX_OK;
    }

    if (tail.tag == kTempTagConf) {
        const int64_t payload = tail.size;
        // A payload shorter than the record would leave its fields unread.
        if (payload < kTempConfMinSize || payload > kTempConfMaxSize) {
            return THALOX_ERR_FILE_FORMAT;
        }
        // Here the length comes from the stored size, already limited above, so a damaged value
        // cannot send start far off.
        const int64_t length = payload + kTempBlockOverhead;
        const int64_t start = end - length;
        if (start < 0) {
            return THALOX_ERR_FILE_FORMAT;
        }
        TempBlockHead head;
        rc = source.ReadAt(start, &head, sizeof head);
        if (rc != THALOX_OK) {
            return rc;
        }
        // The head must repeat the tail's tag and size, or the tail was only a chance match.
        if (head.tag != kTempTagConf || head.size != static_cast<uint32_t>(payload)) {
            return THALOX_ERR_FILE_FORMAT;
        }
        out->tag = kTempTagConf;
        out->start = start;
        out->length = length;
        out->tail = tail;
        out->width = 0;
        out->height = 0;
        return THALOX_OK;
    }
    return THALOX_ERR_FILE_FORMAT;
}

bool TempFile_IsConfHead(TempFileSource& source, int64_t pos) {
    TempBlockHead head;
    // A failed read counts as no head, so callers can probe close to the end of the file. The tail
    // is not looked at, which lets a block that was cut short be recognised too.
    if (source.ReadAt(pos, &head, sizeof head) != THALOX_OK) return false;
    return head.tag == kTempTagConf && head.size >= kTempConfMinSize && head.size <= kTempConfMaxSize;
}

int64_t TempStream_FramesEnd(TempFileSource& source, int64_t firstFrame, int64_t stride, TempBlockLocation* conf,
                             bool* hasConf) {
    // A CONF block that starts before firstFrame would overlap the stream's header area and is not
    // accepted. conf may still have been written then, so hasConf decides whether it counts.
    const int64_t size = source.Size();
    *hasConf = TempFile_LocateBlock(source, size, conf) == THALOX_OK && conf->tag == kTempTagConf &&
               conf->start >= firstFrame;
    const int64_t end = *hasConf ? conf->start : size;
    // A stride of zero would divide by zero below, and without bytes behind firstFrame there is
    // nothing to search.
    if (stride <= 0 || end <= firstFrame) return end;
    // The frame count of the last block names where its writer put the frames' end.
    uint8_t count[4];
    if (*hasConf && source.ReadAt(conf->start + kTempBlockHeadSize + offsetof(TempFileConf, frameCount), count,
                                  sizeof count) == THALOX_OK) {
        // The count is read as signed and widened before the multiplication, so a damaged one
        // gives a position that the next line tests and drops. With 640 x 512 frames the stride is
        // 655,488, and a count of 10 points 6,554,880 bytes behind firstFrame.
        const int64_t at = firstFrame + static_cast<int64_t>(static_cast<int32_t>(Cmd_Get32(count))) * stride;
        // When the count leads exactly to end, the frames run right up to the block and no
        // correction is needed. Only an earlier position that holds a CONF head moves the end
        // forward.
        if (at >= firstFrame && at < end && TempFile_IsConfHead(source, at)) return at;
    }
    // With a block at the file's end, only the position its count names is tried; the scan below
    // serves files without one.
    if (*hasConf) return end;
    const int64_t frames = (end - firstFrame) / stride;
    // The extra one makes up for the division rounding down. For a stride of 655,488, 4,194,392 /
    // 655,488 gives 6, so the last 7 frame positions are searched.
    const int64_t window = 2 * kTempConfBlockMaxLength / stride + 1;
    // Scanning upwards makes the earliest head win; a stream shorter than the window is searched
    // from its first frame.
    for (int64_t k = frames > window ? frames - window : 0; k < frames; ++k) {
        const int64_t at = firstFrame + k * stride;
        if (!TempFile_IsConfHead(source, at)) continue;
        // Without a block at the end, a whole one here holds the settings.
        TempBlockHead head;
        // The size in the head tells where the block should end, and TempFile_LocateBlock checks
        // it backwards from there. conf->start must come out as this position. A block that was
        // cut short fails this and leaves hasConf false, yet it still ends the frames.
        source.ReadAt(at, &head, sizeof head);
        *hasConf = TempFile_LocateBlock(source, at + head.size + kTempBlockOverhead, conf) == THALOX_OK &&
                   conf->tag == kTempTagConf && conf->start == at;
        return at;
    }
    // No head was found, so this is the file size, which need not fall on a frame boundary.
    return end;
}

int TempFile_LocateSingleFrame(TempFileSource& source, TempSingleFrameLayout* out) {
    const int64_t size = source.Size();
    if (size < 0 || size > kTempSingleFrameMaxSize) {
        return THALOX_ERR_FILE_FORMAT;
    }
    TempBlockLocation temp;
    if (TempFile_LocateBlock(source, size, &temp) != THALOX_OK || temp.tag != kTempTagTemp) {
        return THALOX_ERR_FILE_FORMAT;
    }
    TempBlockLocation conf;
    // The file is taken apart from the back: where the TEMP block starts is where a CONF block
    // would have to end. If none is found there, everything before the TEMP block counts as image
    // and must fit the image limit.
    const bool hasConf = TempFile_LocateBlock(source, temp.start, &conf) == THALOX_OK && conf.tag == kTempTagConf;
    const int64_t imageSize = hasConf ? conf.start : temp.start;
    if (imageSize > kTempImageMaxSize) {
        return THALOX_ERR_FILE_FORMAT;
    }
    out->fileSize = size;
    out->imageSize = imageSize;
    out->temp = temp;
    out->hasConf = hasConf;
    if (hasConf) {
        out->conf = conf;
    } else {
        // A failed search may have left conf partly set, so the caller gets zeros instead.
        std::memset(&out->conf, 0, sizeof out->conf);
    }
    return THALOX_OK;
}
