// Bad-pixel lists and compensation tables.
#include "Alg/Cali/BadPixels.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "Alg/Filter/FilterUtil.h"
#include "Common/Alloc.h"
#include "Common/FileRead.h"
#include "shared/SysFile.h"

namespace {

constexpr size_t kBadHeaderBytes = sizeof(BadFileStruct);
// Com_CheckFile accepts at most this many points, a lower cap than the kBadMaxPoints of
// Com_ReadBadFile.
constexpr int kCheckMaxPoints = 500;

// Neighbour offsets in the fixed order: above-left, above, above-right, left,
// right, below-left, below, below-right.
constexpr int kDx[8] = {-1, 0, 1, -1, 1, -1, 0, 1};
constexpr int kDy[8] = {-1, -1, -1, 0, 0, 1, 1, 1};

}  // namespace

// Checks a list against an expected camera and size without keeping it. The points are read and
// tested one by one, but the file's length is not compared, so bytes after the last point go
// unnoticed.
int Com_CheckFile(const char* badPath, const BadFileCheck* expect) {
    if (!badPath || !expect) return THALOX_ERR_ARGUMENT;
    FileCloser file{Sys_OpenFile(badPath, "rb")};
    if (!file.f) return THALOX_ERR_OPEN_FILE;
    BadFileStruct head;
    if (!File_ReadRecord(file.f, &head)) return THALOX_ERR_SHORT_READ;
    // The first five characters of an identity name the model line, not the camera.
    if (std::strncmp(head.cameraId + 5, expect->cameraId + 5, sizeof head.cameraId - 5) != 0 ||
        head.width != expect->width || head.height != expect->height)
        return THALOX_ERR_FILE_FORMAT;
    // The count must be bounded before it sizes the vector, since a negative one would become a
    // huge size_t.
    if (head.count < 0 || head.count > kCheckMaxPoints) return THALOX_ERR_FILE_FORMAT;
    if (head.count == 0) return THALOX_OK;
    std::vector<ComPointStruct> points;
    try {
        points.resize(size_t(head.count));
    } catch (const std::bad_alloc&) {
        return THALOX_ERR_NO_MEMORY;
    }
    if (std::fread(points.data(), sizeof(ComPointStruct), points.size(), file.f) != points.size())
        return THALOX_ERR_SHORT_READ;
    for (const ComPointStruct& p : points)
        if (p.x >= head.width || p.y >= head.height) return THALOX_ERR_DATA;
    return THALOX_OK;
}

int Com_ReadBadFile(const char* path, BadFileStruct** out) {
    // Every failure of this read is one code to the table computation.
    constexpr int kInvalid = THALOX_ERR_UNSUPPORTED;
    if (!path || !out) return kInvalid;
    FileBytes file;
    if (File_ReadAll(path, INT_MAX, &file) != THALOX_OK) return kInvalid;
    BadFileStruct* list = reinterpret_cast<BadFileStruct*>(file.data);
    // The size test comes first so that count is read only when a whole header is there. A
    // negative count cannot pass: the expected size would fall below the header that the first
    // test demands.
    const bool fits = file.size >= kBadHeaderBytes && list->count <= kBadMaxPoints &&
                      int64_t(file.size) == int64_t(kBadHeaderBytes) + int64_t(sizeof(ComPointStruct)) * list->count;
    bool inside = fits;
    for (int32_t i = 0; inside && i < list->count; ++i)
        inside = list->points[i].x < list->width && list->points[i].y < list->height;
    // *out is written only after the last check, so a refused file leaves the caller's pointer as
    // it was.
    if (!inside) return kInvalid;
    *out = reinterpret_cast<BadFileStruct*>(file.Release());
    return THALOX_OK;
}

