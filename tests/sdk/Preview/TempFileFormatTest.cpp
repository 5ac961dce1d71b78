// Temperature file layouts and the block locator. Files are put together here
// byte by byte from the documented offsets, not from the reader's records.
#include "Common/TempFileFormat.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "HandFiles.h"

namespace {

using handfile::Bytes;
using handfile::Put16;
using handfile::Put32;

// Takes the first part by value and grows that copy, so calls can be nested in file order: image,
// then CONF, then TEMP.
Bytes Joined(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes Image(size_t n) {
    Bytes b(n);
    // The step 7 is odd, so the bytes run through 256 different values before they repeat, and a
    // block wrongly searched for inside the image meets varied data and not zeros.
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + 1);
    if (n >= 2) {
        b[0] = 0xFF;  // a JPEG's start marker, for looks
        b[1] = 0xD8;
    }
    return b;
}

// TEMP block: size, "TEMP", payload (info, settings, frame head, samples), tail.
Bytes FmtTempBlock(uint16_t w, uint16_t h, bool teMp = false) {
    // The cast comes first because two uint16_t values multiply as int, and 65535 * 65535 does not
    // fit there.
    const size_t pixels = static_cast<size_t>(w) * h;
    // 16640 bytes stand before the samples. A 32 x 32 frame has 2048 + 16640 = 18688 payload
    // bytes, and with 8 for the head and 36 for the tail the block is 18732 long.
    const size_t payload = pixels * 2 + 16640;
    Bytes b(payload + 44, 0);
    // The teMp variant counts 32 bytes more in its head and leaves size and tag in the tail at
    // zero. Its length can therefore be worked out only from the width and height in the tail.
    Put32(b, 0, static_cast<uint32_t>(teMp ? payload + 32 : payload));
    Put32(b, 4, teMp ? 0x704D6574u : 0x504D4554u);
    // The frame size is stored three times: in the info part, in the frame head and in the tail.
    // The cases below change one copy at a time to see which disagreements are refused.
    Put16(b, 8 + 40, w);
    Put16(b, 8 + 42, h);
    Put16(b, 8 + 16512, w);
    Put16(b, 8 + 16514, h);
    for (size_t i = 0; i < pixels; ++i) Put16(b, 8 + 16640 + 2 * i, static_cast<uint32_t>(i));
    const size_t tail = 8 + payload;
    Put16(b, tail, w);
    Put16(b, tail + 2, h);
    Put32(b, tail + 4, 20160901);
    Put32(b, tail + 8, teMp ? 0 : static_cast<uint32_t>(payload));
    Put32(b, tail + 12, teMp ? 0 : 0x504D4554u);
    return b;
}

// CONF block of `payload` bytes; the head may be made to disagree with the tail.
Bytes FmtConfBlock(uint32_t payload, uint32_t headTag = 0x464E4F43u, int64_t headSize = -1) {
    Bytes b(static_cast<size_t>(payload) + 44, 0);
    // A negative headSize means "same as the payload". The parameter has 64 bits so that this
    // marker cannot collide with a real 32-bit size.
    Put32(b, 0, headSize >= 0 ? static_cast<uint32_t>(headSize) : payload);
    Put32(b, 4, headTag);
    // With an empty payload, offset 8 is already the start of the tail, so the number is written
    // only when the payload has room for it.
    if (payload >= 4) Put32(b, 8, 20240101);
    Put32(b, 8 + payload + 8, payload);
    Put32(b, 8 + payload + 12, 0x464E4F43u);
    return b;
}

// A CONF tail alone, claiming `size`, behind `before`.
Bytes ConfTailClaiming(Bytes before, uint32_t size) {
    // With size 0xFFFFFFF0 the block length is size + 44, which in 32 bits wraps to 28 and would
    // look as if it fitted. With size 7200 behind 7000 image bytes, 7244 bytes are claimed but
    // 7036 exist.
    Bytes tail(36, 0);
    Put32(tail, 8, size);
    Put32(tail, 12, 0x464E4F43u);
    return Joined(std::move(before), tail);
}

// Runs the locator over the bytes in memory and through a real file, and
// insists that both agree.
int Locate(const Bytes& bytes, int64_t end, TempBlockLocation* out) {
    TempMemorySource mem(bytes.data(), bytes.size());
    TempBlockLocation a{};
    const int rcMem = TempFile_LocateBlock(mem, end, &a);

    FILE* f = std::tmpfile();
    EXPECT_NE(f, nullptr);
    // An empty vector may have a null data pointer, so the empty file case skips the write.
    if (!bytes.empty()) {
        EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    }
    // C demands a flush or a reposition between writing to a stream and reading from it.
    std::fflush(f);
    TempStdioSource file(f);
    EXPECT_TRUE(file.Valid());
    TempBlockLocation b{};
    const int rcFile = TempFile_LocateBlock(file, end, &b);
    std::fclose(f);

    EXPECT_EQ(rcMem, rcFile);
    // Positions are compared only after success. After a failure the two return codes must match,
    // but what is left in the locations is not looked at.
    if (rcMem == THALOX_OK && rcFile == THALOX_OK) {
        EXPECT_EQ(a.tag, b.tag);
        EXPECT_EQ(a.start, b.start);
        EXPECT_EQ(a.length, b.length);
        // Whatever was found lies inside the bytes that were searched.
        EXPECT_GE(a.start, 0);
        EXPECT_LE(a.start + a.length, end);
    }
    *out = a;
    return rcMem;
}

// One row of the table. The tag, start and length count only when the expected code is THALOX_OK;
// the failing rows carry zeros there.
struct LocateCase {
    const char* name;
    std::function<Bytes()> make;
    // A negative value makes the search end earlier. With -temp32 the TEMP block is left out, and
    // the CONF block in front of it becomes the last one.
    int64_t endFromSize;  // end = size + this (usually 0)
    int code;
    uint32_t tag;
    int64_t start;
    int64_t length;
};

TEST(TempFileLocate, TableOfTails) {
    // 2048 + 16684 = 18732, where 16684 is the 16640 bytes before the samples plus 44 for head and
    // tail.
    const int64_t temp32 = 32 * 32 * 2 + 16684;
    const std::vector<LocateCase> cases = {
        {"TEMP block alone", [] { return FmtTempBlock(32, 32); }, 0, THALOX_OK, kTempTagTemp, 0, temp32},
        {"image then TEMP", [] { return Joined(Image(100), FmtTempBlock(32, 32)); }, 0, THALOX_OK, kTempTagTemp, 100,
         temp32},
        {"teMp block reads as TEMP", [] { return Joined(Image(77), FmtTempBlock(32, 32, true)); }, 0, THALOX_OK,
         kTempTagTemp, 77, temp32},
        {"the largest frame", [] { return FmtTempBlock(1280, 1024); }, 0, THALOX_OK, kTempTagTemp, 0,
         1280 * 1024 * 2 + 16684},
        {"the smallest frame", [] { return FmtTempBlock(1, 1024); }, 0, THALOX_OK, kTempTagTemp, 0, 2048 + 16684},
        {"CONF last", [] { return Joined(Image(10), FmtConfBlock(7120)); }, 0, THALOX_OK, kTempTagConf, 10, 7164},
        {"CONF of the largest size", [] { return FmtConfBlock(2097152); }, 0, THALOX_OK, kTempTagConf, 0, 2097196},
        {"CONF with extra bytes", [] { return FmtConfBlock(9000); }, 0, THALOX_OK, kTempTagConf, 0, 9044},
        {"CONF before TEMP, found from the TEMP's start",
         [] { return Joined(Joined(Image(100), FmtConfBlock(7120)), FmtTempBlock(32, 32)); }, -temp32, THALOX_OK,
         kTempTagConf, 100, 7164},
        {"CONF shorter than its record", [] { return FmtConfBlock(7119); }, 0, THALOX_ERR_FILE_FORMAT, 0, 0, 0},
        {"CONF with an empty payload", [] { return FmtConfBlock(0); }, 0, THALOX_ERR_FILE_FORMAT, 0, 0, 0},
        {"CONF one byte too large", [] { return FmtConfBlock(2097153); }, 0, THALOX_ERR_FILE_FORMAT, 0, 0, 0},
        {"CONF tail size that wraps in 32 bits", [] { return ConfTailClaiming(Image(100), 0xFFFFFFF0u); }, 0,
         THALOX_ERR_FILE_FORMAT, 0, 0, 0},
        {"CONF tail size 0xFFFFFFFF", [] { return ConfTailClaiming(Image(100), 0xFFFFFFFFu); }, 0,
         THALOX_ERR_FILE_FORMAT, 0, 0, 0},
        {"CONF reaching before the file", [] { return ConfTailClaiming(Image(7000), 7200); }, 0,
         THALOX_ERR_FILE_FORMAT, 0, 0, 0},
        {"CONF head with another tag", [] { return FmtConfBlock(7120, 0x504D4554u); }, 0, THALOX_ERR_FILE_FORMAT, 0,
         0, 0},
        {"CONF head with another size", [] { return FmtConfBlock(7120, 0x464E4F43u, 7121); }, 0,
         THALOX_ERR_FILE_FORMAT, 0, 0, 0},
        {"TEMP of 1,023 pixels", [] { return FmtTempBlock(31, 33); }, 0, THALOX_ERR_SHORT_READ, 0, 0, 0},
        {"TEMP of 1,281 x 1,024 pixels",
         [] {
             Bytes b = FmtTempBlock(32, 32);
             // Only the tail is changed. 1281 * 1024 = 1311744 is above the limit of 1310720
             // pixels, and the expected code is that of a bad pixel count, not that of a block
             // whose parts disagree.
             Put16(b, b.size() - 36, 1281);
             Put16(b, b.size() - 34, 1024);
             return b;
         },
         0, THALOX_ERR_SHORT_READ, 0, 0, 0},
        {"TEMP of 65535 x 65535",
         [] {
             Bytes b = FmtTempBlock(32, 32);
             // The product 4294836225 is negative as a signed 32-bit number, and doubling it for
             // the byte count leaves the unsigned range too.
             Put16(b, b.size() - 36, 65535);
             Put16(b, b.size() - 34, 65535);
             return b;
         },
         0, THALOX_ERR_SHORT_READ, 0, 0, 0},
        {"TEMP of 0 x 0", [] { return Bytes(64, 0); }, 0, THALOX_ERR_SHORT_READ, 0, 0, 0},
        {"TEMP longer than the file",
         [] {
             Bytes b = FmtTempBlock(32, 32);
             // The tail still describes 18732 bytes while 18731 are there, so the block would
             // start at -1.
             b.erase(b.begin(), b.begin() + 1);
             return b;
         },
         0, THALOX_ERR_FILE_FORMAT, 0, 0, 0},
        {"TEMP whose tail claims a larger frame",
         [] {
             Bytes b = Joined(Image(5000), FmtTempBlock(32, 32));
             // 33 x 32 is an allowed frame, but its block is 64 bytes longer and would start at
             // 4936, inside the image. The range check passes there, and the refusal has to come
             // from the bytes found at that place.
             Put16(b, b.size() - 36, 33);
             return b;
         },
         0, THALOX_ERR_FILE_FORMAT, 0, 0, 0},
        {"TEMP frame head with another width",
         [] {
             Bytes b = FmtTempBlock(32, 32);
             // The frame head lies 16512 bytes into the payload. Head and tail of the block still
             // agree with each other, so this case needs the third copy of the width to be
             // compared.
             Put16(b, 8 + 16512, 31);
             return b;
         },
         0, THALOX_ERR_FILE_FORMAT, 0, 0, 0},
        {"TEMP frame head with another height",
         [] {
             Bytes b = FmtTempBlock(32, 32);
             Put16(b, 8 + 16514, 33);
             return b;
         },
         0, THALOX_ERR_FILE_FORMAT, 0, 0, 0},
        {"unknown tail tag",
         [] {
             Bytes b = FmtTempBlock(32, 32);
             Put32(b, b.size() - 24, 0x12345678u);
             return b;
         },
         0, THALOX_ERR_FILE_FORMAT, 0, 0, 0},
        {"lowercase teMp in the tail is not a tag",
         [] {
             Bytes b = FmtTempBlock(32, 32);
             // The teMp spelling belongs to the head. A block written that way has zero as its
             // tail tag, so the same letters in the tail count as unknown.
             Put32(b, b.size() - 24, kTempTagTeMp);
             return b;
         },
         0, THALOX_ERR_FILE_FORMAT, 0, 0, 0},
        {"file shorter than a tail", [] { return Bytes(35, 0); }, 0, THALOX_ERR_SEEK, 0, 0, 0},
        {"empty file", [] { return Bytes(); }, 0, THALOX_ERR_SEEK, 0, 0, 0},
        {"end past the file", [] { return FmtTempBlock(32, 32); }, 1, THALOX_ERR_SHORT_READ, 0, 0, 0},
    };
    for (const LocateCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = c.make();
        TempBlockLocation loc{};
        const int rc = Locate(bytes, static_cast<int64_t>(bytes.size()) + c.endFromSize, &loc);
        EXPECT_EQ(rc, c.code);
        // Both codes are tested so that a row that succeeds against expectation is reported once,
        // by its code, and not again for its zero fields.
        if (rc == THALOX_OK && c.code == THALOX_OK) {
            EXPECT_EQ(loc.tag, c.tag);
            EXPECT_EQ(loc.start, c.start);
            EXPECT_EQ(loc.length, c.length);
            if (c.tag == kTempTagTemp) {
                EXPECT_EQ(static_cast<int64_t>(loc.width) * loc.height * 2 + 16684, c.length);
            }
        }
    }
}

TEST(TempFileLocate, EndBeforeTheFileIsASeekFailure) {
    const Bytes bytes = FmtTempBlock(32, 32);
    TempMemorySource mem(bytes.data(), bytes.size());
    // A tail takes 36 bytes, so an end of 35 would put it at -1. For the last two values,
    // subtracting 36 would overflow a signed 64-bit number, so they can't be judged by the
    // difference.
    for (int64_t end : {int64_t{35}, int64_t{0}, int64_t{-1}, INT64_MIN + 1, INT64_MIN}) {
        SCOPED_TRACE(end);
        TempBlockLocation loc{};
        EXPECT_EQ(TempFile_LocateBlock(mem, end, &loc), THALOX_ERR_SEEK);
    }
}

struct LayoutCase {
    const char* name;
    std::function<Bytes()> make;
    int code;
    int64_t imageSize;
    bool hasConf;
};

// Looks at whole files, where the TEMP block must come last and a CONF block is optional. The
// image has a limit of its own: 2097153 image bytes with a small TEMP block are refused, though
// the file of 2115885 bytes is far below the file limit.
TEST(TempFileLocate, SingleFrameLayouts) {
    const int64_t conf = 7164;
    const std::vector<LayoutCase> cases = {
        {"image and TEMP", [] { return Joined(Image(1000), FmtTempBlock(64, 32)); }, THALOX_OK, 1000, false},
        {"TEMP without image", [] { return FmtTempBlock(64, 32); }, THALOX_OK, 0, false},
        {"image, CONF and TEMP", [] { return Joined(Joined(Image(1000), FmtConfBlock(7120)), FmtTempBlock(64, 32)); },
         THALOX_OK, 1000, true},
        {"a JPEG with the tool's teMp trailer", [] { return Joined(Image(4321), FmtTempBlock(64, 32, true)); },
         THALOX_OK, 4321, false},
        {"a broken CONF is part of the image",
         [] { return Joined(Joined(Image(1000), FmtConfBlock(7120, 0x11111111u)), FmtTempBlock(64, 32)); }, THALOX_OK,
         1000 + conf, false},
        {"a short CONF is part of the image",
         [] { return Joined(Joined(Image(1000), FmtConfBlock(100)), FmtTempBlock(64, 32)); }, THALOX_OK, 1000 + 144,
         false},
        {"CONF last", [] { return Joined(Joined(Image(1000), FmtTempBlock(64, 32)), FmtConfBlock(7120)); },
         THALOX_ERR_FILE_FORMAT, 0, false},
        {"no block at all", [] { return Image(50000); }, THALOX_ERR_FILE_FORMAT, 0, false},
        {"largest file",
         [] {
             // This reaches all three limits at once: 2097152 + 2097196 + 2638124 = 6832472 bytes.
             return Joined(Joined(Image(2097152), FmtConfBlock(2097152)), FmtTempBlock(1280, 1024));
         },
         THALOX_OK, 2097152, true},
        {"one byte over the largest file",
         [] {
             return Joined(Joined(Image(2097153), FmtConfBlock(2097152)), FmtTempBlock(1280, 1024));
         },
         THALOX_ERR_FILE_FORMAT, 0, false},
        {"image part one byte too long", [] { return Joined(Image(2097153), FmtTempBlock(32, 32)); },
         THALOX_ERR_FILE_FORMAT, 0, false},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = c.make();
        TempMemorySource src(bytes.data(), bytes.size());
        TempSingleFrameLayout layout{};
        const int rc = TempFile_LocateSingleFrame(src, &layout);
        // A wrong code ends the test here, so the skip on the next line is reached only by rows
        // that were meant to fail.
        ASSERT_EQ(rc, c.code);
        if (rc != THALOX_OK) continue;
        EXPECT_EQ(layout.fileSize, static_cast<int64_t>(bytes.size()));
        EXPECT_EQ(layout.imageSize, c.imageSize);
        EXPECT_EQ(layout.hasConf, c.hasConf);
        EXPECT_EQ(layout.temp.start + layout.temp.length, layout.fileSize);
        if (layout.hasConf) {
            // CONF must end exactly where TEMP begins. A damaged or short one is not reported as
            // an error; its bytes are counted with the image, as in 1000 + 144.
            EXPECT_EQ(layout.conf.start + layout.conf.length, layout.temp.start);
        }
    }
    EXPECT_EQ(kTempSingleFrameMaxSize, 6832472);
}

TEST(TempFileFormat, BlockHeadAndTail) {
    TempBlockHead head;
    TempBlockTail tail;
    TempFile_FillHead(&head, 18688, kTempTagTemp);
    // The filler makes visible any byte that TempFile_FillTail leaves unset. The last 20 bytes of
    // the tail are expected to be zero.
    std::memset(&tail, 0x77, sizeof tail);
    TempFile_FillTail(&tail, 32, 32, 18688, kTempTagTemp);
    Bytes want(44, 0);
    Put32(want, 0, 18688);
    Put32(want, 4, 0x504D4554u);
    Put16(want, 8, 32);
    Put16(want, 10, 32);
    Put32(want, 12, 20160901);
    Put32(want, 16, 18688);
    Put32(want, 20, 0x504D4554u);
    Bytes got(44);
    std::memcpy(got.data(), &head, 8);
    std::memcpy(got.data() + 8, &tail, 36);
    EXPECT_EQ(got, want);
    // The tags spell their names in file order.
    EXPECT_EQ(0, std::memcmp(&want[4], "TEMP", 4));
    // Comparing the number's own memory with the letters works on a little-endian machine, which
    // is also what copying these records straight to a file relies on.
    uint32_t t = kTempTagConf;
    EXPECT_EQ(0, std::memcmp(&t, "CONF", 4));
    t = kTempTagTeMp;
    EXPECT_EQ(0, std::memcmp(&t, "teMp", 4));
}

TEST(TempFileFormat, StreamHeaderAndOffsets) {
    uint8_t header[64];
    // As with the block tail, the filler shows bytes that the function does not write; the gaps
    // between the fields must come out as zero.
    std::memset(header, 0xEE, sizeof header);
    TempStream_FillBmpHeader(header, 640, 512);
    Bytes want(64, 0);
    Put16(want, 0, 0x4D42);
    Put32(want, 2, 640 * 512 * 4 + 64);
    // The two standard BMP headers take 14 + 40 = 54 bytes. The pixels start at 64, so ten zero
    // bytes lie between.
    Put32(want, 10, 64);
    Put32(want, 14, 40);
    Put32(want, 18, 640);
    // A negative height marks a BMP whose rows run from top to bottom. The parser gives the height
    // back as positive 512.
    Put32(want, 22, static_cast<uint32_t>(-512));
    Put16(want, 26, 1);
    Put16(want, 28, 32);
    Put32(want, 34, 640 * 512 * 4);
    EXPECT_EQ(Bytes(header, header + 64), want);

    uint16_t w = 0, h = 0;
    EXPECT_EQ(TempStream_ParseBmpHeader(header, &w, &h), THALOX_OK);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 512);

