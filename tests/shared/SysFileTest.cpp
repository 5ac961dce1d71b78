/*
 * Runs the file helpers against real files, mostly in temporary folders, and checks both the
 * returned code and what is left on disk. Readers answer THALOX_OK and writers answer 1 on
 * success, while failures give the SDK's error codes. The plain and the replacing writer go
 * through shared tables, since their results must agree. Replacement is then tested further: a
 * refusal must keep the old file, and a success must keep its owner, group and mode. The remaining
 * tests cover name conversion, the program's folder, file time and name cleaning.
 */
#include "shared/SysFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ThaloxSDK.h"
#include "TestUtil.h"

namespace {

void WriteBytes(const std::string& path, size_t count) {
    std::ofstream out(path, std::ios::binary);
    // Each byte depends on its index, and the pattern repeats only after 256 bytes, so shifted or
    // lost data shows. Tests that read the file back repeat this formula, so both places must
    // change together.
    for (size_t i = 0; i < count; ++i) out.put(static_cast<char>(i * 7 + 3));
}

TEST(SysFile, NonAsciiNamesRoundTrip) {
    testutil::TempDir dir;
    std::string folder = dir.file("温度数据");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    std::string name = folder + "/帧 ü.bin";
    const char data[] = "thermal";
    EXPECT_EQ(Sys_WriteFile(name.c_str(), data, 7), 1);
    char back[7] = {};
    EXPECT_EQ(Sys_ReadFile(name.c_str(), back, 7), THALOX_OK);
    EXPECT_EQ(memcmp(back, data, 7), 0);
    FILE* f = Sys_OpenFile(name.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    fclose(f);
}

// A file shorter than the request fails with THALOX_ERR_SHORT_READ. A longer one succeeds: of the
// 150 bytes, the first 100 fill the buffer.
TEST(SysFile, ReadFileNeedsExactlyTheSize) {
    testutil::TempDir dir;
    WriteBytes(dir.file("short"), 99);
    WriteBytes(dir.file("long"), 150);
    std::vector<char> buffer(100, 'x');
    EXPECT_EQ(Sys_ReadFile(dir.file("short").c_str(), buffer.data(), 100), THALOX_ERR_SHORT_READ);
    EXPECT_EQ(Sys_ReadFile(dir.file("long").c_str(), buffer.data(), 100), THALOX_OK);
    for (size_t i = 0; i < 100; ++i) ASSERT_EQ(buffer[i], static_cast<char>(i * 7 + 3));
    EXPECT_EQ(Sys_ReadFile(dir.file("missing").c_str(), buffer.data(), 100), THALOX_ERR_OPEN_FILE);
}

TEST(SysFile, ReadFileAllResults) {
    testutil::TempDir dir;
    WriteBytes(dir.file("empty"), 0);
    WriteBytes(dir.file("data"), 5000);

    // The address 0x1 is a marker that is never dereferenced. It is neither null nor a likely
    // allocation, so any write to the output shows.
    void* data = reinterpret_cast<void*>(0x1);
    int size = 77;
    EXPECT_EQ(Sys_ReadFileAll(dir.file("missing").c_str(), &data, &size), THALOX_ERR_OPEN_FILE);
    EXPECT_EQ(data, reinterpret_cast<void*>(0x1)) << "outputs untouched when the open fails";
    EXPECT_EQ(size, 77);

    // Unlike a failed open, an empty file does reset the outputs, to null and 0, so no marker
    // value is left for a caller to free.
    EXPECT_EQ(Sys_ReadFileAll(dir.file("empty").c_str(), &data, &size), THALOX_ERR_SHORT_READ);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0);

    ASSERT_EQ(Sys_ReadFileAll(dir.file("data").c_str(), &data, &size), THALOX_OK);
    ASSERT_EQ(size, 5000);
    const char* bytes = static_cast<const char*>(data);
    for (int i = 0; i < size; ++i) ASSERT_EQ(bytes[i], static_cast<char>(i * 7 + 3));
    // On success the caller owns the block and releases it with free().
    free(data);
}

// The plain writer and the one that replaces a file whole answer alike.
using Writer = int (*)(const char*, const void*, int);
const std::pair<const char*, Writer> kWriters[] = {{"Sys_WriteFile", Sys_WriteFile}, {"Sys_ReplaceFile", Sys_ReplaceFile}};

TEST(SysFile, WriteFileResults) {
    for (const auto& [name, write] : kWriters) {
        SCOPED_TRACE(name);
        // A new folder for each writer keeps the file listing at the end of the loop free of the
        // other writer's output.
        testutil::TempDir dir;
        std::vector<char> data(70000, 'q');
        EXPECT_EQ(write(dir.file("out").c_str(), data.data(), static_cast<int>(data.size())), 1);
        EXPECT_EQ(write(dir.file("no/such/folder/out").c_str(), data.data(), 10), THALOX_ERR_OPEN_FILE);
        // A full device accepts the open and fails the write: never reported as success.
        EXPECT_EQ(write("/dev/full", data.data(), 10), THALOX_ERR_SHORT_WRITE);
        // Two sizes are tried because a buffered writer may meet the error at different times: ten
        // bytes perhaps only at the flush or close, 70000 already while writing.
        EXPECT_EQ(write("/dev/full", data.data(), static_cast<int>(data.size())), THALOX_ERR_SHORT_WRITE);
        // Rewriting leaves only the new content, with the file's mode.
        ASSERT_EQ(chmod(dir.file("out").c_str(), 0640), 0);
        // Two bytes replace 70000, so a file that was overwritten without being cut would show in
        // st_size.
        EXPECT_EQ(write(dir.file("out").c_str(), "ab", 2), 1);
        struct stat st;
        ASSERT_EQ(stat(dir.file("out").c_str(), &st), 0);
        EXPECT_EQ(st.st_size, 2);
        // The mask drops the file-type bits that stat also puts in st_mode.
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_EQ(testutil::FilesIn(dir.path()), std::vector<std::string>{"out"});
    }
}

TEST(SysFile, FolderCannotBeOpenedAndOutputsStayUntouched) {
    testutil::TempDir dir;
    void* data = reinterpret_cast<void*>(0x1);
    int size = 77;
    char buffer[8] = "keep";
    EXPECT_EQ(Sys_ReadFileAll(dir.path().c_str(), &data, &size), THALOX_ERR_OPEN_FILE);
    EXPECT_EQ(data, reinterpret_cast<void*>(0x1));
    EXPECT_EQ(size, 77);
    EXPECT_EQ(Sys_ReadFile(dir.path().c_str(), buffer, 4), THALOX_ERR_OPEN_FILE);
    EXPECT_STREQ(buffer, "keep");
    EXPECT_EQ(Sys_OpenFile(dir.path().c_str(), "rb"), nullptr);
    EXPECT_EQ(Sys_WriteFile(dir.path().c_str(), "x", 1), THALOX_ERR_OPEN_FILE);
    EXPECT_EQ(Sys_ReplaceFile(dir.path().c_str(), "x", 1), THALOX_ERR_OPEN_FILE);
}

TEST(SysFile, NegativeSizeIsRefusedBeforeOpening) {
    testutil::TempDir dir;
    dir.Write("kept", "old content");
    // INT32_MIN is included because negating it overflows, and a negative int turned into size_t
    // becomes a huge length.
    for (int size : {-1, -100, INT32_MIN}) {
        for (const auto& [name, write] : kWriters) {
            EXPECT_EQ(write(dir.file("kept").c_str(), "new", size), THALOX_ERR_ARGUMENT) << name << " " << size;
            EXPECT_EQ(write(dir.file("new").c_str(), "new", size), THALOX_ERR_ARGUMENT) << name << " " << size;
        }
    }
    // Six refused calls have targeted this file by now, three sizes through two writers; opening
    // it for writing in any of them could have emptied it.
    std::ifstream in(dir.file("kept"), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "old content");
    EXPECT_EQ(testutil::FilesIn(dir.path()), std::vector<std::string>{"kept"});
}

// A file that cannot be opened gives an empty string, the same as an empty file, so callers
// compare with content that is not empty.
std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Where no temporary file can be made beside the target, or the new content cannot be
// written, the replacement is refused and the old file stays byte for byte, with no
// temporary file left. Each case runs in a child: it drops its privileges, mounts in
// a mount namespace of its own or limits its file size (tests run as root, for whom
// folder permissions do not count).
TEST(SysFile, ReplaceRefusedKeepsTheOldFile) {
    constexpr char kSkip[] = "SKIP: ";
    struct Case {
        const char* name;
        int rc;
        // Takes the room away inside the child: "" or a reason ("SKIP: ..." when it cannot).
        std::string (*tighten)(const std::string& folder);
    };
    const Case cases[] = {
        {"a folder the process cannot write", THALOX_ERR_OPEN_FILE,
         [](const std::string&) -> std::string {
             if (geteuid() != 0) return "SKIP: changing to another user needs root";
             // The group has to go first: once the user id is no longer root's, the process may
             // not change its group.
             if (setgid(65534) != 0 || setuid(65534) != 0) return std::string("SKIP: setuid: ") + strerror(errno);
             return "";
         }},
        {"no free inode", THALOX_ERR_OPEN_FILE,
         [](const std::string& folder) -> std::string {
             // Files made before the mount stay reachable through a descriptor of the folder below it.
             if (unshare(CLONE_NEWNS) != 0) return std::string("SKIP: no mount namespace: ") + strerror(errno);
             // Mounts are made private before the tmpfs is added, otherwise the new mount could
             // spread to the namespace the tests run in.
             if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                 mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=1m,nr_inodes=8") != 0) {
                 return std::string("SKIP: no tmpfs: ") + strerror(errno);
             }
             // The tmpfs hides the target made earlier, so it is made again from the copy one
             // level up, which ".." still reaches from the mount's root.
             const std::string old = ReadWhole(folder + "/../keep");
             std::ofstream(folder + "/target", std::ios::binary) << old;
             // With eight inodes in all, the later creations fail silently, and that is the aim.
             // The target was made first and has its inode; a temporary file finds none.
             for (int i = 0; i < 64; ++i) std::ofstream(folder + "/f" + std::to_string(i)) << "x";
             return "";
         }},
        {"a file-size limit", THALOX_ERR_SHORT_WRITE,
         [](const std::string&) -> std::string {
             // The default action of SIGXFSZ ends the process. Ignored, it lets the write past the
             // limit return an error instead.
             signal(SIGXFSZ, SIG_IGN);
             rlimit limit{};
             getrlimit(RLIMIT_FSIZE, &limit);
             // 1000 bytes lie below the 10000 to be written, so the temporary file can be opened
             // but not completed.
             limit.rlim_cur = 1000;
             return setrlimit(RLIMIT_FSIZE, &limit) == 0 ? "" : std::string("SKIP: no size limit");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testutil::TempDir dir;
        // Others need to pass through this folder once the child has dropped root.
        ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
        const std::string folder = dir.file("out");
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        std::string old(34996, '\0');
        for (size_t i = 0; i < old.size(); ++i) old[i] = static_cast<char>(i * 13 + 5);
        dir.Write("keep", old);
        dir.Write("out/target", old);
        // The target itself is writable for everyone, so in the first case the refusal comes from
        // the folder, where no new file can be made.
        ASSERT_EQ(chmod(dir.file("out/target").c_str(), 0666), 0);
        // Problems are returned as text because a gtest failure recorded in a child process does
        // not reach the parent.
        const std::string report = testutil::RunInChild([&]() -> std::string {
            const std::string why = c.tighten(folder);
            if (!why.empty()) return why;
            // Listed after tightening, since the tmpfs case changes what the folder holds.
            const std::vector<std::string> before = testutil::FilesIn(folder);
            const std::string data(10000, 'n');
            std::string failures;
            const int rc = Sys_ReplaceFile((folder + "/target").c_str(), data.data(), static_cast<int>(data.size()));
            if (rc != c.rc) failures += "result " + std::to_string(rc) + ", want " + std::to_string(c.rc) + "\n";
            if (ReadWhole(folder + "/target") != old) failures += "the old file changed\n";
            if (testutil::FilesIn(folder) != before) failures += "a file was left behind\n";
            return failures;
        });
        if (report.rfind(kSkip, 0) == 0) {
            // Printed by hand so that the other cases still run; GTEST_SKIP would leave the whole
            // test.
            std::cout << "[  SKIPPED ] " << c.name << ": " << report.substr(sizeof kSkip - 1) << "\n";
            continue;
        }
        EXPECT_EQ(report, "");
    }
}

// The new file keeps the old one's owner, group and mode, and no temporary file is left.
TEST(SysFile, ReplaceKeepsOwnerAndGroup) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root (CI runs as root)";
    testutil::TempDir dir;
    const std::string target = dir.file("settings");
    dir.Write("settings", "old content");
    // Ids other than root's are needed: a replacement file made by root and left as it is would
    // belong to user 0.
    ASSERT_EQ(chown(target.c_str(), 1234, 2345), 0);
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    EXPECT_EQ(Sys_ReplaceFile(target.c_str(), "new", 3), 1);
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 1234u);
    EXPECT_EQ(st.st_gid, 2345u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadWhole(target), "new");
    EXPECT_EQ(testutil::FilesIn(dir.path()), std::vector<std::string>{"settings"});
}