int Com_WriteBadFile(const char* path, const BadFileStruct* list) {
    if (!path || !list || list->count < 0) return THALOX_ERR_ARGUMENT;
    Sys_Replacement r;
    const int rc = Sys_ReplaceBegin(path, &r);
    if (rc != THALOX_OK) return rc;
    const size_t points = size_t(list->count);
    // Header and points are written separately because kBadHeaderBytes covers just the fixed part
    // of the struct. With a count of 0 the second write expects and returns 0.
    const bool ok = std::fwrite(list, 1, kBadHeaderBytes, r.file) == kBadHeaderBytes &&
                    std::fwrite(list->points, sizeof(ComPointStruct), points, r.file) == points;
    // Sys_ReplaceEnd() must run after a failed write as well, to finish what Sys_ReplaceBegin()
    // started; its own code is reported only when the writes succeeded.
    const int end = Sys_ReplaceEnd(&r, ok);
    return ok ? end : THALOX_ERR_SHORT_WRITE;
}

int Com_ReadComFile(const char* path, ComHeader* header, ComRecord** records, int* count) {
    if (!path || !header || !records || !count) return THALOX_ERR_ARGUMENT;
    FileBytes file;
    const int rc = File_ReadAll(path, INT_MAX, &file);
    if (rc != THALOX_OK) return rc;
    if (file.size < sizeof(ComFileHeader)) return THALOX_ERR_SHORT_READ;
    const ComFileHeader head = File_Get<ComFileHeader>(file.data);
    ComHeader h;
    std::memcpy(h.cameraId, head.cameraId, sizeof h.cameraId);
    h.width = head.width;
    h.height = head.height;
    const uint16_t n = head.count;
    // Widened before multiplying: 65535 x 65535 does not fit a signed 32-bit int.
    const uint64_t pixels = uint64_t(h.width) * h.height;
    // The length must match exactly, so neither a cut file nor trailing bytes pass: 3 records need
    // 128 + 3 * 40 = 248 bytes.
    int result = int64_t(file.size) == kComHeaderBytes + int64_t(sizeof(ComRecord)) * n ? THALOX_OK : THALOX_ERR_FILE_FORMAT;
    ComRecord* kept = nullptr;
    int keptCount = 0;
    if (result == THALOX_OK && n > 0) {
        kept = static_cast<ComRecord*>(Sdk_Calloc(size_t(n) * sizeof(ComRecord)));
        if (!kept) result = THALOX_ERR_NO_MEMORY;
    }
    for (int i = 0; result == THALOX_OK && i < n; ++i) {
        const ComRecord rec = File_Get<ComRecord>(file.data, kComHeaderBytes + size_t(i) * sizeof(ComRecord));
        // The range of n is tested before the neighbour loop, which would otherwise index past the
        // eight entries of a record.
        bool sound = rec.n >= 1 && rec.n <= 8 && rec.pixel < pixels;
        for (uint32_t k = 0; sound && k < rec.n; ++k) sound = rec.neighbours[k] < pixels;
        if (sound)
            kept[keptCount++] = rec;
        else
            result = THALOX_ERR_FILE_FORMAT;
    }
    // One unsound record rejects the whole file; the caller's outputs are assigned only below this
    // point.
    if (result != THALOX_OK) {
        Sdk_Free(kept);
        return result;
    }
    *header = h;
    *records = kept;
    *count = keptCount;
    return THALOX_OK;
}

// Adds the identity and size test to Com_ReadComFile. Here all 32 characters count, the first five
// included, unlike in Com_CheckFile.
int Com_LoadFor(const char* path, const char* cameraId, int width, int height, ComRecord** records, int* count) {
    if (!path || !cameraId || !records || !count) return THALOX_ERR_ARGUMENT;
    ComHeader h;
    ComRecord* kept = nullptr;
    int n = 0;
    const int rc = Com_ReadComFile(path, &h, &kept, &n);
    if (rc != THALOX_OK) return rc;
    if (std::strncmp(h.cameraId, cameraId, sizeof h.cameraId) != 0 || h.width != width || h.height != height) {
        Sdk_Free(kept);
        return THALOX_ERR_UNSUPPORTED;
    }
    *records = kept;
    *count = n;
    return THALOX_OK;
}

