// Shared set-up of the SDK tests: an initialised SDK (configuration read from
// a private temporary folder) and simulated cameras on loopback.
#pragma once

#include <gtest/gtest.h>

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

// Initialises the SDK with the configuration of a private folder.
class SdkTest : public testutil::NetworkTest {
protected:
    void SetUp() override {
        NetworkTest::SetUp();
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
