// Layouts of the temperature files and the locator that finds a block from
// the end of a file.
//
// Block: [uint32 size][uint32 tag][payload][36-byte tail]. The TEMP payload is
// a TempFileInfo, a 16,384-byte settings block, a FrameHead and the samples;
// the "teMp" form carries the same payload with head size = payload + 32 and a
// tail whose size and tag are 0. The CONF payload is a TempFileConf.
//
// Single-frame file: [image part][CONF block, optional][TEMP block].
// Stream file: [64-byte BMP header][w*h*4 cover][1,024 zero bytes]
//              [TempFileInfo][frames: FrameHead + w*h samples]...[CONF block, optional].
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "ThaloxSDK.h"

constexpr uint32_t kTempTagTemp = 0x504D4554;  // "TEMP"
constexpr uint32_t kTempTagConf = 0x464E4F43;  // "CONF"
constexpr uint32_t kTempTagTeMp = 0x704D6574;  // "teMp"
constexpr uint32_t kTempBlockVersion = 20160901;
constexpr uint32_t kTempConfMagic = 20240101;

constexpr int64_t kTempBlockHeadSize = 8;
constexpr int64_t kTempBlockTailSize = 36;
constexpr int64_t kTempBlockOverhead = kTempBlockHeadSize + kTempBlockTailSize;

// Frames of a file hold 1,024..1,310,720 pixels.
constexpr int64_t kTempMinPixels = 1024;
constexpr int64_t kTempMaxPixels = 1310720;

// Offsets inside the TEMP payload.
constexpr int64_t kTempSettingsOffset = 128;       // 16,384-byte settings block
constexpr int64_t kTempSettingsSize = 16384;
constexpr int64_t kTempPaletteOffset = 128 + 4;    // int32 palette index
constexpr int64_t kTempStrCtlOffset = 128 + 8;     // 64-byte StrCtl
constexpr int64_t kTempStrechTypeOffset = 128 + 12;  // non-zero: palette and StrCtl count
constexpr int64_t kTempFrameHeadOffset = 16512;    // end of the description area
constexpr int64_t kTempSamplesOffset = 16640;
constexpr int64_t kTempTeMpExtraSize = 32;         // "teMp" head size = payload + 32

constexpr int64_t kTempConfMinSize = 7120;         // the TempFileConf record
constexpr int64_t kTempConfMaxSize = 2097152;
constexpr int64_t kTempImageMaxSize = 2097152;     // image part of a single-frame file
constexpr int64_t kTempTempBlockMaxLength = kTempMaxPixels * 2 + kTempSamplesOffset + kTempBlockOverhead;
constexpr int64_t kTempConfBlockMaxLength = kTempConfMaxSize + kTempBlockOverhead;
constexpr int64_t kTempSingleFrameMaxSize = kTempImageMaxSize + kTempConfBlockMaxLength + kTempTempBlockMaxLength;

constexpr int64_t kStreamBmpHeaderSize = 64;
constexpr int64_t kStreamGapSize = 1024;
constexpr uint8_t kStreamInfoMark124 = 5;   // TempFileInfo byte 124 in stream files
constexpr uint16_t kStreamInfoMark126 = 1;  // TempFileInfo bytes 126..127 in stream files

#pragma pack(push, 1)
struct TempBlockHead {
    uint32_t size;
    uint32_t tag;
};

struct TempBlockTail {
    uint16_t width;    // frame width (TEMP and "teMp")
    uint16_t height;
    uint32_t version;  // kTempBlockVersion in blocks written here
    uint32_t size;     // the head's size (0 in "teMp")
    uint32_t tag;      // the head's tag (0 in "teMp")
    uint8_t zero[20];
};
#pragma pack(pop)
THALOX_CHECK_SIZE(TempBlockHead, 8);
THALOX_CHECK_OFFSET(TempBlockHead, size, 0);
THALOX_CHECK_OFFSET(TempBlockHead, tag, 4);
THALOX_CHECK_SIZE(TempBlockTail, 36);
THALOX_CHECK_OFFSET(TempBlockTail, width, 0);
THALOX_CHECK_OFFSET(TempBlockTail, height, 2);
THALOX_CHECK_OFFSET(TempBlockTail, version, 4);
THALOX_CHECK_OFFSET(TempBlockTail, size, 8);
THALOX_CHECK_OFFSET(TempBlockTail, tag, 12);
THALOX_CHECK_OFFSET(TempBlockTail, zero, 16);

inline bool TempFile_PixelsValid(int64_t pixels) { return pixels >= kTempMinPixels && pixels <= kTempMaxPixels; }
// Bytes of a TEMP payload, and of the whole block, for a frame of `pixels`.
inline int64_t TempFile_TempPayloadSize(int64_t pixels) { return pixels * 2 + kTempSamplesOffset; }
inline int64_t TempFile_TempBlockLength(int64_t pixels) { return TempFile_TempPayloadSize(pixels) + kTempBlockOverhead; }

