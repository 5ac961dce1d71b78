/*
 * Answers discovery and IP configuration datagrams for one simulated camera on a thread of its
 * own. Serve receives a datagram, Handle turns it into a list of outgoing messages and journal
 * lines, and Send picks the socket and destination for a message. Camera, knobs and journal share
 * one mutex, so other threads may read or change them while the responder runs. The applied
 * callback runs on the responder's thread without that mutex, and must be set before Start.
 */
#include "DiscoveryResponder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>

#include "Wire.h"

namespace camsim {
namespace {

constexpr uint16_t kTypeRequest = 0;
constexpr uint16_t kTypeAnswer = 1;
constexpr uint16_t kTypeStray = 2;  // no message of the protocol
constexpr uint16_t kTypeConfigIP = 82;
constexpr uint16_t kTypeAck = 83;
constexpr uint16_t kTypeMarker = kDiscoveryMarkerType;
constexpr size_t kIdSize = 32;
constexpr size_t kShortLength = 100;
constexpr int kPollMs = 50;

// The rest of the message is zero until the caller fills it. The length field covers the whole
// message, head included.
std::vector<uint8_t> Head(uint16_t type, size_t length) {
    std::vector<uint8_t> m(length, 0);
    Put16(m.data(), type);
    Put16(m.data() + 2, static_cast<uint16_t>(length));
    return m;
}

// Comparison ends at the first zero, so bytes after it do not matter. An id that fills its 32
// bytes without a zero is compared in full and not read beyond.
bool SameId(const uint8_t* a, const uint8_t* b) {
    return strncmp(reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b), kIdSize) == 0;
}

}  // namespace

DiscoveryCamera MakeDiscoveryCamera(const std::string& cameraId, uint32_t address) {
    DiscoveryCamera c;
    uint8_t* b = c.basicInfo.data();
    PutText(b + basic::kCameraId, 32, cameraId);
    PutText(b + basic::kCameraName, 32, "camsim");
    PutText(b + basic::kCameraType, 16, "IR");
    PutText(b + basic::kFpaId, 32, "FPA-SIM-0001");
    PutText(b + basic::kHardwareId, 32, "HW-SIM-1");
    PutText(b + basic::kSoftwareId, 32, "T256M-SIM-1.0");
    Put16(b + basic::kDataWidth, 256);
    Put16(b + basic::kDataHeight, 192);
    Put16(b + basic::kDataFps, 25);
    Put16(b + basic::kDataRatio, 1);
    Put16(b + basic::kSendRatio, 1);
    Put16(b + basic::kVideoWidth, 1280);
    Put16(b + basic::kVideoHeight, 720);

    uint8_t* n = c.network.data();
    const uint32_t mask = 0xFFFFFF00u;
    n[network_off::useStaticIp] = 1;
    Put32(n + network_off::staticIp, address);
    Put32(n + network_off::subnetMask, mask);
    Put32(n + network_off::gateway, (address & mask) | 1u);
    const uint8_t mac[6] = {0x02, 0x54, static_cast<uint8_t>(address >> 24), static_cast<uint8_t>(address >> 16),
                            static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address)};
    memcpy(n + network_off::macAddr, mac, sizeof mac);
    Put16(n + network_off::mtu, 1500);
    Put32(n + network_off::dns, (address & mask) | 1u);
    c.address = address;
    return c;
}

DiscoveryResponder::DiscoveryResponder(const DiscoveryCamera& camera) : camera_(camera) {}

DiscoveryResponder::~DiscoveryResponder() { Stop(); }

int DiscoveryResponder::Start(const Options& options) {
    // Joins the thread of an earlier start, which still uses the options and sockets replaced
    // below.
    Stop();
    options_ = options;
    listen_ = plat::UdpSocket();
    if (listen_ == plat::kInvalidSocket || !plat::SetReuseAddress(listen_) || !plat::SetBroadcast(listen_) ||
        !plat::Bind(listen_, plat::MakeAddress(options.listenIp, options.listenPort))) {
        // errno is put into the note before the socket is closed, since closing may change it.
        Note("start: listen socket failed, errno " + std::to_string(errno));
        plat::CloseSocket(listen_);
        return -1;
    }
    broadcast_ = plat::UdpSocket();
    // Bound to the camera's own address, a limited broadcast leaves through that
    // interface even when no route covers it (a camera on the wrong subnet).
    if (broadcast_ == plat::kInvalidSocket || !plat::SetBroadcast(broadcast_) ||
        (options.sendFromIp != 0 && !plat::Bind(broadcast_, plat::MakeAddress(options.sendFromIp, 0)))) {
        Note("start: broadcast socket failed, errno " + std::to_string(errno));
        plat::CloseSocket(listen_);
        plat::CloseSocket(broadcast_);
        return -1;
    }
    // The Stop above set the flag; it must be cleared before the thread starts, or Serve would
    // return at once.
    stop_ = false;
    thread_ = std::thread([this] { Serve(); });
    return 0;
}