TEST(SysFile, Utf8ToWide) {
    // One character of each UTF-8 length. The last is U+1F600, which needs a surrogate pair: less
    // 0x10000 it is 0xF600, whose upper ten bits 0x3D give 0xD83D and lower ten bits 0x200 give
    // 0xDE00.
    char16_t* w = Sys_Utf8ToWide("a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80");
    ASSERT_NE(w, nullptr);
    const char16_t expected[] = {u'a', 0x00E9, 0x4E2D, 0xD83D, 0xDE00, 0};
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(w[i], expected[i]) << i;
    free(w);

    // In turn: a byte UTF-8 never uses, an overlong form of '/', a sequence cut short, an encoded
    // surrogate, and a continuation byte with no lead.
    const char* invalid[] = {"\xFF", "\xC0\xAF", "\xE4\xB8", "\xED\xA0\x80", "ok\x80"};
    for (const char* text : invalid) {
        EXPECT_EQ(Sys_Utf8ToWide(text), nullptr);
        EXPECT_EQ(Sys_OpenFile(text, "rb"), nullptr);
    }
}

// The result is the index of the last separator of either kind, which is also the new length:
// "C:\\apps" has 7 characters. With no separator, or one at index 0, the result is 0 and the text
// stays whole. An empty path gives -1.
TEST(SysFile, CutExeDirTable) {
    struct Case {
        const char* path;
        int length;  // -1: strlen
        int result;
        const char* folder;
    } cases[] = {
        {"C:\\apps\\tool.exe", -1, 7, "C:\\apps"},
        {"C:\\apps/bin/tool.exe", -1, 11, "C:\\apps/bin"},
        {"/usr/local/bin/tool", -1, 14, "/usr/local/bin"},
        {"tool", -1, 0, "tool"},
        {"/tool", -1, 0, "/tool"},
        {"a", -1, 0, "a"},
        {"", 0, -1, ""},
    };
    for (const Case& c : cases) {
        char buffer[64];
        snprintf(buffer, sizeof buffer, "%s", c.path);
        int length = c.length < 0 ? static_cast<int>(strlen(c.path)) : c.length;
        EXPECT_EQ(Sys_CutExeDir(buffer, length), c.result) << c.path;
        EXPECT_STREQ(buffer, c.folder) << c.path;
    }
}

