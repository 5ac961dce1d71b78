// Initialisation, configuration file and shutdown of the SDK.
#include <gtest/gtest.h>

#include <dirent.h>

#include <atomic>
#include <thread>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Common/Alloc.h"
#include "Init/InitSteps.h"
#include "Common/SdkState.h"
#include "ThaloxSDK.h"
#include "platform/Net.h"
#include "sdk/SdkSim.h"
#include "shared/Log.h"

namespace {

using testutil::FilesIn;
using testutil::TempDir;

// One row of the file table: what is written to the folder and the settings that must come out.
// Rows whose file is missing or rejected expect the defaults 0, 0, 1, 1, 0 and no log path.
struct ConfigCase {
    const char* name;
    bool write;            // false: no file at all
    std::string content;
    int encoder, decoder, syncTime, interProcess, thread2;
    std::string logPath;   // expected; "$" stands for the folder
};

// Puts the spaces before the last character, the closing brace, so the text stays valid JSON. The
// size must not be below the length of the text, or the unsigned subtraction wraps. The 34
// characters used below get 989 spaces to reach 1023.
std::string Padded(const std::string& json, size_t size) {
    std::string s = json;
    s.insert(s.size() - 1, size - s.size(), ' ');
    return s;
}

std::vector<ConfigCase> Cases() {
    const std::string qsv = "{\"encoder\":\"qsv\",\"decoder\":\"cuda\"}";
    // Most rejected files also name "qsv", so an encoder of 0 instead of 5 shows that valid keys
    // are dropped together with the bad one. 1023 bytes are still read, 1024 are not. Fractions
    // are cut before the range is judged: 2147483647.9 passes as 2147483647, while 2147483648.0 is
    // refused. The lowest int is written as -2147483647 - 1 because 2147483648 does not fit an
    // int.
    return {
        {"missing", false, "", 0, 0, 1, 1, 0, ""},
        {"empty", true, "", 0, 0, 1, 1, 0, ""},
        {"bytes1023", true, Padded(qsv, 1023), 5, 2, 1, 1, 0, ""},
        {"bytes1024", true, Padded(qsv, 1024), 0, 0, 1, 1, 0, ""},
        {"all keys", true,
         "{\"encoder\":\"d3d11va\",\"decoder\":\"qsv\",\"syncTime\":0,\"previewEnableInterProcess\":0,"
         "\"previewEnableThread2\":1}",
         7, 5, 0, 0, 1, ""},
        {"wrong type rejects all", true,
         "{\"log\":\"/tmp/never/sdk\",\"encoder\":\"qsv\",\"syncTime\":\"0\",\"previewEnableThread2\":1}", 0, 0, 1, 1,
         0, ""},
        {"number for a string", true, "{\"encoder\":5,\"previewEnableThread2\":1}", 0, 0, 1, 1, 0, ""},
        {"booleans count", true, "{\"syncTime\":false,\"previewEnableThread2\":true}", 0, 0, 0, 1, 1, ""},
        {"capital CUDA is software", true, "{\"encoder\":\"CUDA\",\"decoder\":\"cuda\"}", 0, 2, 1, 1, 0, ""},
        {"not an object", true, "[1,2,3]", 0, 0, 1, 1, 0, ""},
        {"parse error", true, "{\"encoder\":\"qsv\"", 0, 0, 1, 1, 0, ""},
        {"drive letter absolute", true, "{\"log\":\"D:\\\\logs\\\\sdk.log\"}", 0, 0, 1, 1, 0, "D:\\logs\\sdk.log"},
        {"slash absolute", true, "{\"log\":\"/var/tmp/thalox/sdk\"}", 0, 0, 1, 1, 0, "/var/tmp/thalox/sdk"},
        {"relative", true, "{\"log\":\"logs/sdk\"}", 0, 0, 1, 1, 0, "$/logs/sdk"},
        // Numbers outside int32 are wrong types: the whole file is rejected.
        {"int32 limits", true, "{\"syncTime\":2147483647,\"previewEnableInterProcess\":-2147483648}", 0, 0,
         2147483647, -2147483647 - 1, 0, ""},
        {"fractions truncate", true, "{\"syncTime\":2147483647.9,\"previewEnableThread2\":-2147483648.9}", 0, 0,
         2147483647, 1, -2147483647 - 1, ""},
        {"one past int32", true, "{\"encoder\":\"qsv\",\"syncTime\":2147483648}", 0, 0, 1, 1, 0, ""},
        {"one below int32", true, "{\"encoder\":\"qsv\",\"previewEnableInterProcess\":-2147483649}", 0, 0, 1, 1,
         0, ""},
        {"uint64 max", true, "{\"encoder\":\"qsv\",\"previewEnableThread2\":18446744073709551615}", 0, 0, 1, 1,
         0, ""},
        {"beyond uint64", true, "{\"encoder\":\"qsv\",\"syncTime\":99999999999999999999999}", 0, 0, 1, 1, 0, ""},
        {"float past int32", true, "{\"encoder\":\"qsv\",\"syncTime\":2147483648.0}", 0, 0, 1, 1, 0, ""},
        {"float one below int32", true, "{\"encoder\":\"qsv\",\"syncTime\":-2147483649.0}", 0, 0, 1, 1, 0, ""},
        {"huge float", true, "{\"encoder\":\"qsv\",\"syncTime\":1e308}", 0, 0, 1, 1, 0, ""},
        {"float overflowing double", true, "{\"encoder\":\"qsv\",\"previewEnableThread2\":-1e400}", 0, 0, 1, 1, 0,
         ""},
        {"null for a number", true, "{\"encoder\":\"qsv\",\"syncTime\":null}", 0, 0, 1, 1, 0, ""},
        {"object for a number", true, "{\"encoder\":\"qsv\",\"syncTime\":{\"a\":[1]}}", 0, 0, 1, 1, 0, ""},
        {"not UTF-8", true, "{\"encoder\":\"qsv\",\"log\":\"\xff\xfe\"}", 0, 0, 1, 1, 0, ""},
    };
}

TEST(SdkConfig, FileTable) {
    for (const ConfigCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        if (c.write) folder.Write("ThaloxSDK.json", c.content);
        SdkConfig config;
        // The folder must be set before the read, which looks for the file there, and reset right
        // after it, so that later tests get the real executable folder again.
        Sdk_SetConfigFolderForTests(folder.path().c_str());
        SdkConfig_Read(&config);
        Sdk_SetConfigFolderForTests(nullptr);
        EXPECT_EQ(config.encoderHwType, c.encoder);
        EXPECT_EQ(config.decoderHwType, c.decoder);
        EXPECT_EQ(config.syncTime, c.syncTime);
        EXPECT_EQ(config.previewEnableInterProcess, c.interProcess);
        EXPECT_EQ(config.previewEnableThread2, c.thread2);
        std::string expected = c.logPath;
        // Replaces the "$" by the temporary folder, whose name is known only now: "$/logs/sdk"
        // becomes the folder followed by "/logs/sdk".
        if (!expected.empty() && expected[0] == '$') expected = folder.path() + expected.substr(1);
        EXPECT_EQ(std::string(config.logPath), expected);
        EXPECT_EQ(std::string(config.exeDir), folder.path());
    }
}

TEST(SdkConfig, HardwareNamesMatchExactly) {
    EXPECT_EQ(SdkConfig_HwType("cuda"), 2);
    EXPECT_EQ(SdkConfig_HwType("qsv"), 5);
    EXPECT_EQ(SdkConfig_HwType("d3d11va"), 7);
    EXPECT_EQ(SdkConfig_HwType("CUDA"), 0);
    // A trailing space is enough to miss the match; unknown names give 0, the same as no name.
    EXPECT_EQ(SdkConfig_HwType("qsv "), 0);
    EXPECT_EQ(SdkConfig_HwType(""), 0);
}

TEST(SdkConfig, RealExecutableFolderIsUsedWithoutSeam) {
    SdkConfig config;
    SdkConfig_Read(&config);
    char path[1024];
    ASSERT_GT(readlink("/proc/self/exe", path, sizeof path - 1), 0);
    // readlink writes no terminator, so the string is built from the length it returns.
    std::string exe(path, static_cast<size_t>(readlink("/proc/self/exe", path, sizeof path - 1)));
    // Cuts at the last slash, so the expected folder has no slash at its end.
    EXPECT_EQ(std::string(config.exeDir), exe.substr(0, exe.rfind('/')));
}

// A file that cannot be opened gives an empty string, so the text searches in the tests then fail.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class SdkLifeCycle : public ::testing::Test {
protected:
    // Runs even after a failed ASSERT, so a test that stops halfway leaves neither a running SDK
    // nor an injected failure nor a changed folder to the next one. The temporary folder is a
    // member and is removed only after this.
    void TearDown() override {
        Thalox_FreeSDK();
        // Covers each step by its number, which needs the enumerators to run from 0 without gaps
        // and Count to stay last.
        for (int i = 0; i < static_cast<int>(InitStep::Count); ++i) InitStep_SetFailure(static_cast<InitStep>(i), 0);
        Sdk_SetConfigFolderForTests(nullptr);
    }
    TempDir folder;
};

