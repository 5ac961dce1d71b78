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

// Runs in a child process inside its own network namespace; returns what went wrong, or "".
std::string RunDemoNetwork() {
    if (system("ip link set lo up && ip link add thx0 type veth peer name thx1 && "
               "ip addr add 10.98.0.1/24 broadcast 10.98.0.255 dev thx0 && ip link set thx0 up && "
               "ip link set thx1 up && ip route add default dev thx0") != 0)
        return "cannot lay out the namespace's network";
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

TEST(DemoNamespace, DiscoveryAndIpConfigurationShareTheNamespace) {
    const std::string message = testutil::RunInChild([] {
        if (unshare(CLONE_NEWNET) != 0)
            return std::string("skip: no private network namespace here (") + strerror(errno) + ")";
        return RunDemoNetwork();
    });
    if (message.rfind("skip: ", 0) == 0) THALOX_SKIP_NEEDING(message.substr(6));
    EXPECT_EQ(message, "");
}

}  // namespace