    // Changes the two dimensions of a valid header. 65536 * 65536 is zero in 32 bits, and
    // INT32_MIN has no positive counterpart in its type, so both need wider arithmetic or a check
    // before the sign is turned.
    struct {
        const char* name;
        int32_t width, height;
        int code;
    } headers[] = {
        {"bottom-up", 640, 512, THALOX_ERR_FILE_FORMAT},
        {"both negative", -640, -512, THALOX_ERR_FILE_FORMAT},
        {"negative width", -640, 512, THALOX_ERR_FILE_FORMAT},
        {"too few pixels", 31, -33, THALOX_ERR_FILE_FORMAT},
        {"fewest pixels", 1024, -1, THALOX_OK},
        {"most pixels", 1280, -1024, THALOX_OK},
        {"too many pixels", 1281, -1024, THALOX_ERR_FILE_FORMAT},
        {"width beyond 16 bits", 65536, -1, THALOX_ERR_FILE_FORMAT},
        {"product that wraps in 32 bits", 65536, -65536, THALOX_ERR_FILE_FORMAT},
        {"most negative height", 1, INT32_MIN, THALOX_ERR_FILE_FORMAT},
    };
    for (auto& c : headers) {
        SCOPED_TRACE(c.name);
        // The byte counts at offsets 2 and 34 stay those of 640 x 512, yet two rows must still be
        // accepted: the parser is expected to go by width and height.
        Bytes b = want;
        Put32(b, 18, static_cast<uint32_t>(c.width));
        Put32(b, 22, static_cast<uint32_t>(c.height));
        EXPECT_EQ(TempStream_ParseBmpHeader(b.data(), &w, &h), c.code);
    }

