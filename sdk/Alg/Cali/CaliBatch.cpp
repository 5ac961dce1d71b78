// Batch calibration: every raw single-frame recording of a folder that belongs
// to the calibration's camera and size, calibrated into another folder.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "Alg/Cali/Cali.h"
#include "shared/SysFile.h"

namespace {

constexpr size_t kMaxPathLength = 255;
constexpr int kCaliNotLoaded = THALOX_ERR_OPEN_FILE;
constexpr uint8_t kTypeRaw = 1;
constexpr uint8_t kTypeTemp = 2;

// Positions in a one-frame stream file of `pixels`.
struct FrameFile {
    explicit FrameFile(int64_t pixels)
        : infoAt(size_t(pixels) * 4 + 1088), headAt(infoAt + 128), samplesAt(headAt + 128), length(samplesAt + 2 * size_t(pixels)) {}
    size_t infoAt, headAt, samplesAt, length;
};

bool SameFolder(const char* a, const char* b) {
    struct stat sa, sb;
    return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool RegularFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Reads the first n bytes of path; false when it cannot be opened or is shorter.
bool ReadHead(const std::string& path, uint8_t* buffer, size_t n) {
    FILE* f = Sys_OpenFile(path.c_str(), "rb");
    if (!f) return false;
    const bool ok = std::fread(buffer, 1, n, f) == n;
    std::fclose(f);
    return ok;
}

// Writes n bytes as path through a temporary name; true when all of it landed. A
// link at path is replaced, never written through: it may point into the source.
bool WriteWhole(const std::string& path, const uint8_t* data, size_t n) {
    Sys_Replacement r;
    if (Sys_ReplaceBegin(path.c_str(), &r, false) != THALOX_OK) return false;
    const bool ok = std::fwrite(data, 1, n, r.file) == n;
    return Sys_ReplaceEnd(&r, ok) == THALOX_OK && ok;
}

}  // namespace

__attribute__((visibility("default"))) int Cali_vd2temp(const char* caliPath, const char* srcDir, const char* dstDir) {
    if (!caliPath || !srcDir || !dstDir) return THALOX_ERR_ARGUMENT;
    // Writing into the folder being read would replace the inputs.
    if (SameFolder(srcDir, dstDir)) return THALOX_ERR_ARGUMENT;
    FixInfoStruct fix;
    std::memset(&fix, 0, sizeof fix);
    fix.atmosphericTemperature = 20.0f;
    fix.globalEmissivity = 0.97f;
    fix.infraredWindowTrans = 1.0f;
    Cali* cali = Cali_Create(caliPath, nullptr, &fix, kCaliUnknownFpa);
    if (!cali) return kCaliNotLoaded;
    struct CaliFree {
        Cali* c;
        ~CaliFree() { Cali_Free(&c); }
    } caliFree{cali};
    const CaliLayout& lay = cali->lay;
    if (lay.lutCount != 0) return 0;

    const FrameFile at(lay.pixels);
    std::vector<uint8_t> buffer;
    try {
        buffer.resize(at.length);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    DIR* dir = opendir(srcDir);
    if (!dir) return 0;
    int written = 0;
    while (const dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const std::string src = std::string(srcDir) + "/" + name;
        const std::string dst = std::string(dstDir) + "/" + name;
        if (src.size() > kMaxPathLength || dst.size() > kMaxPathLength || !RegularFile(src)) continue;
        if (!ReadHead(src, buffer.data(), buffer.size())) continue;
        FrameHead head;
        std::memcpy(&head, &buffer[at.headAt], sizeof head);
        const char* id = reinterpret_cast<const char*>(&buffer[at.infoAt]);
        if (head.width != lay.width || head.height != lay.height || head.type != kTypeRaw ||
            std::strncmp(id, lay.cameraId, 32) != 0)
            continue;
        Cali_InitEnvWhole(cali, head.fpaTemp, head.shellTemp);
        auto* samples = reinterpret_cast<int16_t*>(&buffer[at.samplesAt]);
        Cali_Execute(cali, samples);
        Cali_Com(cali, samples);
        head.type = kTypeTemp;
        head.scale = uint16_t(lay.scale);
        head.offset = int16_t(lay.offset);
        std::memcpy(&buffer[at.headAt], &head, sizeof head);
        if (WriteWhole(dst, buffer.data(), buffer.size())) ++written;
    }
    closedir(dir);
    return written;
}
