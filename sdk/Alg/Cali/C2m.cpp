// ".c2m" files: a global table for calibration files that carry none.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Alg/Cali/Cali.h"
#include "Alg/Cali/CaliFileFormat.h"
#include "Alg/Filter/FilterUtil.h"
#include "Common/Alloc.h"
#include "Common/FileRead.h"
#include "shared/ResultCodes.h"
#include "shared/SysFile.h"

namespace {

const char* const kSource = "Alg\\IRCali_C2m";
constexpr size_t kReadMax = 6144;
constexpr uint32_t kMaxPoints = 32;

// The upper bound also protects Build(), whose local arrays hold kMaxPoints points and one segment
// fewer.
bool PointCountValid(uint32_t n) { return n >= 2 && n <= kMaxPoints; }

// Uses the second table in the file, behind the header and the first table. The caller must have
// checked pointCount and shift; the calibration changes only after the last test has passed.
int Build(Cali* c, const uint8_t* data, size_t got, const C2mFileHeader& h) {
    // Table 1 of B must be inside what was read.
    const size_t n = h.pointCount, at = sizeof(C2mFileHeader) + C2m_TableBytes(n);
    if (h.tableCount < 2 || at + C2m_TableBytes(n) > got) return THALOX_ERR_DATA;
    int32_t pts[kMaxPoints];
    CaliFileSegment segs[kMaxPoints - 1];
    // Copied into typed arrays because the read buffer is plain bytes: first the n points, then
    // the n - 1 segments between them.
    std::memcpy(pts, data + at, n * sizeof pts[0]);
    std::memcpy(segs, data + at + n * sizeof pts[0], (n - 1) * sizeof segs[0]);
    for (size_t k = 1; k < n; ++k)
        if (pts[k] <= pts[k - 1]) return THALOX_ERR_DATA;
    CaliTable_FromSegments(pts, segs, int(n), h.shift, c->fileTable);
    // Marks the calibration as having a table. With n at least 2, C2m_Load() refuses another load,
    // and Cali_RebuildChain() starts to apply the chain at its next run.
    c->lay.lutCount = int(n);
    return THALOX_OK;
}

}  // namespace

int C2m_Load(Cali* c, const char* path) {
    if (!c) return THALOX_ERR_ARGUMENT;
    if (c->lay.lutCount > 1) return THALOX_ERR_STATE;
    FileCloser file{path ? Sys_OpenFile(path, "rb") : nullptr};
    if (!file.f) return THALOX_ERR_OPEN_FILE;
    uint8_t* data = static_cast<uint8_t*>(Sdk_Calloc(kReadMax));
    if (!data) return THALOX_ERR_NO_MEMORY;
    // A shorter read is no error by itself; got carries the real length to the checks here and in
    // Build().
    const size_t got = std::fread(data, 1, kReadMax, file.f);
    int rc = THALOX_ERR_FILE_FORMAT;
    if (got >= sizeof(C2mFileHeader)) {
        const C2mFileHeader h = File_Get<C2mFileHeader>(data);
        // The identity must match over all 32 characters here, whereas C2m_CheckFile() leaves out
        // the first five.
        if (std::strncmp(h.cameraId, c->lay.cameraId, sizeof h.cameraId) == 0 && PointCountValid(h.pointCount) &&
            h.shift < 32) {
            rc = Build(c, data, got, h);
            CALI_LOG(kSource, "C2m_Load", "load %s, ret %s", path, ResultCodeName(rc));
        }
    }
    Sdk_Free(data);
    return rc;
}

int C2m_CheckFile(const char* path, const char* cameraId) {
    if (!path || !cameraId) return THALOX_ERR_ARGUMENT;
    FileCloser file{Sys_OpenFile(path, "rb")};
    if (!file.f) return THALOX_ERR_OPEN_FILE;
    C2mFileHeader h;
    if (!File_ReadRecord(file.f, &h)) return THALOX_ERR_SHORT_READ;
    // One byte longer than the field, so that an identity filling it completely still ends in a
    // zero.
    char id[sizeof h.cameraId + 1] = {};
    std::memcpy(id, h.cameraId, sizeof h.cameraId);
    const int64_t length = File_Length(file.f);
    if (!Cali_IdTailEqual(id, cameraId) || !PointCountValid(h.pointCount) ||
        length != int64_t(sizeof h + uint64_t(h.tableCount) * C2m_TableBytes(h.pointCount)))
        return THALOX_ERR_DATA;
    return THALOX_OK;
}