TEST_F(SdkLifeCycle, LogFileFromConfigurationAndConfigLine) {
    folder.Write("ThaloxSDK.json", "{\"log\":\"logs/sdk.log\",\"encoder\":\"qsv\"}");
    ASSERT_EQ(mkdir(folder.file("logs").c_str(), 0700), 0);
    Sdk_SetConfigFolderForTests(folder.path().c_str());
    // This step may fail without failing the initialisation: the result is still THALOX_OK, and
    // only the missing flag and a log line show it.
    InitStep_SetFailure(InitStep::Direct2D, -1);
    ASSERT_EQ(Thalox_InitSDK(), THALOX_OK);
    EXPECT_EQ(g_sdk.flags.load() & kSdkDirect2D, 0u);
    // The log is read after shutdown, so the check does not depend on a file that is still being
    // written.
    Thalox_FreeSDK();
    std::vector<std::string> files = FilesIn(folder.file("logs"));
    ASSERT_EQ(files.size(), 1u);
    // Searching backwards from position 0 is a test for a prefix. The configured "sdk.log" is not
    // the literal file name: its stem is followed by an underscore and more.
    EXPECT_EQ(files[0].rfind("sdk_", 0), 0u) << files[0];
    std::string text = ReadAll(folder.file("logs/" + files[0]));
    EXPECT_NE(text.find("Common/PRIThalox"), std::string::npos);
    EXPECT_NE(text.find("encoder: 5, decoder: 0, syncTime: 1, previewEnableInterProcess: 1, previewEnableThread2: 0"),
              std::string::npos);
    EXPECT_NE(text.find("Direct2D_Init failed, KB2670838 required"), std::string::npos);
}

