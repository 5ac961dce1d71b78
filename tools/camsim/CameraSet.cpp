/*
 * Assembles simulated cameras from a message table, a command port, transfers and a temperature
 * stream, and runs a set of them until a signal flag is set. The constructor turns a setup into a
 * camera and a stream configuration and loads sample content; no port opens before Start. Start
 * opens the two TCP ports first and then the discovery responder, whose callback can later move
 * both ports to another loopback address. address_ names the place where the ports listen; it is
 * atomic because the responder's thread writes it too.
 */
#include "CameraSet.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "Plausible.h"
#include "ServiceBlocks.h"
#include "Wire.h"
#include "platform/Net.h"

namespace camsim {

std::vector<SimCameraSetup> DefaultCameraSetups(int count, uint32_t baseAddress) {
    static const char* const ids[5] = {"TX-C3", "TX-A1", "TX-B2", "TX-E5", "TX-D4"};
    static const char* const software[5] = {"QZ-2.1.0", "XK-1.4.2", "Q512K-HTB-1.0", "DMV-1.0.3", "T256M-1.2"};
    std::vector<SimCameraSetup> setups;
    for (int i = 0; i < count && i < 5; ++i) {
        SimCameraSetup s;
        s.address = plat::FormatIpv4(baseAddress + static_cast<uint32_t>(i));
        s.cameraId = ids[i];
        s.softwareId = software[i];
        setups.push_back(s);
    }
    return setups;
}

namespace {

CameraConfig ConfigOf(const SimCameraSetup& setup) {
    CameraConfig c;
    c.cameraId = setup.cameraId;
    c.softwareId = setup.softwareId;
    c.dataWidth = setup.width;
    c.dataHeight = setup.height;
    c.dataFps = setup.fps;
    plat::ParseIpv4(setup.address.c_str(), &c.address);
    c.plausibleRecords = true;
    return c;
}

}  // namespace

// camera_ is declared before port_, which keeps a reference to it, so it is built earlier and
// destroyed later. Keep that member order.
SimCamera::SimCamera(const SimCameraSetup& setup)
    : setup_(setup), camera_(ConfigOf(setup)), port_(camera_), transfers_(camera_) {
    transfers_.Attach(port_);
    const CameraConfig config = camera_.Config();
    for (const auto& block : Transfers::MemoryBlocks()) {
        std::vector<uint8_t> bytes = PlausibleMemoryBlock(block.first, config);
        if (!bytes.empty()) transfers_.SetMemory(block.first, std::move(bytes));
    }
    for (int32_t kind : {3, 6, 11}) transfers_.SetFile(kind, PlausibleFile(kind, config));
    plat::ParseIpv4(setup.address.c_str(), &streamConfig_.ip);
    // Start listens on address_, so it must hold the setup's address before the first start.
    address_ = streamConfig_.ip;
    streamConfig_.port = 55503;
    streamConfig_.width = setup.width;
    streamConfig_.height = setup.height;
    streamConfig_.fps = setup.fps;
    streamConfig_.content = setup.content;
    streamConfig_.cycle = setup.cycle;
    streamConfig_.script = setup.script;
    stream_ = std::make_unique<TempStream>(streamConfig_);
    LoadServiceSamples(camera_, transfers_, &streamConfig_);
}

SimCamera::~SimCamera() { Stop(); }

// Opens both ports or neither: if the stream cannot start, the command port is closed again.
// address_ changes on success alone, so after a failure it still names the former place.
bool SimCamera::Listen(uint32_t address, std::string* error) {
    CommandPortOptions options;
    options.address = plat::FormatIpv4(address);
    if (!port_.Start(options)) {
        *error = "cannot listen on " + options.address + ":55502";
        return false;
    }
    stream_->SetAddress(address);
    if (!stream_->Start()) {
        *error = "cannot listen on " + options.address + ":55503";
        port_.Stop();
        return false;
    }
    address_ = address;
    return true;
}

// Runs on the discovery responder's thread. The network record follows the
// configuration; a new loopback address moves the ports there, as a real camera
// moves. Any other address has no interface in the namespace: the camera keeps
// its ports where they are and announces what it was told.
void SimCamera::ApplyNetwork(const DiscoveryCamera& before, const DiscoveryCamera& after) {
    camera_.SetRecord(11, std::vector<uint8_t>(after.network.begin(), after.network.end()));
    if ((after.address >> 24) != 127 || after.address == address_) return;
    const uint32_t from = address_;
    // CommandPort::Start refuses while its listener is open, so the old ports must close before
    // the new address is tried.
    port_.Stop();
    stream_->Stop();
    std::string error;
    if (Listen(after.address, &error)) return;
    // The address is taken: the camera stays where it was, with its old settings.
    fprintf(stderr, "camsim: %s; %s stays on %s\n", error.c_str(), setup_.cameraId.c_str(),
            plat::FormatIpv4(from).c_str());
    Listen(from, &error);
    // The responder stored the new network before calling back, so the record and the responder's
    // copy are both put back. SetCamera takes the responder's lock, which Handle has released by
    // then.
    camera_.SetRecord(11, std::vector<uint8_t>(before.network.begin(), before.network.end()));
    responder_->SetCamera(before);
}

bool SimCamera::Start(std::string* error) {
    if (!Listen(address_, error)) return false;
    if (setup_.discovery) {
        // The camera's own basic record is what discovery reports.
        DiscoveryCamera identity = MakeDiscoveryCamera(setup_.cameraId, streamConfig_.ip);
        // Request 7 reads the basic information.
        const std::vector<uint8_t> basicRecord = camera_.Record(7);
        // The copy needs equal sizes. With a record of another size, discovery reports the generic
        // values of MakeDiscoveryCamera.
        if (basicRecord.size() == identity.basicInfo.size())
            std::memcpy(identity.basicInfo.data(), basicRecord.data(), basicRecord.size());
        responder_ = std::make_unique<DiscoveryResponder>(identity);
        // Set before the responder starts, because its thread reads the callback without a lock.
        responder_->OnApplied(
            [this](const DiscoveryCamera& before, const DiscoveryCamera& after) { ApplyNetwork(before, after); });
        DiscoveryResponder::Options d;
        // Bound to the broadcast address rather than any: broadcasts still arrive, and a host
        // in the same namespace can bind the port on its own address to configure cameras.
        d.listenIp = 0xFFFFFFFFu;
        d.sendFromIp = streamConfig_.ip;
        if (responder_->Start(d) != 0) {
            *error = "cannot answer discovery for " + setup_.address;
            // The TCP ports are already open here, so a failed start has to close them.
            Stop();
            return false;
        }
    }
    return true;
}

// The responder goes first: its Stop joins the thread that runs ApplyNetwork, which could
// otherwise reopen the ports after they were closed here.
void SimCamera::Stop() {
    if (responder_) responder_->Stop();
    if (stream_) stream_->Stop();
    port_.Stop();
}

std::vector<std::string> SimCamera::DiscoveryJournal() const {
    return responder_ ? responder_->Journal() : std::vector<std::string>();
}

std::vector<std::pair<uint16_t, uint8_t>> SimCamera::Controls() const {
    std::vector<std::pair<uint16_t, uint8_t>> out;
    for (const Exchange& e : camera_.JournalCopy()) {
        // A control needs two code bytes, low byte first, and a value byte; shorter bodies are
        // skipped. Body 05 01 02 gives code 0x0105 (261) and value 2.
        if (e.type != kTypeControl || e.body.size() < 3) continue;
        out.emplace_back(static_cast<uint16_t>(e.body[0] | (e.body[1] << 8)), e.body[2]);
    }
    return out;
}

int RunCameraSet(int argc, const char* const* argv, const volatile std::sig_atomic_t* stop) {
    int count = 3;
    uint32_t base = 0x7F00000B;  // 127.0.0.11
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i], value = argv[i + 1];
        if (key == "--set") {
            // Exactly one digit from 1 to 5 is taken, so "12" and "x" both give 0, the mark for a
            // refused option.
            count = value.size() == 1 && value[0] >= '1' && value[0] <= '5' ? value[0] - '0' : 0;
        } else if (key == "--base") {
            if (!plat::ParseIpv4(value.c_str(), &base) || (base >> 24) != 127) count = 0;
        } else {
            count = 0;
        }
        // Tested inside the loop, so a later good option cannot hide an earlier bad one.
        if (count == 0) {
            fprintf(stderr, "usage: camsim --set 1..5 [--base 127.X.Y.Z]\n");
            return 2;
        }
    }
    std::vector<std::unique_ptr<SimCamera>> cameras;
    for (const SimCameraSetup& setup : DefaultCameraSetups(count, base)) {
        cameras.push_back(std::make_unique<SimCamera>(setup));
        std::string error;
        // On failure the vector's destructor stops the cameras started before this one.
        if (!cameras.back()->Start(&error)) {
            fprintf(stderr, "camsim: %s\n", error.c_str());
            return 1;
        }
        printf("camsim: camera %s (%s) on %s\n", setup.cameraId.c_str(), setup.softwareId.c_str(), setup.address.c_str());
    }
    // Output to a pipe is buffered, and the process now waits for a signal; without the flush a
    // reader would not see the addresses.
    fflush(stdout);
    while (!*stop) pause();
    return 0;
}

}  // namespace camsim