int Com_WriteComFile(const char* path, const ComHeader& header, const ComRecord* records, int count) {
    if (!path || (count > 0 && !records)) return THALOX_ERR_ARGUMENT;
    // Checked before the count is narrowed to the header's 16 bits, where 65536 would turn into 0.
    if (count < 0 || count > kComMaxRecords) return THALOX_ERR_FILE_FORMAT;
    ComFileHeader head{};
    std::memcpy(head.cameraId, header.cameraId, sizeof head.cameraId);
    head.width = header.width;
    head.height = header.height;
    head.count = uint16_t(count);
    Sys_Replacement r;
    const int rc = Sys_ReplaceBegin(path, &r);
    if (rc != THALOX_OK) return rc;
    const bool ok = std::fwrite(&head, 1, sizeof head, r.file) == sizeof head &&
                    (count == 0 || std::fwrite(records, sizeof(ComRecord), size_t(count), r.file) == size_t(count));
    const int end = Sys_ReplaceEnd(&r, ok);
    return ok ? end : THALOX_ERR_SHORT_WRITE;
}

bool Com_LoadTable(const char* path, const char* cameraId, int width, int height, SdkString* loadedPath,
                   ComRecord** records, int* count, bool* loaded) {
    ComRecord* kept = nullptr;
    int n = 0;
    const int rc = Com_LoadFor(path, cameraId, width, height, &kept, &n);
    // A missing or unfitting file is no error for the calibration, so it returns true with *loaded
    // untouched; the caller tells the cases apart by that flag.
    if (rc != THALOX_OK) return rc != THALOX_ERR_NO_MEMORY;
    // The string copy is the one step that can still fail, so it goes first: if it throws, the
    // records are released and no output has changed.
    try {
        *loadedPath = path;
    } catch (const std::bad_alloc&) {
        Sdk_Free(kept);
        return false;
    }
    *records = kept;
    *count = n;
    *loaded = true;
    return true;
}

bool Com_RemoveLoaded(const char* loadedPath, const char* comPath) {
    if (!loadedPath || !comPath || !*loadedPath) return false;
    struct stat loaded, target;
    // stat() follows links for the loaded file, lstat() does not for the target. A symbolic link
    // at comPath therefore fails the regular-file test below and stays, even if it leads to the
    // loaded table.
    if (stat(loadedPath, &loaded) != 0 || lstat(comPath, &target) != 0) return false;
    // Device and inode together identify a file, so different spellings of one path still match
    // and a replaced file does not.
    if (!S_ISREG(target.st_mode) || loaded.st_dev != target.st_dev || loaded.st_ino != target.st_ino) return false;
    return unlink(comPath) == 0;
}

namespace {

// The work state of one table computation.
struct TableWork {
    int w, h;
    size_t pw;                   // padded row length, w + 2
    std::vector<uint8_t> bad;    // w x h, 1 = bad (cleared again while ordering)
    std::vector<int32_t> cell;   // (w + 2) x (h + 2): border 1, bad pixels their score, good 0
    std::vector<size_t> pending; // padded indices of the bad pixels not yet handled, row order
    std::vector<ComRecord> records;

