// Shared set-up of the SDK tests: an initialised SDK (configuration read from
// a private temporary folder) and simulated cameras on loopback.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unistd.h>

#include "Camera.h"
#include "CommandPort.h"
#include "Transfer.h"
#include "Common/SdkState.h"
#include "ThaloxSDK.h"
#include "shared/Log.h"

namespace sdktest {

// A temporary folder removed with its files at the end of the test.
class TempFolder {
public:
    TempFolder() {
        char pattern[] = "/tmp/thalox_sdk_XXXXXX";
        char* made = mkdtemp(pattern);
        path_ = made ? made : "";
    }
    ~TempFolder() {
        if (!path_.empty()) {
            std::string cmd = "rm -rf '" + path_ + "'";
            if (system(cmd.c_str()) != 0) {
            }
        }
    }
    const std::string& path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    void Write(const std::string& name, const std::string& content) const {
        FILE* f = fopen(File(name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(fwrite(content.data(), 1, content.size(), f), content.size());
        ASSERT_EQ(fclose(f), 0);
    }

private:
    std::string path_;
};

// Collects log records while installed.
class LogCapture {
public:
    LogCapture() {
        Logger* logger = Log_Default();
        saved_ = logger->handler;
        Text().clear();
        logger->handler = &LogCapture::Handler;
    }
    ~LogCapture() { Log_Default()->handler = saved_; }
    static std::string Contents() {
        std::lock_guard<std::mutex> lock(Mutex());
        return Text();
    }

private:
    static std::mutex& Mutex() {
        static std::mutex m;
        return m;
    }
    static std::string& Text() {
        static std::string t;
        return t;
    }
    static void Handler(int, const char* text, int length) {
        std::lock_guard<std::mutex> lock(Mutex());
        Text().append(text, static_cast<size_t>(length));
    }
    LogHandler saved_;
};

// One simulated camera with its command port on an ephemeral loopback port.
struct Sim {
    explicit Sim(const std::string& address = "127.0.0.2", const camsim::CameraConfig& config = camsim::CameraConfig(),
                 camsim::CommandPortOptions options = camsim::CommandPortOptions())
        : camera(config), port(camera), transfers(camera) {
        transfers.Attach(port);
        options.address = address;
        options.port = 0;
        started = port.Start(options);
        this->address = address;
    }
    LoginInfoV2 Login() const {
        LoginInfoV2 info;
        memset(&info, 0, sizeof info);
        snprintf(info.info.ip, sizeof info.info.ip, "%s", address.c_str());
        info.commandPort = port.Port();
        return info;
    }
    camsim::Camera camera;
    camsim::CommandPort port;
    camsim::Transfers transfers;
    std::string address;
    bool started = false;
};

// Initialises the SDK with the configuration of a private folder.
class SdkTest : public ::testing::Test {
protected:
    void SetUp() override {
        Sdk_SetConfigFolderForTests(folder.path().c_str());
        ASSERT_EQ(Thalox_InitSDK(), THALOX_OK);
    }
    void TearDown() override {
        Thalox_FreeSDK();
        Sdk_SetConfigFolderForTests(nullptr);
    }
    int LoginTo(const Sim& sim, CameraBasicInfoStruct* out = nullptr) {
        CameraBasicInfoStruct scratch;
        LoginInfoV2 info = sim.Login();
        return Thalox_LoginV2(&info, out ? out : &scratch);
    }
    TempFolder folder;
};

}  // namespace sdktest