TEST_F(SdkLifeCycle, WithoutConfigurationNothingIsLogged) {
    Sdk_SetConfigFolderForTests(folder.path().c_str());
    ASSERT_EQ(Thalox_InitSDK(), THALOX_OK);
    // With no log path configured, a discarding handler is installed, which is different from the
    // null handler of a fresh logger.
    EXPECT_EQ(Log_Default()->handler, &_logDiscard);
    Thalox_FreeSDK();
    // A fresh default logger after shutdown.
    EXPECT_EQ(Log_Default()->handler, nullptr);
    EXPECT_STREQ(Log_Default()->fileBase, "zq");
}

TEST_F(SdkLifeCycle, OverlongLogPathIsRefusedNotCut) {
    // 300 characters are too long for the log path even before the folder is put in front. The
    // initialisation still succeeds and the logger keeps its default base name and null handler.
    std::string longName(300, 'a');
    folder.Write("ThaloxSDK.json", "{\"log\":\"" + longName + "\"}");
    Sdk_SetConfigFolderForTests(folder.path().c_str());
    ASSERT_EQ(Thalox_InitSDK(), THALOX_OK);
    EXPECT_STREQ(Log_Default()->fileBase, "zq");
    EXPECT_EQ(Log_Default()->handler, nullptr);
}