// The thread is joined before the sockets it uses are closed. Do not call this from the applied
// callback: that runs on this very thread, which cannot join itself.
void DiscoveryResponder::Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    plat::CloseSocket(listen_);
    plat::CloseSocket(broadcast_);
}

uint16_t DiscoveryResponder::ListenPort() const { return plat::LocalPort(listen_); }

// Handle copies the knobs when it starts on a datagram, so a change takes effect from the next
// one.
void DiscoveryResponder::SetKnobs(const DiscoveryKnobs& knobs) {
    std::lock_guard<std::mutex> g(lock_);
    knobs_ = knobs;
}

DiscoveryKnobs DiscoveryResponder::Knobs() const {
    std::lock_guard<std::mutex> g(lock_);
    return knobs_;
}

void DiscoveryResponder::SetCamera(const DiscoveryCamera& camera) {
    std::lock_guard<std::mutex> g(lock_);
    camera_ = camera;
}

DiscoveryCamera DiscoveryResponder::Camera() const {
    std::lock_guard<std::mutex> g(lock_);
    return camera_;
}

std::vector<std::string> DiscoveryResponder::Journal() const {
    std::lock_guard<std::mutex> g(lock_);
    return journal_;
}

void DiscoveryResponder::ClearJournal() {
    std::lock_guard<std::mutex> g(lock_);
    journal_.clear();
}

// Takes the mutex, which is not recursive. Code that already holds it, as most of Handle does,
// must append to journal_ directly.
void DiscoveryResponder::Note(std::string line) {
    std::lock_guard<std::mutex> g(lock_);
    journal_.push_back(std::move(line));
}

