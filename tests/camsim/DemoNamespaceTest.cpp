// The demo's network: the simulator's camera set and a host of the SDK in one
// private network namespace, as scripts/run lays it out. Discovery finds every
// camera and an IP configuration through the discovery channel is acknowledged:
// the cameras' responders leave the host its own discovery port.
#include <gtest/gtest.h>

#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CameraSet.h"
#include "ThaloxSDK.h"
#include "platform/Net.h"
#include "tests/CiSkip.h"
#include "tests/TestUtil.h"

namespace {

bool LayOutNetwork() {
    return system("ip link set lo up && ip link add thx0 type veth peer name thx1 && "
                  "ip addr add 10.98.0.1/24 broadcast 10.98.0.255 dev thx0 && ip link set thx0 up && "
                  "ip link set thx1 up && ip route add default dev thx0") == 0;
}

// Runs in a child process inside its own network namespace; returns what went wrong, or "".
std::string RunDemoNetwork() {
    if (!LayOutNetwork()) return "cannot lay out the namespace's network";
    std::vector<std::unique_ptr<camsim::SimCamera>> cameras;
    for (const camsim::SimCameraSetup& setup : camsim::DefaultCameraSetups(3, 0x7F00000Bu)) {
        cameras.push_back(std::make_unique<camsim::SimCamera>(setup));
        std::string error;
        if (!cameras.back()->Start(&error)) return error;
    }
    if (Thalox_InitSDK() != 0) return "the SDK does not initialise";
    std::string result;
    int found = 0;
    DiscoverCameraNode* list = Thalox_DiscoverCameras();
    for (DiscoverCameraNode* node = list; node != nullptr; node = node->next) ++found;
    Thalox_DiscoverCamerasFree(&list);
    if (found < 3) result = "discovered " + std::to_string(found) + " cameras, not 3";

    DiscoverConfigIPInfo info{};
    const std::string id = cameras[0]->Setup().cameraId;
    memcpy(info.cameraId, id.data(), id.size());
    info.networkInfo.useStaticIp = 1;
    info.networkInfo.staticIp = 0x7F000015u;
    info.networkInfo.subnetMask = 0xFF000000u;
    info.networkInfo.gateway = 0x7F000001u;
    info.networkInfo.mtu = 1500;
    const int configured = Thalox_DiscoverConfigIP(&info);
    if (configured != 0 && result.empty()) result = "IP configuration gave " + std::to_string(configured);
    Thalox_FreeSDK();
    for (auto& camera : cameras) camera->Stop();
    return result;
}

// The address a discovery lists for a camera id, or "" when it is not listed.
std::string Listed(const std::string& id) {
    std::string address;
    DiscoverCameraNode* list = Thalox_DiscoverCameras();
    for (DiscoverCameraNode* node = list; node != nullptr; node = node->next) {
        if (strncmp(node->info.basicInfo.cameraId, id.c_str(), sizeof node->info.basicInfo.cameraId) == 0)
            address = plat::FormatIpv4(node->info.ipAddr);
    }
    Thalox_DiscoverCamerasFree(&list);
    return address;
}

// The network record read through a session at the address, or "no session at ...".
std::string NetworkAt(const std::string& address) {
    LoginInfo login{};
    memcpy(login.ip, address.data(), address.size());
    CameraBasicInfoStruct basic;
    const int camera = Thalox_Login(&login, &basic);
    if (camera < 0) return "no session at " + address;
    CameraNetworkInfoStruct net{};
    const int got = Thalox_GetCameraNetworkInfo(camera, &net);
    Thalox_Logout(camera);
    if (got != 0) return "network record read gave " + std::to_string(got);
    return plat::FormatIpv4(net.staticIp) + "/" + plat::FormatIpv4(net.subnetMask);
}

// Network Set of the third camera through the discovery channel, as the tool's
// configuration page does it; returns what went wrong, or "".
std::string RunIpChanges() {
    if (!LayOutNetwork()) return "cannot lay out the namespace's network";
    std::vector<std::unique_ptr<camsim::SimCamera>> cameras;
    for (const camsim::SimCameraSetup& setup : camsim::DefaultCameraSetups(3, 0x7F00000Bu)) {
        cameras.push_back(std::make_unique<camsim::SimCamera>(setup));
        std::string error;
        if (!cameras.back()->Start(&error)) return error;
    }
    if (Thalox_InitSDK() != 0) return "the SDK does not initialise";
    const std::string id = cameras[2]->Setup().cameraId;
    // A loopback address moves the camera; another address has no interface here,
    // so the camera announces it and stays where it was; back to the first address.
    const struct {
        uint32_t ip, mask;
        const char* listed;  // the address a new search shows
        const char* serving; // where the ports are
        const char* silent;  // where nothing answers any more, or ""
    } steps[] = {
        {0x7F000017u, 0xFF000000u, "127.0.0.23", "127.0.0.23", "127.0.0.13"},
        {0x0A010203u, 0xFFFF0000u, "10.1.2.3", "127.0.0.23", ""},
        {0x7F00000Du, 0xFFFFFF00u, "127.0.0.13", "127.0.0.13", "127.0.0.23"},
    };
    std::string result;
    for (const auto& step : steps) {
        DiscoverConfigIPInfo info{};
        memcpy(info.cameraId, id.data(), id.size());
        info.networkInfo.useStaticIp = 1;
        info.networkInfo.staticIp = step.ip;
        info.networkInfo.subnetMask = step.mask;
        info.networkInfo.gateway = (step.ip & step.mask) | 1u;
        info.networkInfo.mtu = 1500;
        const std::string want = plat::FormatIpv4(step.ip) + "/" + plat::FormatIpv4(step.mask);
        const std::string at = " after the change to " + want;
        const int configured = Thalox_DiscoverConfigIP(&info);
        if (configured != 0) {
            result = "IP configuration gave " + std::to_string(configured) + at;
        } else if (Listed(id) != step.listed) {
            result = "a new search lists " + id + " at \"" + Listed(id) + "\"" + at;
        } else if (NetworkAt(step.serving) != want) {
            result = "the network record reads " + NetworkAt(step.serving) + at;
        } else if (cameras[2]->Address() != step.ip && step.ip >> 24 == 127) {
            result = "the camera serves on " + plat::FormatIpv4(cameras[2]->Address()) + at;
        } else if (*step.silent && NetworkAt(step.silent).rfind("no session", 0) != 0) {
            result = "the old address " + std::string(step.silent) + " still answers" + at;
        }
        if (!result.empty()) break;
    }
    // The other cameras stay where they are.
    if (result.empty() && NetworkAt("127.0.0.11") != "127.0.0.11/255.255.255.0")
        result = "the first camera's record reads " + NetworkAt("127.0.0.11");
    Thalox_FreeSDK();
    for (auto& camera : cameras) camera->Stop();
    return result;
}

std::string InNamespace(std::string (*run)()) {
    return testutil::RunInChild([run] {
        if (unshare(CLONE_NEWNET) != 0)
            return std::string("skip: no private network namespace here (") + strerror(errno) + ")";
        return run();
    });
}

TEST(DemoNamespace, DiscoveryAndIpConfigurationShareTheNamespace) {
    const std::string message = InNamespace(RunDemoNetwork);
    if (message.rfind("skip: ", 0) == 0) THALOX_SKIP_NEEDING(message.substr(6));
    EXPECT_EQ(message, "");
}

// After an acknowledged change, a new search and the camera's own record carry
// the new values, and the camera is where its answer says.
TEST(DemoNamespace, AnIpChangeMovesTheCameraItsRecordAndItsAnswer) {
    const std::string message = InNamespace(RunIpChanges);
    if (message.rfind("skip: ", 0) == 0) THALOX_SKIP_NEEDING(message.substr(6));
    EXPECT_EQ(message, "");
}

}  // namespace
