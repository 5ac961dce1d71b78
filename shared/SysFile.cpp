#include "shared/SysFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Follows a chain of symbolic links to the name it ends at (which need not exist).
// False on a loop or an unreadable link.
bool FollowLinks(std::string* path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (lstat(path->c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        char target[PATH_MAX];
        const ssize_t n = readlink(path->c_str(), target, sizeof target);
        if (n <= 0 || static_cast<size_t>(n) >= sizeof target) return false;
        const std::string link(target, static_cast<size_t>(n));
        const size_t slash = path->rfind('/');
        *path = link[0] == '/' || slash == std::string::npos ? link : path->substr(0, slash + 1) + link;
    }
    return false;
}

// Read without changing it: umask() itself would race with other threads.
mode_t ProcessUmask() {
    mode_t mask = 022;
    if (FILE* f = fopen("/proc/self/status", "r")) {
        char line[128];
        while (fgets(line, sizeof line, f)) {
            unsigned value = 0;
            if (sscanf(line, "Umask: %o", &value) == 1) {
                mask = static_cast<mode_t>(value & 0777);
                break;
            }
        }
        fclose(f);
    }
    return mask;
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
    FILE* f = fopen(name, mode);
    // Linux opens a folder for reading; the files of this system never are folders.
    struct stat st {};
    if (f != nullptr && (fstat(fileno(f), &st) != 0 || S_ISDIR(st.st_mode))) {
        fclose(f);
        errno = EISDIR;
        return nullptr;
    }
    return f;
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
    if (size < 0) return THALOX_ERR_ARGUMENT;
    FILE* f = Sys_OpenFile(name, "wb");
    if (!f) return THALOX_ERR_OPEN_FILE;
    bool ok = size <= 0 || fwrite(data, static_cast<size_t>(size), 1, f) == 1;
    // Data may sit in the stream's buffer until here: a failed flush or close is a failed write.
    ok = (fflush(f) == 0) && ok;
    ok = (fclose(f) == 0) && ok;
    return ok ? 1 : THALOX_ERR_SHORT_WRITE;
}

int Sys_ReplaceBegin(const char* name, Sys_Replacement* r, bool followLinks) {
    if (r == nullptr) return THALOX_ERR_OPEN_FILE;
    *r = Sys_Replacement();
    if (name == nullptr || *name == '\0' || !IsUtf8(name)) return THALOX_ERR_OPEN_FILE;
    std::string target = name;
    struct stat st {};
    // Without following, a link is replaced by the new file like a missing name.
    const bool link = !followLinks && lstat(name, &st) == 0 && S_ISLNK(st.st_mode);
    if (followLinks && !FollowLinks(&target)) return THALOX_ERR_OPEN_FILE;

    const bool exists = !link && stat(target.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) return THALOX_ERR_OPEN_FILE;
    if (exists && !S_ISREG(st.st_mode)) {
        // A device or FIFO has no content to lose and cannot be renamed over: written in place.
        r->file = fopen(target.c_str(), "wb");
        if (r->file == nullptr) return THALOX_ERR_OPEN_FILE;
        r->target = target;
        return THALOX_OK;
    }
    if (exists) {
        // Refused exactly when a plain open for writing would be; this open changes nothing.
        const int probe = open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (probe < 0) return THALOX_ERR_OPEN_FILE;
        close(probe);
    }
    const size_t slash = target.rfind('/');
    // Short, so that it fits wherever the target's own name does. Where no temporary
    // file can be made (a folder the process cannot write, no free inode) the write
    // is refused: writing in place would cut the old file.
    std::string temp = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + ".thx-XXXXXX";
    const int fd = mkostemp(&temp[0], O_CLOEXEC);
    if (fd < 0) return THALOX_ERR_OPEN_FILE;
    // mkstemp makes the file private: give it the old file's mode, or what a plain create would,
    // and the old file's owner and group where the process may set them (the group alone, else).
    if (exists && fchown(fd, st.st_uid, st.st_gid) != 0) (void)!fchown(fd, static_cast<uid_t>(-1), st.st_gid);
    fchmod(fd, exists ? (st.st_mode & 07777) : (0666 & ~ProcessUmask()));
    r->file = fdopen(fd, "wb");
    if (r->file == nullptr) {
        close(fd);
        unlink(temp.c_str());
        *r = Sys_Replacement();
        return THALOX_ERR_OPEN_FILE;
    }
    r->temp = temp;
    r->target = target;
    return THALOX_OK;
}

int Sys_ReplaceEnd(Sys_Replacement* r, bool keep) {
    if (r == nullptr || r->file == nullptr) return THALOX_ERR_OPEN_FILE;
    // On disk before it takes the old file's place, so a crash leaves the old or the new file.
    bool written = fflush(r->file) == 0;
    if (keep && written && !r->temp.empty()) written = fsync(fileno(r->file)) == 0;
    written = fclose(r->file) == 0 && written;
    r->file = nullptr;
    int code = THALOX_OK;
    if (keep && !written) code = THALOX_ERR_SHORT_WRITE;
    if (keep && written && !r->temp.empty() && rename(r->temp.c_str(), r->target.c_str()) != 0)
        code = THALOX_ERR_OPEN_FILE;
    if (!r->temp.empty() && (!keep || code != THALOX_OK)) unlink(r->temp.c_str());
    *r = Sys_Replacement();
    return code;
}

int Sys_ReplaceFile(const char* name, const void* data, int size) {
    if (size < 0) return THALOX_ERR_ARGUMENT;
    Sys_Replacement r;
    if (Sys_ReplaceBegin(name, &r) != THALOX_OK) return THALOX_ERR_OPEN_FILE;
    const bool ok = size == 0 || fwrite(data, static_cast<size_t>(size), 1, r.file) == 1;
    const int rc = Sys_ReplaceEnd(&r, ok);
    if (!ok) return THALOX_ERR_SHORT_WRITE;
    return rc == THALOX_OK ? 1 : rc;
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

std::string Sys_SafeNamePart(const char* text, size_t limit) {
    const size_t length = strnlen(text, limit);
    std::string out;
    for (size_t i = 0; i < length; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '.' && i + 1 < length && text[i + 1] == '.') {
            out += '_';
            ++i;
        } else if (c == '/' || c == '\\' || c == ':' || c < 0x20 || c == 0x7f) {
            out += '_';
        } else {
            out += static_cast<char>(c);
        }
    }
    if (out.empty()) out = "_";
    return out;
}
