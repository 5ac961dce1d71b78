// The file readers' small helpers: a closer, the length of an open file, a
// whole-file read with a size check, and typed reads of the little-endian
// records declared beside each format; for writers, a write and a checked close.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "file records are read in host byte order");

// Closes its file when it goes out of scope.
struct FileCloser {
    FILE* f = nullptr;
    explicit FileCloser(FILE* file = nullptr) : f(file) {}
    ~FileCloser() { Close(); }
    FileCloser(const FileCloser&) = delete;
    FileCloser& operator=(const FileCloser&) = delete;
    void Close() {
        if (f) std::fclose(f);
        f = nullptr;
    }
};

// Writes n bytes; true when all were written (and for n == 0).
bool File_Write(FILE* f, const void* data, size_t n);
// Closes f; THALOX_OK when ok (everything was written) and the close succeeded,
// else THALOX_ERR_SHORT_WRITE.
int File_CloseWritten(FILE* f, bool ok);

// Length of an open regular file; -1 for anything else or when it cannot be told.
int64_t File_Length(FILE* f);

// A value or record of type T at byte `at` of bytes (no alignment needed).
template <typename T>
T File_Get(const void* bytes, size_t at = 0) {
    T v;
    std::memcpy(&v, static_cast<const uint8_t*>(bytes) + at, sizeof v);
    return v;
}

// Reads the next sizeof(T) bytes of f into *out; false when the file is shorter.
template <typename T>
bool File_ReadRecord(FILE* f, T* out) {
    return std::fread(out, 1, sizeof *out, f) == sizeof *out;
}

// A whole file in memory from the SDK's allocation seam; freed at scope end
// unless Release() handed it on (free it with Sdk_Free).
struct FileBytes {
    uint8_t* data = nullptr;
    size_t size = 0;
    FileBytes() = default;
    ~FileBytes();
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;
    uint8_t* Release() {
        uint8_t* d = data;
        data = nullptr;
        size = 0;
        return d;
    }
};

// Reads the whole file at path (a UTF-8 name). THALOX_OK; THALOX_ERR_OPEN_FILE;
// THALOX_ERR_SHORT_READ for an empty file or a failed read; THALOX_ERR_NO_MEMORY
// for a file longer than maxSize or when memory is short.
int File_ReadAll(const char* path, size_t maxSize, FileBytes* out);
