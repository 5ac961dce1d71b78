// A simulated camera for the tool's device tests: command port and transfers on
// a loopback address of its own with the default ports (the tool logs in with
// Thalox_Login), chosen from the running test's name so that cases running in
// parallel processes do not meet.
#pragma once

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "Camera.h"
#include "CommandPort.h"
#include "ServiceBlocks.h"
#include "Transfer.h"
#include "Wire.h"

namespace devicetest {

inline std::string AddressFor(const std::string& name) {
    uint32_t h = 2166136261u;
    for (char c : name) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
    return "127.24." + std::to_string((h >> 8) & 0xFF) + "." + std::to_string(1 + (h & 0xFF) % 254);
}

inline std::string CurrentTestAddress() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return AddressFor(std::string(info->test_suite_name()) + "." + info->name());
}

struct DeviceSim {
    DeviceSim(const std::string& address, const std::string& softwareId, const std::string& cameraId)
        : DeviceSim(address, Config(softwareId, cameraId)) {}
    DeviceSim(const std::string& address, const camsim::CameraConfig& config)
        : camera(config), port(camera), transfers(camera), address(address) {
        transfers.Attach(port);
        camsim::CommandPortOptions options;
        options.address = address;
        started = port.Start(options);
    }
    static camsim::CameraConfig Config(const std::string& softwareId, const std::string& cameraId) {
        camsim::CameraConfig config;
        config.softwareId = softwareId;
        config.cameraId = cameraId;
        return config;
    }
    QString ip() const { return QString::fromStdString(address); }

    // Exchanges of a request type in the journal, in order.
    std::vector<camsim::Exchange> Requests(uint16_t type) const {
        std::vector<camsim::Exchange> found;
        for (const camsim::Exchange& e : camera.JournalCopy()) {
            if (e.type == type) found.push_back(e);
        }
        return found;
    }
    // Waits until the journal holds count requests of a type: the camera journals
    // a transfer after serving it, and the login's clock request gets no answer.
    bool WaitForRequests(uint16_t type, size_t count, int timeoutMs = 3000) const {
        for (int waited = 0; waited < timeoutMs; waited += 2) {
            if (Requests(type).size() >= count) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return Requests(type).size() >= count;
    }
    // The ControlX requests (type 56) of a code as code and first word.
    struct ControlX {
        uint32_t code;
        uint32_t word0;
        bool operator==(const ControlX& o) const { return code == o.code && word0 == o.word0; }
    };
    std::vector<ControlX> ControlXs(uint32_t code) const {
        std::vector<ControlX> out;
        for (const camsim::Exchange& e : Requests(camsim::kTypeControlX)) {
            if (e.body.size() >= 8 && camsim::Get32(e.body.data()) == code) {
                out.push_back({code, camsim::Get32(e.body.data() + 4)});
            }
        }
        return out;
    }

    camsim::Camera camera;
    camsim::CommandPort port;
    camsim::Transfers transfers;
    std::string address;
    bool started = false;
};

inline void PrintTo(const DeviceSim::ControlX& c, std::ostream* os) {
    *os << "{code " << c.code << ", word " << static_cast<int32_t>(c.word0) << "}";
}

}  // namespace devicetest
