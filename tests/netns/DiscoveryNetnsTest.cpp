// Discovery and IP configuration against simulated cameras in network namespaces.
// Run only by discovery_harness.sh: the program refuses to start anywhere but in
// the host namespace the harness made, so its broadcasts never reach a real network.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <dirent.h>
#include <unistd.h>

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Discover/ThaloxDiscover.h"
#include "platform/Net.h"
#include "shared/Log.h"
#include "tests/CiSkip.h"
#include "tests/TestUtil.h"

namespace {

constexpr int kReceiveMs = 2000;  // the SDK's default receive time-out

struct Camera {
    std::string id;
    uint32_t address = 0;
    std::string control;
};
std::vector<Camera> g_cameras;  // [2] is on another subnet than the host

// One command to a camera's node program over its control socket; the reply text.
std::string Command(const Camera& cam, const std::string& line) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    snprintf(a.sun_path, sizeof a.sun_path, "%s", cam.control.c_str());
    std::string reply;
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        const std::string text = line + "\n";
        if (plat::SendAll(fd, text.data(), text.size())) {
            char buf[4096];
            for (;;) {
                pollfd p{fd, POLLIN, 0};
                if (poll(&p, 1, 3000) <= 0) break;
                const ssize_t n = read(fd, buf, sizeof buf);
                if (n <= 0) break;
                reply.append(buf, static_cast<size_t>(n));
            }
        }
    }
    if (fd >= 0) close(fd);
    return reply;
}

// A camera's journal without the markers of AwaitCamerasIdle (a resent one may come late).
std::string JournalOf(const Camera& cam) {
    std::istringstream in(Command(cam, "journal"));
    std::string line, out;
    while (std::getline(in, line))
        if (line.rfind("marker ", 0) != 0) out += line + "\n";
    return out;
}

std::vector<uint8_t> NetworkRecord(const Camera& cam) {
    const std::string hex = Command(cam, "network");
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size() && hex[i] != '\n'; i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

std::string IdOf(const DiscoverCameraNode* n) {
    const char* id = n->info.basicInfo.cameraId;
    return std::string(id, strnlen(id, 32));
}

std::vector<const DiscoverCameraNode*> Nodes(const DiscoverCameraNode* list) {
    std::vector<const DiscoverCameraNode*> out;
    for (; list != nullptr; list = list->next) out.push_back(list);
    return out;
}

// Waits until every camera has handled all that was sent to it before: a marker
// datagram goes out by broadcast (the way the SDK's requests go) and each camera
// handles its datagrams in order. Without this, a slow camera could still take the
// previous test's broadcasts after the next test cleared its journal.
void AwaitCamerasIdle() {
    static uint32_t number = 0;
    ++number;
    uint8_t marker[8] = {0x7E, 0x7E, 8, 0};
    for (int i = 0; i < 4; ++i) marker[4 + i] = static_cast<uint8_t>(number >> (8 * i));
    const std::string line = "marker " + std::to_string(number);
    plat::Socket fd = plat::UdpSocket();
    ASSERT_NE(fd, plat::kInvalidSocket);
    ASSERT_TRUE(plat::SetBroadcast(fd));
    const sockaddr_in to = plat::MakeAddress(0xFFFFFFFFu, kDiscoverRequestPort);
    std::vector<bool> seen(g_cameras.size(), false);
    // Bounded: a marker lost on the way is sent again, for ten seconds at most.
    for (int round = 0; round < 100 && std::count(seen.begin(), seen.end(), false) > 0; ++round) {
        if (round % 10 == 0) {
            ASSERT_EQ(plat::SendTo(fd, marker, sizeof marker, to), static_cast<ssize_t>(sizeof marker));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        for (size_t i = 0; i < g_cameras.size(); ++i)
            if (!seen[i]) seen[i] = Command(g_cameras[i], "journal").find(line + "\n") != std::string::npos;
    }
    plat::CloseSocket(fd);
    for (size_t i = 0; i < g_cameras.size(); ++i) ASSERT_TRUE(seen[i]) << g_cameras[i].id << " never took " << line;
}

// Idle cameras with default knobs, initial records and empty journals.
void ResetCameras() {
    AwaitCamerasIdle();
    for (const Camera& c : g_cameras) ASSERT_EQ(Command(c, "reset"), "ok\n") << c.id;
}

class DiscoveryNetns : public testutil::NetworkTest {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ResetCameras());
        NetworkTest::SetUp();
        ASSERT_EQ(_initDiscover(), THALOX_OK);
    }
    void TearDown() override {
        Thalox_DiscoverCamerasFree(&list_);
        _freeDiscover();
        // Neither the discovery sockets nor a per-interface socket is left open.
        NetworkTest::TearDown();
    }
    void Knobs(size_t cam, const std::string& knobs) {
        ASSERT_EQ(Command(g_cameras[cam], "knobs " + knobs), "ok\n");
    }
    DiscoverCameraNode* list_ = nullptr;
};

