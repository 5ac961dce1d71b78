/*
 * Measures open files, reads whole files into memory from the SDK's allocator, and reports whether
 * written data reached the file. A read hands its block to FileBytes only after it has fully
 * succeeded.
 */
#include "Common/FileRead.h"

#include <sys/stat.h>

#include "Common/Alloc.h"
#include "ThaloxSDK.h"
#include "shared/SysFile.h"

int64_t File_Length(FILE* f) {
    struct stat st;
    if (!f || fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return int64_t(st.st_size);
}

FileBytes::~FileBytes() { Sdk_Free(data); }

int File_ReadAll(const char* path, size_t maxSize, FileBytes* out) {
    // Frees any earlier contents first, so every failure below leaves out empty.
    Sdk_Free(out->Release());
    FileCloser file{path ? Sys_OpenFile(path, "rb") : nullptr};
    if (!file.f) return THALOX_ERR_OPEN_FILE;
    long length = -1;
    if (std::fseek(file.f, 0, SEEK_END) == 0) length = std::ftell(file.f);
    if (length <= 0 || std::fseek(file.f, 0, SEEK_SET) != 0) return THALOX_ERR_SHORT_READ;
    if (uint64_t(length) > maxSize) return THALOX_ERR_NO_MEMORY;
    uint8_t* data = static_cast<uint8_t*>(Sdk_Calloc(size_t(length)));
    if (!data) return THALOX_ERR_NO_MEMORY;
    if (std::fread(data, size_t(length), 1, file.f) != 1) {
        Sdk_Free(data);
        return THALOX_ERR_SHORT_READ;
    }
    out->data = data;
    out->size = size_t(length);
    return THALOX_OK;
}

bool File_Write(FILE* f, const void* data, size_t n) { return n == 0 || std::fwrite(data, 1, n, f) == n; }

int File_CloseWritten(FILE* f, bool ok) {
    // Closes even when ok is false. fclose flushes buffered data, so a write error may first show
    // here.
    const bool closed = std::fclose(f) == 0;
    return ok && closed ? THALOX_OK : THALOX_ERR_SHORT_WRITE;
}