    // The one-cell border lets the scan look at all eight neighbours without edge tests. With w =
    // 4 a row is 6 cells long and pixel (0, 0) lies at 1 * 6 + 1 = 7; Record() reverses this with
    // % and /.
    size_t Padded(int x, int y) const { return size_t(y + 1) * pw + size_t(x + 1); }
};

// Builds the record of the pixel at padded index p from the neighbours whose cell is 0 at this
// moment: good pixels and those Rounds() has already handled. Border cells are never 0, so no
// index outside the frame gets in.
ComRecord Record(const TableWork& s, size_t p) {
    const int x = int(p % s.pw) - 1, y = int(p / s.pw) - 1;
    ComRecord r{};
    r.pixel = uint32_t(size_t(y) * s.w + x);
    for (int k = 0; k < 8; ++k)
        if (s.cell[s.Padded(x + kDx[k], y + kDy[k])] == 0)
            r.neighbours[r.n++] = uint32_t(size_t(y + kDy[k]) * s.w + (x + kDx[k]));
    return r;
}

// Rounds: the pixels of the highest score (most good neighbours) are handled in
// row order, each becoming good for the ones after it.
int Rounds(TableWork& s) {
    // The eight neighbour distances in padded cells; signed, because half of them go backwards.
    const int64_t step[8] = {-int64_t(s.pw) - 1, -int64_t(s.pw), -int64_t(s.pw) + 1, -1, 1,
                             int64_t(s.pw) - 1,  int64_t(s.pw),  int64_t(s.pw) + 1};
    for (size_t p : s.pending) {
        int good = 0;
        for (int64_t d : step) good += s.cell[size_t(int64_t(p) + d)] == 0;
        // The added 1 keeps a bad pixel without good neighbours apart from a good one, whose cell
        // is 0. Scores already set stay non-zero, so the order of this loop does not affect the
        // counts.
        s.cell[p] = 1 + good;
    }
    std::vector<size_t> take;
    while (!s.pending.empty()) {
        int32_t best = 0;
        for (size_t p : s.pending) best = std::max(best, s.cell[p]);
        take.clear();
        std::vector<size_t> rest;
        // The round is fixed before any of its pixels is handled. Scores are at least 1 and best
        // is one of them, so take is never empty and the loop ends.
        for (size_t p : s.pending) (s.cell[p] == best ? take : rest).push_back(p);
        for (size_t p : take) {
            s.records.push_back(Record(s, p));
            // Must follow Record(). Two adjacent bad pixels inside an otherwise good frame both
            // score 8: the first gets 7 neighbours, the second gets 8 because it may use the
            // first.
            s.cell[p] = 0;
            for (int64_t d : step) {
                int32_t& c = s.cell[size_t(int64_t(p) + d)];
                // A pixel waiting for a later round gains a good neighbour here. Border cells are
                // raised too, which is harmless since they only have to stay non-zero.
                if (c != 0) ++c;
            }
        }
        s.pending.swap(rest);
    }
    return THALOX_OK;
}

// Orders the records so that each one's neighbours are good or come before it.
int Order(TableWork& s, std::vector<ComRecord>& table) {
    std::sort(s.records.begin(), s.records.end(),
              [](const ComRecord& a, const ComRecord& b) { return a.pixel < b.pixel; });
    std::vector<uint8_t> done(s.records.size(), 0);
    table.reserve(s.records.size());
    while (table.size() < s.records.size()) {
        const size_t before = table.size();
        for (size_t i = 0; i < s.records.size(); ++i) {
            if (done[i]) continue;
            const ComRecord& r = s.records[i];
            bool ready = true;
            for (uint32_t k = 0; ready && k < r.n; ++k) ready = s.bad[r.neighbours[k]] == 0;
            if (!ready) continue;
            table.push_back(r);
            // From here on records later in this same sweep may use the pixel.
            s.bad[r.pixel] = 0;
            done[i] = 1;
        }
        // A sweep that places nothing would repeat forever. Rounds() lets a record use only good
        // pixels or ones handled earlier, so its own handling order is always a possible one.
        if (table.size() == before) return THALOX_ERR_STATE;
    }
    return THALOX_OK;
}

}  // namespace