class DiscoveryNetnsPlain : public testutil::NetworkTest {};

TEST_F(DiscoveryNetnsPlain, NothingBeforeInitialisation) {
    ASSERT_NO_FATAL_FAILURE(ResetCameras());
    EXPECT_EQ(Thalox_DiscoverCameras(), nullptr);
    EXPECT_EQ(Thalox_DiscoverConfigIP(nullptr), THALOX_ERR_STATE);
    for (const Camera& c : g_cameras) EXPECT_EQ(JournalOf(c), "") << c.id << " was asked something";
}

TEST_F(DiscoveryNetns, ThreeCamerasEachListedOnceTheOffSubnetOneThroughPhase2) {
    list_ = Thalox_DiscoverCameras();
    const auto nodes = Nodes(list_);
    ASSERT_EQ(nodes.size(), 3u);
    std::set<std::string> firstTwo = {IdOf(nodes[0]), IdOf(nodes[1])};
    EXPECT_EQ(firstTwo, (std::set<std::string>{g_cameras[0].id, g_cameras[1].id}));
    // Phase 1's answers come first; the camera on another subnet cannot answer its sender.
    EXPECT_EQ(IdOf(nodes[2]), g_cameras[2].id);
    const std::string offSubnet = JournalOf(g_cameras[2]);
    EXPECT_NE(offSubnet.find("send to sender failed"), std::string::npos) << offSubnet;
    for (const DiscoverCameraNode* n : nodes) {
        const auto cam = std::find_if(g_cameras.begin(), g_cameras.end(), [&](const Camera& c) { return c.id == IdOf(n); });
        ASSERT_NE(cam, g_cameras.end());
        EXPECT_EQ(n->info.ipAddr, cam->address) << cam->id;
        const char* software = n->info.basicInfo.softwareId;
        EXPECT_EQ(std::string(software, strnlen(software, 32)), "T256M-SIM-1.0");
    }
    // Each of the three answered phase 2, the two on the host's subnet phase 1 as well.
    for (const Camera& c : g_cameras) {
        const std::string j = JournalOf(c);
        EXPECT_NE(j.find("discover body 0: 1 answers"), std::string::npos) << c.id << ": " << j;
        EXPECT_NE(j.find("discover body 1: 1 answers"), std::string::npos) << c.id << ": " << j;
    }
}

TEST_F(DiscoveryNetns, AnsweringTwiceInPhase1WithPhase2EmptyIsListedTwice) {
    Knobs(0, "twice=1 silence=2");
    Knobs(1, "silence=7");
    Knobs(2, "silence=7");
    list_ = Thalox_DiscoverCameras();
    const auto nodes = Nodes(list_);
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(IdOf(nodes[0]), g_cameras[0].id);
    EXPECT_EQ(IdOf(nodes[1]), g_cameras[0].id);
}

TEST_F(DiscoveryNetns, NoCameraGivesNullAfterTwoReceiveTimeouts) {
    for (size_t i = 0; i < g_cameras.size(); ++i) Knobs(i, "silence=7");
    const auto start = std::chrono::steady_clock::now();
    list_ = Thalox_DiscoverCameras();
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(list_, nullptr);
    // Each phase waits out its whole receive time-out when nobody answers.
    EXPECT_GE(ms, 2 * kReceiveMs - 10);
    RecordProperty("elapsed_ms", static_cast<int>(ms));
    printf("no camera: null after %lld ms\n", static_cast<long long>(ms));
    for (const Camera& c : g_cameras) {
        const std::string j = JournalOf(c);
        EXPECT_NE(j.find("discover body 0: silent"), std::string::npos) << c.id << ": " << j;
        EXPECT_NE(j.find("discover body 1: silent"), std::string::npos) << c.id << ": " << j;
    }
}

