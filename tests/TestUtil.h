// Small helpers shared by the test folders.
#pragma once

#include <cstdlib>
#include <string>

#include <ftw.h>
#include <unistd.h>

namespace testutil {

// A fresh folder under /tmp, removed with its content when the object goes.
class TempDir {
public:
    TempDir() {
        char templ[] = "/tmp/thalox-test-XXXXXX";
        const char* made = mkdtemp(templ);
        path_ = made ? made : "";
    }
    ~TempDir() {
        if (!path_.empty()) {
            nftw(path_.c_str(), [](const char* p, const struct stat*, int, FTW*) { return remove(p); }, 16,
                 FTW_DEPTH | FTW_PHYS);
        }
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

}  // namespace testutil
