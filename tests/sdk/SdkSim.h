// Shared set-up of the SDK tests: an initialised SDK (configuration read from
// a private temporary folder) and simulated cameras on loopback.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "Camera.h"
#include "CommandPort.h"
#include "Transfer.h"
#include "Common/SdkState.h"
#include "ThaloxSDK.h"
#include "TestUtil.h"
#include "shared/Log.h"

namespace sdktest {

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

// Bound of a preview's prompt stop; sanitizer builds run several times slower.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr double kStopBoundMs = 1500.0;
#else
constexpr double kStopBoundMs = 500.0;
#endif

// Stops the preview *handle (then -1) and returns its result; *ms is how long the stop took.
inline int StopTimed(int* handle, double* ms) {
    const auto t0 = std::chrono::steady_clock::now();
    const int rc = Thalox_StopPreview(*handle);
    *ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    *handle = -1;
    return rc;
}

// Initialises the SDK with the configuration of a private folder. A fixture
// whose settings depend on the case passes false and calls InitSdk itself.
class SdkTest : public testutil::NetworkTest {
protected:
    explicit SdkTest(bool initAtSetUp = true) : initAtSetUp_(initAtSetUp) {}
    void SetUp() override {
        NetworkTest::SetUp();
        if (initAtSetUp_) {
            ASSERT_NO_FATAL_FAILURE(InitSdk());
        }
    }
    // Writes the settings file (JSON text; none when empty) and initialises the SDK.
    void InitSdk(const std::string& settings = std::string()) {
        if (!settings.empty()) {
            ASSERT_NO_FATAL_FAILURE(folder.Write("ThaloxSDK.json", settings));
        }
        Sdk_SetConfigFolderForTests(folder.path().c_str());
        ASSERT_EQ(Thalox_InitSDK(), THALOX_OK);
    }
    void TearDown() override {
        Thalox_FreeSDK();
        Sdk_SetConfigFolderForTests(nullptr);
        NetworkTest::TearDown();
    }
    int LoginTo(const Sim& sim, CameraBasicInfoStruct* out = nullptr) {
        CameraBasicInfoStruct scratch;
        LoginInfoV2 info = sim.Login();
        return Thalox_LoginV2(&info, out ? out : &scratch);
    }
    testutil::TempDir folder;

private:
    bool initAtSetUp_;
};

// An SDK test logged in to its own simulated camera, the login's exchanges
// cleared from the journal; noise from a fixed seed.
class LoggedInTest : public SdkTest {
protected:
    LoggedInTest(const char* address, uint32_t seed) : sim(address), rng(seed) {}
    void SetUp() override {
        SdkTest::SetUp();
        ASSERT_TRUE(sim.started);
        camera = LoginTo(sim);
        ASSERT_GE(camera, 0);
        ASSERT_TRUE(sim.camera.WaitForJournal(3, 3000));
        sim.camera.ClearJournal();
    }
    std::vector<uint8_t> Noise(size_t size) {
        std::vector<uint8_t> bytes(size);
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
        return bytes;
    }
    Sim sim;
    int camera = -1;
    std::mt19937 rng;
};

}  // namespace sdktest