TEST_F(DiscoveryNetns, StrayAndShortDatagramsDoNotEndAPhase) {
    Knobs(0, "stray=1 short=1 silence=2");  // phase 1 only
    Knobs(1, "stray=1 short=1 silence=1");  // phase 2 only
    Knobs(2, "silence=7");
    list_ = Thalox_DiscoverCameras();
    const auto nodes = Nodes(list_);
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(IdOf(nodes[0]), g_cameras[0].id);
    EXPECT_EQ(IdOf(nodes[1]), g_cameras[1].id);
}

TEST_F(DiscoveryNetns, FloodIsCappedAndTheCallEnds) {
    Knobs(0, "flood=3000 silence=2");
    Knobs(1, "silence=7");
    Knobs(2, "silence=7");
    list_ = Thalox_DiscoverCameras();
    const auto nodes = Nodes(list_);
    ASSERT_GE(nodes.size(), 1u);
    EXPECT_LE(nodes.size(), static_cast<size_t>(kDiscoverAnswerCap));
    for (const DiscoverCameraNode* n : nodes) ASSERT_EQ(IdOf(n), g_cameras[0].id);
    RecordProperty("answers_taken", static_cast<int>(nodes.size()));
    printf("flood of 3000 answers: %zu taken (cap %d)\n", nodes.size(), kDiscoverAnswerCap);
}

TEST_F(DiscoveryNetns, ConfigIPWithNullTellsAvailability) { EXPECT_EQ(Thalox_DiscoverConfigIP(nullptr), THALOX_OK); }

DiscoverConfigIPInfo ConfigFor(const Camera& cam, uint8_t lastOctet) {
    DiscoverConfigIPInfo info{};
    memcpy(info.cameraId, cam.id.data(), std::min<size_t>(cam.id.size(), sizeof info.cameraId));
    // CameraNetworkInfoStruct: static address flag at 0, address at 4, mask at 8, gateway at 12.
    const uint32_t address = 0x0A4D0000u | lastOctet, mask = 0xFFFFFF00u, gateway = 0x0A4D0001u;
    uint8_t* raw = reinterpret_cast<uint8_t*>(&info.networkInfo);
    raw[0] = 1;
    for (int i = 0; i < 4; ++i) {
        raw[4 + i] = static_cast<uint8_t>(address >> (8 * i));
        raw[8 + i] = static_cast<uint8_t>(mask >> (8 * i));
        raw[12 + i] = static_cast<uint8_t>(gateway >> (8 * i));
    }
    for (size_t i = 16; i < sizeof info.networkInfo; ++i) raw[i] = static_cast<uint8_t>(i + lastOctet);
    return info;
}

TEST_F(DiscoveryNetns, ConfigIPAcknowledgedWithAnotherIdFails) {
    Knobs(0, "otherid=1");
    const std::vector<uint8_t> before = NetworkRecord(g_cameras[0]);
    const DiscoverConfigIPInfo info = ConfigFor(g_cameras[0], 50);
    EXPECT_EQ(Thalox_DiscoverConfigIP(&info), THALOX_ERR_RECEIVE);
    EXPECT_EQ(NetworkRecord(g_cameras[0]), before);
}

TEST_F(DiscoveryNetns, ConfigIPChangesTheTargetsRecordOnly) {
    // The camera on another subnet is the one that needs it, and it is reached by broadcast.
    // The second camera puts a stray and a short datagram before its acknowledgement.
    Knobs(1, "stray=1 short=1");
    const std::vector<uint8_t> untouched = NetworkRecord(g_cameras[0]);
    for (size_t target : {size_t{2}, size_t{1}}) {
        const DiscoverConfigIPInfo info = ConfigFor(g_cameras[target], static_cast<uint8_t>(60 + target));
        testutil::LogCapture log;
        EXPECT_EQ(Thalox_DiscoverConfigIP(&info), THALOX_OK) << g_cameras[target].id;
        // The host namespace has one broadcast interface, the bridge.
        EXPECT_NE(log.Contents().find("broadcastSendAll:\nbroadcast, fromAddr 10.77.0.1, dataSize 88, ret 0\n\n"),
                  std::string::npos)
            << log.Contents();
        const std::vector<uint8_t> after = NetworkRecord(g_cameras[target]);
        const uint8_t* sent = reinterpret_cast<const uint8_t*>(&info.networkInfo);
        EXPECT_EQ(after, std::vector<uint8_t>(sent, sent + sizeof info.networkInfo))
            << g_cameras[target].id;
    }
    EXPECT_EQ(NetworkRecord(g_cameras[0]), untouched);
}