// Stream file positions for frames of `pixels`.
inline int64_t TempStream_InfoOffset(int64_t pixels) { return pixels * 4 + kStreamBmpHeaderSize + kStreamGapSize; }
inline int64_t TempStream_FirstFrameOffset(int64_t pixels) { return TempStream_InfoOffset(pixels) + 128; }
inline int64_t TempStream_FrameStride(int64_t pixels) { return pixels * 2 + 128; }

// Writes a block head and tail. For TEMP and CONF blocks the tail repeats the
// size and tag; width and height are 0 in a CONF tail.
void TempFile_FillHead(TempBlockHead* head, uint32_t size, uint32_t tag);
void TempFile_FillTail(TempBlockTail* tail, uint16_t width, uint16_t height, uint32_t size, uint32_t tag);

// The 64-byte header of a stream file: a top-down 32-bit BMP of the cover.
void TempStream_FillBmpHeader(uint8_t header[64], uint16_t width, uint16_t height);
// Reads the frame size from a stream file's BMP header: width positive, height
// negative (top-down), both within 16 bits, pixels 1,024..1,310,720.
// 0 or THALOX_ERR_FILE_FORMAT.
int TempStream_ParseBmpHeader(const uint8_t header[64], uint16_t* width, uint16_t* height);

// Where a block lies in a file.
struct TempBlockLocation {
    uint32_t tag;          // kTempTagTemp (also for "teMp" and a zero tail tag) or kTempTagConf
    int64_t start;         // position of the block's head
    int64_t length;        // head, payload and tail
    TempBlockTail tail;
    uint16_t width;        // TEMP: the frame size, as the tail and the frame head agree
    uint16_t height;
};

// Random-access view of a file or of bytes in memory.
class TempFileSource {
public:
    virtual ~TempFileSource() = default;
    virtual int64_t Size() const = 0;
    // Reads n bytes at pos: 0, THALOX_ERR_SEEK or THALOX_ERR_SHORT_READ.
    virtual int ReadAt(int64_t pos, void* buffer, size_t n) = 0;
};

class TempMemorySource final : public TempFileSource {
public:
    TempMemorySource(const void* data, size_t size) : data_(static_cast<const uint8_t*>(data)), size_(size) {}
    int64_t Size() const override { return static_cast<int64_t>(size_); }
    int ReadAt(int64_t pos, void* buffer, size_t n) override;

private:
    const uint8_t* data_;
    size_t size_;
};

// Reads n bytes at pos of a stream with one positioned read where the stream has a
// descriptor, so no stdio buffer can hand out bytes of a file rewritten since:
// 0, THALOX_ERR_SEEK or THALOX_ERR_SHORT_READ. Other streams (memory) seek and read.
int TempFile_ReadAt(FILE* file, int64_t pos, void* buffer, size_t n);

// Reads through a stdio stream the caller owns (TempFile_ReadAt); the size is
// taken once, at construction (Valid() is false when that failed).
class TempStdioSource final : public TempFileSource {
public:
    explicit TempStdioSource(FILE* file);
    bool Valid() const { return size_ >= 0; }
    int64_t Size() const override { return size_; }
    int ReadAt(int64_t pos, void* buffer, size_t n) override;

private:
    FILE* file_;
    int64_t size_ = -1;
};

// Finds the block that ends at position `end` (the file size for the last
// block) from its tail. 0 with `out` written, or THALOX_ERR_SEEK,
// THALOX_ERR_SHORT_READ (also: a TEMP tail whose pixel count is out of range)
// or THALOX_ERR_FILE_FORMAT. A CONF block whose payload is shorter than a
// TempFileConf, or that would reach before the file's start, is not a block.
int TempFile_LocateBlock(TempFileSource& source, int64_t end, TempBlockLocation* out);

// True when the 8 bytes at pos are the head of a CONF block (tag and a payload size
// in range): frames of a stream never start so.
bool TempFile_IsConfHead(TempFileSource& source, int64_t pos);

// The end of a stream's frame area; every reader counts frames up to it. The frames
// end at the CONF block that ends the file (at or after firstFrame), or at the end
// of the file, or earlier at a frame boundary whose bytes are a CONF head: the one
// the last block's frame count names, else the first within the two largest blocks
// before that end. A CONF rewrite that was cut short leaves such a head behind the
// frames. `conf` receives the block that ends the file, else a whole one at the
// frames' end; `hasConf` says whether there is one.
int64_t TempStream_FramesEnd(TempFileSource& source, int64_t firstFrame, int64_t stride, TempBlockLocation* conf,
                             bool* hasConf);

// The blocks of a single-frame file.
struct TempSingleFrameLayout {
    int64_t fileSize;
    int64_t imageSize;       // bytes before the first block
    TempBlockLocation temp;
    bool hasConf;            // a CONF block ends where the TEMP block starts
    TempBlockLocation conf;  // valid when hasConf
};

// Checks the single-frame layout: at most kTempSingleFrameMaxSize bytes, the
// last block a TEMP block, an optional CONF block right before it (any fault
// there means none), an image part of at most kTempImageMaxSize bytes.
// 0 or THALOX_ERR_FILE_FORMAT (whatever step failed).
int TempFile_LocateSingleFrame(TempFileSource& source, TempSingleFrameLayout* out);
