#include "shared/SysFile.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "ThaloxSDK.h"
#include "platform/Clock.h"
#include "platform/Process.h"

namespace {

// Decodes one UTF-8 sequence; returns its length, or 0 when it is malformed.
int DecodeUtf8(const unsigned char* s, uint32_t* cp) {
    unsigned char c = s[0];
    int len;
    uint32_t v;
    if (c < 0x80) { *cp = c; return 1; }
    if ((c & 0xE0) == 0xC0) { len = 2; v = c & 0x1F; }
    else if ((c & 0xF0) == 0xE0) { len = 3; v = c & 0x0F; }
    else if ((c & 0xF8) == 0xF0) { len = 4; v = c & 0x07; }
    else return 0;
    for (int i = 1; i < len; ++i) {
        if ((s[i] & 0xC0) != 0x80) return 0;
        v = (v << 6) | (s[i] & 0x3F);
    }
    static const uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (v < kMin[len] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
    *cp = v;
    return len;
}

bool IsUtf8(const char* text) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    while (*s) {
        uint32_t cp;
        int n = DecodeUtf8(s, &cp);
        if (n == 0) return false;
        s += n;
    }
    return true;
}

}  // namespace

char16_t* Sys_Utf8ToWide(const char* text) {
    if (!text || !IsUtf8(text)) return nullptr;
    size_t units = 1;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    for (const unsigned char* p = s; *p;) {
        uint32_t cp;
        p += DecodeUtf8(p, &cp);
        units += cp >= 0x10000 ? 2 : 1;
    }
    char16_t* out = static_cast<char16_t*>(malloc(units * sizeof(char16_t)));
    if (!out) return nullptr;
    size_t i = 0;
    for (const unsigned char* p = s; *p;) {
        uint32_t cp;
        p += DecodeUtf8(p, &cp);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out[i++] = static_cast<char16_t>(0xD800 + (cp >> 10));
            out[i++] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out[i++] = static_cast<char16_t>(cp);
        }
    }
    out[i] = 0;
    return out;
}

// Linux names are bytes and UTF-8 is the code page: the name is opened as it
// stands once it is known to be valid UTF-8.
FILE* Sys_OpenFile(const char* name, const char* mode) {
    if (!name || !mode || !IsUtf8(name) || !IsUtf8(mode)) return nullptr;
    return fopen(name, mode);
}

int Sys_ReadFile(const char* name, void* buffer, int size) {
    FILE* f = Sys_OpenFile(name, "rb");
    if (!f) return THALOX_ERR_OPEN_FILE;
    size_t items = size > 0 ? fread(buffer, static_cast<size_t>(size), 1, f) : 0;
    fclose(f);
    return items == 1 ? THALOX_OK : THALOX_ERR_SHORT_READ;
}

int Sys_ReadFileAll(const char* name, void** data, int* size) {
    FILE* f = Sys_OpenFile(name, "rb");
    if (!f) return THALOX_ERR_OPEN_FILE;
    *data = nullptr;
    *size = 0;
    long length = -1;
    if (fseek(f, 0, SEEK_END) == 0) length = ftell(f);
    if (length <= 0 || fseek(f, 0, SEEK_SET) != 0) {
        fclose(f);
        return THALOX_ERR_SHORT_READ;
    }
    if (length > INT_MAX) {
        fclose(f);
        return THALOX_ERR_NO_MEMORY;
    }
    *size = static_cast<int>(length);
    void* buffer = malloc(static_cast<size_t>(length));
    if (!buffer) {
        fclose(f);
        return THALOX_ERR_NO_MEMORY;
    }
    size_t items = fread(buffer, static_cast<size_t>(length), 1, f);
    fclose(f);
    if (items != 1) {
        free(buffer);
        return THALOX_ERR_SHORT_READ;
    }
    *data = buffer;
    return THALOX_OK;
}

int Sys_WriteFile(const char* name, const void* data, int size) {
    FILE* f = Sys_OpenFile(name, "wb");
    if (!f) return THALOX_ERR_OPEN_FILE;
    bool ok = size <= 0 || fwrite(data, static_cast<size_t>(size), 1, f) == 1;
    // Data may sit in the stream's buffer until here: a failed flush or close is a failed write.
    ok = (fflush(f) == 0) && ok;
    ok = (fclose(f) == 0) && ok;
    return ok ? 1 : THALOX_ERR_SHORT_WRITE;
}

uint64_t Sys_NowFileTime() { return plat::FileTimeNow(); }

int Sys_CutExeDir(char* path, int length) {
    if (length < 2) return length - 1;
    for (int i = length - 1; i > 0; --i) {
        if (path[i] == '\\' || path[i] == '/') {
            path[i] = '\0';
            return i;
        }
    }
    return 0;
}

int Sys_ExeDir(char* buffer, int capacity) {
    int length = plat::ExecutablePath(buffer, capacity);
    if (length < 0) length = 0;
    return Sys_CutExeDir(buffer, length);
}