TEST_F(DiscoveryNetns, ConfigIPThatLeavesFromNoInterfaceIsASendFailure) {
    // A thread of its own in a new, empty network namespace: no interface to send from.
    // The receive socket was opened before, in the host namespace, and stays there.
    const DiscoverConfigIPInfo info = ConfigFor(g_cameras[0], 70);
    int unshared = -1, sent = -1, result = 0;
    std::string records;
    std::thread isolated([&] {
        unshared = unshare(CLONE_NEWNET);
        if (unshared != 0) return;
        testutil::LogCapture log;
        sent = broadcastSendAll(&info, sizeof info);
        result = Thalox_DiscoverConfigIP(&info);
        records = log.Contents();
    });
    isolated.join();
    if (unshared != 0) THALOX_SKIP_NEEDING("cannot make a network namespace for one thread");
    EXPECT_EQ(sent, 0);
    EXPECT_EQ(result, THALOX_ERR_SEND);
    EXPECT_NE(records.find("Thalox_DiscoverConfigIP:\nconfigIP, sendCount 0\n\n"), std::string::npos) << records;
    EXPECT_EQ(records.find("broadcast, fromAddr"), std::string::npos) << records;
    EXPECT_EQ(JournalOf(g_cameras[0]), "");
}

TEST_F(DiscoveryNetnsPlain, WithoutTheReceivePortOnlyPhase1Works) {
    ASSERT_NO_FATAL_FAILURE(ResetCameras());
    // Someone else holds port 55511 (without address reuse): only the broadcast socket opens.
    plat::Socket blocker = plat::UdpSocket();
    ASSERT_TRUE(plat::Bind(blocker, plat::MakeAddress(0, kDiscoverAnswerPort)));
    ASSERT_EQ(_initDiscover(), THALOX_OK);
    EXPECT_EQ(Thalox_DiscoverConfigIP(nullptr), THALOX_ERR_STATE);
    DiscoverCameraNode* list = Thalox_DiscoverCameras();
    std::set<std::string> ids;
    for (const DiscoverCameraNode* n : Nodes(list)) ids.insert(IdOf(n));
    EXPECT_EQ(ids, (std::set<std::string>{g_cameras[0].id, g_cameras[1].id}));
    EXPECT_EQ(Nodes(list).size(), 2u);
    Thalox_DiscoverCamerasFree(&list);
    _freeDiscover();
    plat::CloseSocket(blocker);
    EXPECT_EQ(Thalox_DiscoverConfigIP(nullptr), THALOX_ERR_STATE);
}

// True when this process runs in the namespace the harness named.
bool InHarnessNamespace(std::string* why) {
    const char* name = getenv("THALOX_NETNS_HOST");
    if (name == nullptr || *name == '\0' || strchr(name, '/') != nullptr) {
        *why = "THALOX_NETNS_HOST is not set; run through discovery_harness.sh";
        return false;
    }
    struct stat self {}, named {};
    const std::string path = std::string("/run/netns/") + name;
    if (stat("/proc/self/ns/net", &self) != 0 || stat(path.c_str(), &named) != 0) {
        *why = "cannot compare the network namespace with " + path;
        return false;
    }
    if (self.st_ino != named.st_ino || self.st_dev != named.st_dev) {
        *why = "not inside the harness's namespace " + path;
        return false;
    }
    return true;
}

bool ParseCameras(std::string* why) {
    const char* text = getenv("THALOX_NETNS_CAMERAS");
    std::istringstream in(text ? text : "");
    std::string item;
    while (in >> item) {
        const size_t a = item.find('@'), b = item.find('@', a == std::string::npos ? a : a + 1);
        Camera c;
        if (a == std::string::npos || b == std::string::npos) break;
        c.id = item.substr(0, a);
        c.control = item.substr(b + 1);
        if (!plat::ParseIpv4(item.substr(a + 1, b - a - 1).c_str(), &c.address)) break;
        g_cameras.push_back(c);
    }
    if (g_cameras.size() != 3) {
        *why = "THALOX_NETNS_CAMERAS must name three cameras as id@address@control";
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::string why;
    if (!InHarnessNamespace(&why) || !ParseCameras(&why)) {
        printf("skipped: %s\n", why.c_str());
        return testutil::SkippedExitCode();
    }
    return RUN_ALL_TESTS();
}