TEST_F(SdkLifeCycle, SecondInitKeepsStateAndFreeThenInitReadsAgain) {
    folder.Write("ThaloxSDK.json", "{\"previewEnableThread2\":1}");
    Sdk_SetConfigFolderForTests(folder.path().c_str());
    ASSERT_EQ(Thalox_InitSDK(), THALOX_OK);
    EXPECT_EQ(g_timeouts.receiveMs.load(), 2000);
    Thalox_SetTimeout(3000, 4000, 5000);
    // The file now says 0, but the running SDK must keep the 1 it read first, and the time-outs
    // set by the caller as well.
    folder.Write("ThaloxSDK.json", "{\"previewEnableThread2\":0}");
    EXPECT_EQ(Thalox_InitSDK(), THALOX_OK);
    EXPECT_EQ(g_sdk.config.previewEnableThread2, 1);
    EXPECT_EQ(g_timeouts.connectMs.load(), 3000);
    EXPECT_EQ(g_timeouts.sendMs.load(), 4000);
    EXPECT_EQ(g_timeouts.receiveMs.load(), 5000);

    Thalox_FreeSDK();
    EXPECT_EQ(g_sdk.flags.load(), 0u);
    Thalox_FreeSDK();  // a no-op
    // Only a new start after shutdown reads the file again, and it also puts the time-outs back to
    // 2000.
    ASSERT_EQ(Thalox_InitSDK(), THALOX_OK);
    EXPECT_EQ(g_sdk.config.previewEnableThread2, 0);
    EXPECT_EQ(g_timeouts.receiveMs.load(), 2000);
}

TEST_F(SdkLifeCycle, FlagsAfterSuccess) {
    Sdk_SetConfigFolderForTests(folder.path().c_str());
    ASSERT_EQ(Thalox_InitSDK(), THALOX_OK);
    // Compared for equality, so an unexpected extra flag fails the test as well as a missing one.
    EXPECT_EQ(g_sdk.flags.load(), kSdkInitialised | kSdkLogger | kSdkSocketLayer | kSdkDiscovery | kSdkPalettes |
                                      kSdkCodec | kSdkDirect2D | kSdkGlobalLock);
    // One bit for each step: with three steps the mask would be (1 << 3) - 1 = 7. All steps must
    // be held now and none after shutdown.
    EXPECT_EQ(InitStep_HeldMask(), (1u << static_cast<int>(InitStep::Count)) - 1);
    EXPECT_TRUE(plat::NetStarted());
    Thalox_FreeSDK();
    EXPECT_EQ(InitStep_HeldMask(), 0u);
    EXPECT_FALSE(plat::NetStarted());
}

// Threads that initialise at once: one initialises, all get 0, and one free
// releases everything (no allocation or step acquired twice).
TEST_F(SdkLifeCycle, InitByThreadsAtOnceInitialisesOnce) {
    Sdk_SetConfigFolderForTests(folder.path().c_str());
    // Taken before the first round; each round must come back to this number, so a leak shows in
    // the round that caused it.
    const long before = Sdk_LiveAllocations();
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        std::atomic<int> ready{0};
        std::atomic<int> failed{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&] {
                // Each thread counts itself and then spins until all four have arrived, so the
                // calls to Thalox_InitSDK overlap as much as possible.
                ++ready;
                while (ready.load() < 4) {
                }
                // Failures are only counted here and checked by the main thread after the join.
                if (Thalox_InitSDK() != THALOX_OK) ++failed;
            });
        }
        for (std::thread& t : threads) t.join();
        EXPECT_EQ(failed.load(), 0);
        EXPECT_EQ(InitStep_HeldMask(), (1u << static_cast<int>(InitStep::Count)) - 1);
        // A single call must release everything, although four calls to Thalox_InitSDK succeeded:
        // they are not counted.
        Thalox_FreeSDK();
        EXPECT_EQ(InitStep_HeldMask(), 0u);
        EXPECT_FALSE(plat::NetStarted());
        EXPECT_EQ(Sdk_LiveAllocations(), before);
    }
}