TEST(SysFile, ExeDirIsTheTestBinarysFolder) {
    char buffer[1024];
    int n = Sys_ExeDir(buffer, sizeof buffer);
    ASSERT_GT(n, 0);
    EXPECT_EQ(static_cast<int>(strlen(buffer)), n);
    char self[1024];
    // readlink adds no terminator, so one byte is kept back for it.
    ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(len, 0);
    self[len] = '\0';
    EXPECT_EQ(std::string(self).substr(0, static_cast<size_t>(n)), buffer);
    // The folder comes without a trailing slash, so the slash is the next character of the full
    // path.
    EXPECT_EQ(self[n], '/');
    // A buffer too small for the path fails rather than cutting it.
    char tiny[4];
    EXPECT_LT(Sys_ExeDir(tiny, sizeof tiny), 0);
}

TEST(SysFile, NowFileTimeUses1601Epoch) {
    uint64_t ft = Sys_NowFileTime();
    // File time counts steps of 100 ns, ten million a second, and 11644473600 seconds lie between
    // the starts of 1601 and 1970.
    uint64_t unixSeconds = ft / 10000000ULL - 11644473600ULL;
    int64_t diff = static_cast<int64_t>(unixSeconds) - static_cast<int64_t>(time(nullptr));
    EXPECT_LE(std::abs(diff), 2);
}

}  // namespace

// Separators, colons and control characters each become '_', and so does a pair of dots: "../../"
// gives four underscores. A single dot and bytes above 0x7f stay. An empty name becomes "_", so
// the result can always serve as part of a file name.
TEST(SysFile, SafeNamePartTable) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"cam1", "cam1"},
        {"", "_"},
        {"../../etc/x", "____etc_x"},
        {"..", "_"},
        {"a.b", "a.b"},
        {"c:\\x", "c__x"},
        {"tab\there\n", "tab_here_"},
        {"\x7f", "_"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
    };
    for (const Case& c : cases) EXPECT_EQ(Sys_SafeNamePart(c.in, 72), c.out) << c.in;
    // An unterminated field stops at its size.
    char full[72];
    memset(full, 'a', sizeof full);
    EXPECT_EQ(Sys_SafeNamePart(full, sizeof full), std::string(72, 'a'));
}