// Marks the points, scores them in Rounds() and sorts the result in Order(). *out is set only when
// at least one record is returned; for 0 or an error it keeps its old value.
int Com_BuildTable(const ComPointStruct* points, int64_t count, int w, int h, ComRecord** out) {
    if (!out || w <= 0 || h <= 0 || w > 65535 || h > 65535 || count < 0 || (count > 0 && !points))
        return THALOX_ERR_ARGUMENT;
    if (count == 0) return 0;
    try {
        TableWork s;
        s.w = w;
        s.h = h;
        s.pw = size_t(w) + 2;
        s.bad.assign(size_t(w) * h, 0);
        s.cell.assign(s.pw * (size_t(h) + 2), 0);
        for (size_t x = 0; x < s.pw; ++x) s.cell[x] = s.cell[size_t(h + 1) * s.pw + x] = 1;
        for (int y = 0; y < h + 2; ++y) s.cell[size_t(y) * s.pw] = s.cell[size_t(y) * s.pw + w + 1] = 1;
        // Marking a map drops duplicates, and the list may come in any order; pending is then
        // filled from the map in row order.
        for (int64_t i = 0; i < count; ++i) {
            const ComPointStruct p = points[i];
            if (p.x >= w || p.y >= h) continue;
            s.bad[size_t(p.y) * w + p.x] = 1;
            s.cell[s.Padded(p.x, p.y)] = 1;
        }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (s.bad[size_t(y) * w + x]) s.pending.push_back(s.Padded(x, y));
        if (s.pending.empty()) return 0;
        int rc = Rounds(s);
        std::vector<ComRecord> table;
        if (rc == THALOX_OK) rc = Order(s, table);
        if (rc != THALOX_OK) return rc;
        ComRecord* copy = static_cast<ComRecord*>(Sdk_Calloc(table.size() * sizeof(ComRecord)));
        if (!copy) return THALOX_ERR_NO_MEMORY;
        std::memcpy(copy, table.data(), table.size() * sizeof(ComRecord));
        *out = copy;
        return int(table.size());
    } catch (const std::bad_alloc&) {
        return THALOX_ERR_NO_MEMORY;
    }
}

// Returns 0 both for a list without bad pixels and for any failure, and leaves *out alone in
// either case.
int Com_ProcessX(const BadFileStruct* list, ComRecord** out) {
    if (!list || !out) return 0;
    ComRecord* table = nullptr;
    const int n = Com_BuildTable(list->points, list->count, list->width, list->height, &table);
    // Errors are negative, so this covers them together with the empty table.
    if (n <= 0) return 0;
    // The caller frees the copy with free().
    ComRecord* copy = static_cast<ComRecord*>(std::malloc(size_t(n) * sizeof(ComRecord)));
    if (copy) std::memcpy(copy, table, size_t(n) * sizeof(ComRecord));
    Sdk_Free(table);
    if (!copy) return 0;
    *out = copy;
    return n;
}

// Zero records are written as a valid empty table. A null comPath is noticed only after the
// computation, so -3 and -5 take precedence over -7.
int Com_WriteMergedTable(const char* comPath, const ComHeader& header, const ComPointStruct* points,
                         int64_t count) {
    constexpr int kNoMemory = -3, kUncompensated = -5, kNotWritten = -7;
    ComRecord* table = nullptr;
    const int n = Com_BuildTable(points, count, header.width, header.height, &table);
    if (n == THALOX_ERR_NO_MEMORY) return kNoMemory;
    if (n < 0) return kUncompensated;
    // Frees the table on each of the returns below.
    struct TableFree {
        ComRecord* p;
        ~TableFree() { Sdk_Free(p); }
    } tableFree{table};
    // Only a frame whose every pixel is listed leaves one without a good neighbour.
    for (int i = 0; i < n; ++i)
        if (table[i].n == 0) return kUncompensated;
    if (!comPath) return kNotWritten;
    // A table of more than kComMaxRecords records is refused by the writer and so ends as -7 too.
    return Com_WriteComFile(comPath, header, table, n) == THALOX_OK ? THALOX_OK : kNotWritten;
}

// Replaces each listed pixel by the mean of its neighbours, reading values that earlier records
// may just have written. Changing the order of the records would average bad values.
void Com_Apply(const ComRecord* records, int count, int16_t* frame, size_t pixels) {
    if (!records || !frame) return;
    for (int i = 0; i < count; ++i) {
        const ComRecord& r = records[i];
        if (r.n == 0 || r.n > 8 || r.pixel >= pixels) continue;
        int32_t sum = 0;
        bool inside = true;
        // After the first index outside the frame nothing more is read, and the pixel keeps its
        // value.
        for (uint32_t k = 0; k < r.n; ++k) {
            inside = inside && r.neighbours[k] < pixels;
            if (inside) sum += frame[r.neighbours[k]];
        }
        // The cast keeps the division signed for negative sums. The result is cut towards zero:
        // neighbours -3 and -4 give -7 / 2 = -3.
        if (inside) frame[r.pixel] = int16_t(sum / int32_t(r.n));
    }
}