TEST_F(SdkLifeCycle, EachFailingStepUnwinds) {
    struct Step {
        InitStep step;
        int code;
    };
    // The code is both what the step is told to fail with and what Thalox_InitSDK must return.
    const Step steps[] = {
        {InitStep::SocketLayer, THALOX_ERR_GENERIC},
        {InitStep::OpenDiscovery, THALOX_ERR_GENERIC},
        {InitStep::Codec, 7},  // the codec layer's own result is passed on
        {InitStep::AllocPalettes, THALOX_ERR_GENERIC},
    };
    Sdk_SetConfigFolderForTests(folder.path().c_str());
    for (const Step& s : steps) {
        SCOPED_TRACE(static_cast<int>(s.step));
        InitStep_SetFailure(s.step, s.code);
        EXPECT_EQ(Thalox_InitSDK(), s.code);
        // No flag, held step or network start may remain from the steps that had succeeded before
        // the failing one.
        EXPECT_EQ(g_sdk.flags.load(), 0u);
        EXPECT_EQ(InitStep_HeldMask(), 0u);
        EXPECT_FALSE(plat::NetStarted());
        LoginInfo info{};
        CameraBasicInfoStruct out;
        EXPECT_EQ(Thalox_Login(&info, &out), THALOX_ERR_NOT_INITIALISED);
        // With the failure cleared, a normal start must work, which shows that the failed attempt
        // left nothing in the way.
        InitStep_SetFailure(s.step, 0);
        ASSERT_EQ(Thalox_InitSDK(), THALOX_OK);
        Thalox_FreeSDK();
    }
}

TEST(SdkBeforeInit, RefusesWithTheDocumentedCodes) {
    // The codes below hold only while the SDK is down, so the test stops here if an earlier one
    // left it running.
    ASSERT_FALSE(Sdk_IsInitialised());
    LoginInfo info{};
    LoginInfoV2 info2{};
    CameraBasicInfoStruct basic;
    EXPECT_EQ(Thalox_Login(&info, &basic), THALOX_ERR_NOT_INITIALISED);
    EXPECT_EQ(Thalox_LoginV2(&info2, &basic), THALOX_ERR_NOT_INITIALISED);
    EXPECT_EQ(Thalox_Logout(0), THALOX_ERR_NOT_INITIALISED);
    // These calls report a bad index where login and logout report the missing initialisation.
    EXPECT_EQ(Thalox_GetCameraBasicInfo(0, &basic), THALOX_ERR_INDEX);
    EXPECT_EQ(Thalox_GetInfo(0, 0, &basic, sizeof basic), THALOX_ERR_INDEX);
    ControlInfo control{};
    EXPECT_EQ(Thalox_SendControl(0, &control), THALOX_ERR_INDEX);
    ControlXInfo controlX{};
    EXPECT_EQ(Thalox_SendControlX(0, &controlX), THALOX_ERR_INDEX);
    uint8_t data[32] = {};
    EXPECT_EQ(Thalox_WriteSerialPortData(0, data), THALOX_ERR_INDEX);
}

TEST(SdkTimeout, OnlyValuesInRangeApply) {
    struct Case {
        int connect, send, receive;
        int expectConnect, expectSend, expectReceive;
    };
    // Set directly to known values, because earlier tests may have left others and refused values
    // keep what was there.
    g_timeouts.connectMs = 2000;
    g_timeouts.sendMs = 2000;
    g_timeouts.receiveMs = 2000;
    // Each value is judged on its own, with 2000 and 8000 still allowed. The rows build on each
    // other: the first keeps 2000 for the refused 1000 and 9000, and the third keeps the 8000 that
    // the second row set when 8001 and -1 are refused.
    const Case cases[] = {
        {1000, 9000, 3000, 2000, 2000, 3000},
        {2000, 8000, 8000, 2000, 8000, 8000},
        {1999, 8001, -1, 2000, 8000, 8000},
        {7999, 2001, 2000, 7999, 2001, 2000},
    };
    for (const Case& c : cases) {
        Thalox_SetTimeout(c.connect, c.send, c.receive);
        EXPECT_EQ(g_timeouts.connectMs.load(), c.expectConnect);
        EXPECT_EQ(g_timeouts.sendMs.load(), c.expectSend);
        EXPECT_EQ(g_timeouts.receiveMs.load(), c.expectReceive);
    }
}

}  // namespace