// Builds the replies without touching a socket; the caller sends them in list order. An empty list
// means silence, and the journal tells why.
std::vector<Outgoing> DiscoveryResponder::Handle(const uint8_t* data, size_t length) {
    std::vector<Outgoing> out;
    if (data == nullptr || length < kHeadSize) {
        Note("ignored: datagram of " + std::to_string(length) + " bytes");
        return out;
    }
    const uint16_t type = Get16(data);
    const uint16_t declared = Get16(data + 2);

    // A unique_lock, because it has to be released before the callback further down.
    std::unique_lock<std::mutex> g(lock_);
    const DiscoveryKnobs k = knobs_;
    // Puts the disturbing messages ahead of the real reply, to the same destination. The short one
    // has 100 bytes while its length field holds shortDeclared, so a receiver that believes the
    // field would read past the data.
    auto prelude = [&](Destination to, uint16_t shortType, size_t shortDeclared) {
        if (k.strayFirst) out.push_back({to, Head(kTypeStray, kDiscoveryRequestLength)});
        if (k.shortFirst) {
            std::vector<uint8_t> s = Head(shortType, kShortLength);
            Put16(s.data() + 2, static_cast<uint16_t>(shortDeclared));
            out.push_back({to, s});
        }
    };

    if (type == kTypeRequest) {
        // The received size and the length field must both match, so a cut datagram with an intact
        // head is refused.
        if (length != kDiscoveryRequestLength || declared != kDiscoveryRequestLength) {
            journal_.push_back("ignored: discovery request of " + std::to_string(length) + " bytes");
            return out;
        }
        const uint32_t body = Get32(data + kHeadSize);
        if (body > 1) {
            journal_.push_back("ignored: discovery request body " + std::to_string(body));
            return out;
        }
        // One bit per body value, so the camera can ignore one kind of request and still answer
        // the other.
        if (k.silence & (body == 0 ? kSilentBody0 : kSilentBody1)) {
            journal_.push_back("discover body " + std::to_string(body) + ": silent");
            return out;
        }
        // Body 0 is answered to the address the request came from, body 1 to the configured answer
        // address and port.
        const Destination to = body == 0 ? Destination::Sender : Destination::AnswerPort;
        std::vector<uint8_t> answer = Head(kTypeAnswer, kDiscoveryAnswerLength);
        memcpy(answer.data() + kHeadSize, camera_.basicInfo.data(), kBasicInfoSize);
        Put32(answer.data() + kHeadSize + kBasicInfoSize, camera_.address);
        prelude(to, kTypeAnswer, kDiscoveryAnswerLength);
        // A flood count wins over answerTwice: flood 5 gives five copies, flood 0 with answerTwice
        // gives two. Messages from prelude are not in the journaled count.
        const int copies = k.flood > 0 ? k.flood : (k.answerTwice ? 2 : 1);
        for (int i = 0; i < copies; ++i) out.push_back({to, answer});
        journal_.push_back("discover body " + std::to_string(body) + ": " + std::to_string(copies) + " answers");
        return out;
    }

    // A marker of the wrong size fails this test and is journaled at the end as an ignored type.
    if (type == kTypeMarker && length == kDiscoveryMarkerLength && declared == kDiscoveryMarkerLength) {
        journal_.push_back("marker " + std::to_string(Get32(data + kHeadSize)));
        return out;
    }

    if (type == kTypeConfigIP) {
        if (length != kDiscoveryConfigIPLength || declared != kDiscoveryConfigIPLength) {
            journal_.push_back("ignored: IP configuration of " + std::to_string(length) + " bytes");
            return out;
        }
        const uint8_t* target = data + kHeadSize;
        // A broadcast configuration reaches several cameras; the one whose id matches goes on, the
        // others journal it and send nothing.
        if (!SameId(target, camera_.basicInfo.data() + basic::kCameraId)) {
            journal_.push_back("config: for another camera");
            return out;
        }
        if (k.silence & kSilentConfig) {
            journal_.push_back("config: silent");
            return out;
        }
        std::vector<uint8_t> ack = Head(kTypeAck, kDiscoveryAckLength);
        // Returns before camera_ is touched: for TX-A1 the acknowledgement names OTHER-TX-A1 and
        // the old network stays in force.
        if (k.ackOtherId) {
            const std::string other = "OTHER-" + std::string(reinterpret_cast<const char*>(target),
                                                             strnlen(reinterpret_cast<const char*>(target), kIdSize));
            PutText(ack.data() + kHeadSize, kIdSize, other);
            journal_.push_back("config: acknowledged with another id, not applied");
            prelude(Destination::AnswerPort, kTypeAck, kDiscoveryAckLength);
            out.push_back({Destination::AnswerPort, ack});
            return out;
        }
        // Kept so that the callback can put the old settings back if it cannot follow the new
        // ones.
        const DiscoveryCamera before = camera_;
        // Replaces the whole network block. Without the static flag, the address the camera
        // reports stays as it was.
        memcpy(camera_.network.data(), data + kHeadSize + kIdSize, kNetworkInfoSize);
        // A static address is where the camera answers from now on.
        if (camera_.network[network_off::useStaticIp] != 0)
            camera_.address = Get32(camera_.network.data() + network_off::staticIp);
        memcpy(ack.data() + kHeadSize, camera_.basicInfo.data() + basic::kCameraId, kIdSize);
        journal_.push_back("config: applied");
        prelude(Destination::AnswerPort, kTypeAck, kDiscoveryAckLength);
        out.push_back({Destination::AnswerPort, ack});
        const DiscoveryCamera after = camera_;
        // The callback may call SetCamera, which takes this mutex and would deadlock if it were
        // still held. The acknowledgement goes out after the callback returns, because Serve sends
        // what this method hands back.
        g.unlock();
        if (applied_) applied_(before, after);
        return out;
    }

    // Types 1 and 83, which responders send themselves, also end here, so two of them do not react
    // to each other's answers.
    journal_.push_back("ignored: type " + std::to_string(type));
    return out;
}

void DiscoveryResponder::Send(const Outgoing& out, const sockaddr_in& sender) {
    const bool toSender = out.to == Destination::Sender;
    const sockaddr_in to = toSender ? sender : plat::MakeAddress(options_.answerIp, options_.answerPort);
    // A reply to the sender leaves through the listening socket, so it comes from the port the
    // request was sent to. The answer port is served from the other socket, which is bound to the
    // camera's address if one was given.
    const ssize_t n = plat::SendTo(toSender ? listen_ : broadcast_, out.bytes.data(), out.bytes.size(), to);
    if (n != static_cast<ssize_t>(out.bytes.size())) {
        Note(std::string("send to ") + (toSender ? "sender" : "answer port") + " failed, errno " +
             std::to_string(errno));
    }
}

// Runs on the responder's own thread until Stop().
void DiscoveryResponder::Serve() {
    uint8_t buffer[2048];
    while (!stop_) {
        if (plat::WaitReadable(listen_, kPollMs) <= 0) continue;
        sockaddr_in from{};
        const ssize_t n = plat::RecvFrom(listen_, buffer, sizeof buffer, &from);
        // A datagram of zero bytes is no error; it goes to Handle, which journals it as ignored.
        if (n < 0) continue;
        for (const Outgoing& out : Handle(buffer, static_cast<size_t>(n))) {
            // Checked between messages, so a long flood does not hold up Stop.
            if (stop_) break;
            Send(out, from);
        }
    }
}

}  // namespace camsim