    const int64_t p = 640 * 512;
    // After the 64-byte header and 4 bytes per pixel come 1024 bytes, then the info part of 128
    // bytes, then the frames. Each frame is 128 bytes of head and 2 bytes per sample.
    EXPECT_EQ(TempStream_InfoOffset(p), p * 4 + 1088);
    EXPECT_EQ(TempStream_FirstFrameOffset(p), p * 4 + 1216);
    EXPECT_EQ(TempStream_FrameStride(p), p * 2 + 128);
    EXPECT_EQ(TempFile_TempPayloadSize(p), p * 2 + 16640);
    EXPECT_EQ(TempFile_TempBlockLength(kTempMaxPixels), 2638124);
    EXPECT_EQ(kTempConfBlockMaxLength, 2097196);
}

TEST(TempFileFormat, RecordsSitWhereTheFileHasThem) {
    // A CONF payload written through the record lands at the documented offsets.
    TempFileConf conf;
    // Clears the padding too, so that bytes not set below are known to be zero.
    std::memset(&conf, 0, sizeof conf);
    conf.magic = kTempConfMagic;
    conf.frameCount = 10;
    conf.paletteIndex = 5;
    conf.meaList.count = 2;
    conf.meaList.objects[1].type = 11;
    // The second object and its last point are used because they depend on the size of an object
    // and of a point. The y value fills the final two bytes of that object: 88 + 31 * 4 + 2 = 214.
    conf.meaList.objects[1].points[31].y = 0xBEEF;
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&conf);
    EXPECT_EQ(b[0] | b[1] << 8 | b[2] << 16 | b[3] << 24, 20240101);
    EXPECT_EQ(b[56], 10);
    EXPECT_EQ(b[132], 5);
    EXPECT_EQ(b[200], 2);
    EXPECT_EQ(b[204 + 216 + 68], 11);
    EXPECT_EQ(b[204 + 216 + 88 + 31 * 4 + 2], 0xEF);
    EXPECT_EQ(b[204 + 216 + 88 + 31 * 4 + 3], 0xBE);
    // The sum is 7120, which is also the shortest CONF payload the locator accepts.
    EXPECT_EQ(204 + 32 * 216 + 4, static_cast<int>(sizeof conf));
}

}  // namespace
