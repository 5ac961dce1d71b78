/*
 * Generates numbered temperature frames and sends them, paced or flat out, to one client at a
 * time. Start prepares the repeating frames if a cycle is set, then the base class calls Serve for
 * each client, which loops in SendFrames and passes every index to SendFrame. There a script step
 * may bend the frame, while fault-free frames of a cycle go out from the cache. The frame counter
 * belongs to the server and not to the connection, so numbering, the frame limit and the script
 * carry on across reconnects.
 */
#include "TempStream.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "Wire.h"
#include "platform/Clock.h"
#include "platform/Net.h"

namespace camsim {
namespace {

constexpr int kAcceptPollMs = 50;

// A state of zero would stay zero for good, so callers must start from a nonzero one.
uint32_t XorShift(uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// Offsets of the runs inside a block made by Pack.
std::vector<size_t> RunOffsets(const std::vector<uint8_t>& block) {
    std::vector<size_t> runs;
    size_t pos = 8;
    while (pos + 6 <= block.size()) {
        runs.push_back(pos);
        pos += 6 + Get32(&block[pos + 2]);
    }
    return runs;
}

}  // namespace

const char* TempFaultName(TempFault fault) {
    switch (fault) {
    case TempFault::None: return "none";
    case TempFault::CloseMidHead: return "close mid-head";
    case TempFault::CloseMidBody: return "close mid-body";
    case TempFault::StallBeforeHead: return "stall before head";
    case TempFault::StallMidBody: return "stall mid-body";
    case TempFault::ListenerDown: return "listener down";
    case TempFault::WrongSize: return "wrong size";
    case TempFault::WrongSizeHuge: return "wrong size huge";
    case TempFault::PackedSizeNegative: return "packed size negative";
    case TempFault::PackedSizeHuge: return "packed size huge";
    case TempFault::PackedSizeOversized: return "packed size oversized";
    case TempFault::PackedSizeLie: return "packed size lie";
    case TempFault::Trickle: return "trickle";
    case TempFault::PackedDecodedBelowBlock: return "decoded below block";
    case TempFault::PackedBlockTooSmall: return "block too small";
    case TempFault::PackedBlockBeyondReceived: return "block beyond received";
    case TempFault::PackedDecodedBeyondPlane: return "decoded beyond plane";
    case TempFault::PackedRunsExceedDecoded: return "runs exceed decoded";
    case TempFault::PackedRunHeaderCut: return "run header cut";
    case TempFault::PackedDeltasPastBlock: return "deltas past block";
    case TempFault::PackedNegativeCount: return "negative count";
    case TempFault::PackedShortRuns: return "short runs";
    case TempFault::PackedNegativeDecoded: return "negative decoded";
    case TempFault::PackedNegativeBlock: return "negative block";
    }
    return "?";
}

bool ParseTempContent(const std::string& name, TempContent* out) {
    // Wrap and Spikes are not in the table, so their names are refused like unknown ones, and out
    // is then left untouched.
    const struct {
        const char* name;
        TempContent content;
    } names[] = {{"smooth", TempContent::Smooth}, {"noisy", TempContent::Noisy}, {"flat", TempContent::Flat},
                 {"gradient", TempContent::Gradient}, {"hotspot", TempContent::HotSpot}};
    for (const auto& n : names) {
        if (name == n.name) {
            *out = n.content;
            return true;
        }
    }
    return false;
}

// The three values repeat at different periods, so a reader can tell them apart: frame 400 gives
// 35400, 30400 and 30150.
HeadTemperatures HeadTemperaturesAt(uint32_t index) {
    return {35000 + static_cast<int32_t>(index % 1000), 30000 + static_cast<int32_t>(index % 500),
            30000 + static_cast<int32_t>(index % 250)};
}

namespace {

// Height of the hot spot above its background by squared distance from its peak:
// 1500 exp(-(r / 3.5)^4), flat on top and gone past five pixels.
constexpr int kSpotReach = 5;
// Indexed by squared distance, up to 5 * 5 + 5 * 5 = 50, hence 51 entries. The peak is 1500 and a
// distance of five straight pixels leaves 23. The table is built once, on first use.
const std::vector<uint32_t>& SpotProfile() {
    static const std::vector<uint32_t> profile = [] {
        std::vector<uint32_t> p(2 * kSpotReach * kSpotReach + 1);
        for (size_t r2 = 0; r2 < p.size(); ++r2) {
            const double q = static_cast<double>(r2) / (3.5 * 3.5);
            p[r2] = static_cast<uint32_t>(std::lround(1500.0 * std::exp(-q * q)));
        }
        return p;
    }();
    return profile;
}

}  // namespace

TempStream::TempStream(TempStreamConfig config) : config_(std::move(config)) {}

TempStream::~TempStream() { Stop(); }

std::vector<uint16_t> TempStream::MakeSamples(const TempStreamConfig& config, uint32_t index) {
    const size_t w = config.width;
    const size_t h = config.height;
    // Frames a whole cycle apart get identical samples, which is what lets MakeCache store one
    // body per slot.
    if (config.cycle > 0) index %= config.cycle;
    std::vector<uint16_t> s(w * h);
    // The random state is derived from seed and index alone, so any frame can be made again
    // without making the ones before it. Zero is replaced because XorShift could not leave it.
    uint32_t state = (config.seed * 2654435761u) ^ (index * 40503u) ^ 0x9E3779B9u;
    if (state == 0) state = 1;
    for (size_t y = 0; y < h; ++y) {
        for (size_t x = 0; x < w; ++x) {
            const uint32_t ramp = static_cast<uint32_t>((x + y + index) % 64);
            uint32_t v = 0;
            switch (config.content) {
            // Neighbouring samples differ by at most 63, also where the ramp falls back and at row
            // ends, so each step fits a signed byte.
            case TempContent::Smooth: v = 3000 + ramp; break;
            case TempContent::Noisy: v = 3000 + (XorShift(state) & 0x3FF); break;
            // The unsigned subtraction wraps below zero and the cast to 16 bits keeps it: 0 - 4
            // becomes 0xFFFC, so the values lie between 0xFFFC and 4 across the wrap.
            case TempContent::Wrap: v = static_cast<uint32_t>((x + 2 * y + index) % 9) - 4u; break;
            // Columns 7, 68, 129 and so on jump by 5000, too far for a byte delta, so Pack starts
            // a new run at the spike and another after it.
            case TempContent::Spikes: v = 3000 + ramp + ((x % 61 == 7) ? 5000 : 0); break;
            case TempContent::Flat: v = 3000; break;
            case TempContent::Gradient: v = 2800 + static_cast<uint32_t>((x * 400) / w + (y * 200) / h); break;
            case TempContent::HotSpot: {
                // Puts the centre between 4 and w - 5. At width 640 it starts at 4, moves three
                // pixels a frame and wraps at 632, so frame 211 has it at 633 % 632 + 4 = 5.
                // Widths up to 8 use modulus 1, which keeps the divisor from being zero.
                const long dx = static_cast<long>(x) - static_cast<long>((index * 3) % (w > 8 ? w - 8 : 1) + 4);
                const long dy = static_cast<long>(y) - static_cast<long>(h / 3 + 4);
                const bool near = std::labs(dx) <= kSpotReach && std::labs(dy) <= kSpotReach;
                // The near test also keeps the table index within 50. With a height of 512 the
                // centre row is 174, where the peak is 2900 + 33 + 1500 = 4433.
                v = 2900 + static_cast<uint32_t>((y * 100) / h) + (near ? SpotProfile()[dx * dx + dy * dy] : 0);
                break;
            }
            }
            s[y * w + x] = static_cast<uint16_t>(v);
        }
    }
    return s;
}

uint32_t TempStream::Checksum(const uint16_t* samples, size_t count) {
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < count; ++i) {
        // Splits each sample low byte first, so the sum does not depend on the host's byte order.
        const uint8_t bytes[2] = {static_cast<uint8_t>(samples[i]), static_cast<uint8_t>(samples[i] >> 8)};
        for (uint8_t b : bytes) {
            hash ^= b;
            hash *= 16777619u;
        }
    }
    return hash;
}

// Starts a run with a full sample and adds byte deltas while they fit. The samples 3000, 3001,
// 3005, 8000 give a run of 3000 with deltas 1 and 4, then a run of 8000 with none: 8 + 8 + 6 = 22
// block bytes for 8 decoded ones. Since maxRun caps the deltas, a run holds up to maxRun + 1
// samples.
std::vector<uint8_t> TempStream::Pack(const uint16_t* samples, size_t count, int maxRun) {
    std::vector<uint8_t> out(8, 0);
    size_t i = 0;
    while (i < count) {
        const size_t runStart = out.size();
        Append16(out, samples[i]);
        Append32(out, 0);
        uint16_t prev = samples[i];
        uint32_t deltas = 0;
        ++i;
        while (i < count && (maxRun <= 0 || deltas < static_cast<uint32_t>(maxRun))) {
            // The step as the reader applies it: 16-bit wrap-around.
            const int16_t step = static_cast<int16_t>(static_cast<uint16_t>(samples[i] - prev));
            if (step < -128 || step > 127) break;
            out.push_back(static_cast<uint8_t>(static_cast<int8_t>(step)));
            prev = samples[i];
            ++deltas;
            ++i;
        }
        // The count is filled in once the run has ended. It is reached by offset, because growing
        // the vector may move its storage.
        Put32(&out[runStart + 2], deltas);
    }
    Put32(&out[0], static_cast<uint32_t>(count * 2));
    Put32(&out[4], static_cast<uint32_t>(out.size()));
    return out;
}

bool TempStream::Start() {
    // The Serving test comes first, so a second Start cannot replace the listener of a running
    // thread.
    if (Serving() || !Listen(config_.ip, config_.port)) return false;
    // Repeating frames are made before any client comes, so pacing starts even.
    if (config_.cycle > 0) MakeCache();
    baseStamp_ = plat::FileTimeNow();
    return StartServing();
}

const TempFaultStep* TempStream::FaultAt(uint32_t index) const {
    // The first step for a frame wins; later ones for the same frame have no effect.
    for (const TempFaultStep& step : config_.script) {
        if (step.frame == index) return &step;
    }
    return nullptr;
}

int TempStream::Serve(int fd) {
    if (SendFrames(fd) != Outcome::ListenerDown) return -1;
    // SendFrames advances the counter before it sends, so the frame that asked for the pause is
    // the one before nextIndex_.
    const TempFaultStep* step = FaultAt(nextIndex_ - 1);
    return step ? step->param : 0;
}

TempStream::Outcome TempStream::SendFrames(int fd) {
    using Clock = std::chrono::steady_clock;
    // Restarted for each client, so time without a connection does not count as lateness.
    Clock::time_point due = Clock::now();
    while (!Stopping()) {
        if (config_.frameLimit != 0 && nextIndex_ >= config_.frameLimit) {
            // All frames sent: hold the connection until the reader leaves.
            char byte;
            int r = plat::WaitReadable(fd, kAcceptPollMs);
            if (r < 0) return Outcome::Closed;
            // Incoming bytes are read and thrown away; a result of zero or less means the reader
            // has gone.
            if (r > 0 && plat::RecvSome(fd, &byte, 1) <= 0) return Outcome::Closed;
            continue;
        }
        if (config_.fps > 0) {
            const auto now = Clock::now();
            if (due > now) {
                const int ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count());
                if (ms > 0 && !Pause(ms)) return Outcome::Closed;
            }
            const auto period = std::chrono::microseconds(1000000 / config_.fps);
            // Frames whose time passed long ago while the link was backed up are
            // never sent; their indices are skipped.
            const auto limited = [this] { return config_.frameLimit != 0 && nextIndex_ >= config_.frameLimit; };
            // With 25 fps and a limit of 3 periods, a frame due 210 ms ago is dropped, as are the
            // next two at 170 and 130 ms; the fourth, 90 ms late, is sent at once. A script step
            // on a dropped index never runs.
            while (config_.dropLatePeriods > 0 && !limited() && Clock::now() - due > config_.dropLatePeriods * period) {
                ++nextIndex_;
                ++framesDropped_;
                due += period;
            }
            // Advances from the planned time and not from now, so small delays are made up and the
            // average rate holds.
            due += period;
            // Dropping may have used up the frame limit; going round again reaches the holding
            // branch instead of sending one frame too many.
            if (limited()) continue;
        }
        // The index is used up even if the send fails, so a reader that reconnects sees a gap and
        // a scripted fault does not strike again.
        const uint32_t index = nextIndex_++;
        Outcome outcome = SendFrame(fd, index);
        if (outcome != Outcome::Continue) return outcome;
    }
    return Outcome::Closed;
}

bool TempStream::Send(int fd, const uint8_t* data, size_t length) { return plat::SendAll(fd, data, length); }

TempStream::Outcome TempStream::Trickle(int fd, const std::vector<uint8_t>& frame, int bytesPerSecond) {
    using Clock = std::chrono::steady_clock;
    constexpr auto kLongest = std::chrono::seconds(10);
    const int rate = bytesPerSecond > 0 ? bytesPerSecond : 1;
    const auto start = Clock::now();
    size_t sent = 0;
    while (sent < frame.size()) {
        const auto elapsed = Clock::now() - start;
        if (elapsed >= kLongest) return Outcome::Closed;
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
        // The bytes owed by now, plus one so that the first goes out at once. At 100 bytes a
        // second, 6 bytes are due after 50 ms.
        const size_t due = static_cast<size_t>(ms * rate / 1000) + 1;
        if (due > sent) {
            const size_t n = std::min(due, frame.size()) - sent;
            if (!Send(fd, frame.data() + sent, n)) return Outcome::Closed;
            sent += n;
        } else if (!Pause(static_cast<int>(1000 / rate > 0 ? std::min(1000 / rate, 50) : 1))) {
            return Outcome::Closed;
        }
    }
    ++framesSent_;
    return Outcome::Continue;
}

// Builds the samples, then the body, then the fields the head announces, letting the fault change
// each in turn before anything is sent. Only frames that went out completely count in framesSent_,
// and that includes malformed ones.
TempStream::Outcome TempStream::SendFrame(int fd, uint32_t index) {
    const TempFaultStep* step = FaultAt(index);
    const TempFault fault = step ? step->fault : TempFault::None;
    if (fault != TempFault::None) {
        char line[96];
        snprintf(line, sizeof line, "fault %s at %u", TempFaultName(fault), index);
        Note(line);
    }
    if (fault == TempFault::ListenerDown) return Outcome::ListenerDown;
    if (fault == TempFault::StallBeforeHead && !Pause(step->param)) return Outcome::Closed;

    const size_t count = static_cast<size_t>(config_.width) * config_.height;
    const size_t plainBytes = count * 2;
    // Faulty frames are built afresh below, so the shared cached bodies are never altered.
    if (config_.cycle > 0 && fault == TempFault::None) return SendCached(fd, index);
    std::vector<uint16_t> samples = MakeSamples(config_, index);

    uint8_t head[temphead::kBytes] = {};
    uint16_t width = config_.width;
    uint16_t height = config_.height;
    std::vector<uint8_t> body;
    if (fault == TempFault::WrongSize) {
        if (step->param != 0) {
            // For 320 x 256 param is 320 << 16 | 256 = 20971776. The cast to unsigned before the
            // shift keeps widths from 32768 up from being sign-extended.
            width = static_cast<uint16_t>(static_cast<uint32_t>(step->param) >> 16);
            height = static_cast<uint16_t>(step->param & 0xFFFF);
        } else {
            // A side of 1 becomes 2, so the announced size differs from the configured one even
            // for the smallest frame.
            width = static_cast<uint16_t>(width > 1 ? width / 2 : 2);
            height = static_cast<uint16_t>(height > 1 ? height / 2 : 2);
        }
        samples.assign(static_cast<size_t>(width) * height, 1234);
    }
    // Taken after WrongSize has replaced the samples and before any packing, so it describes the
    // samples and not the bytes on the wire.
    const uint32_t checksum = Checksum(samples.data(), samples.size());
    bool packed = false;
    if (config_.packing == TempPacking::Packed && fault != TempFault::WrongSize && fault != TempFault::PackedSizeLie) {
        body = Pack(samples.data(), samples.size(), config_.maxRun);
        // A packed body must be strictly smaller than the plain one to be used; otherwise plain
        // samples follow and the announced packed size is 0.
        packed = body.size() < plainBytes;
    }
    if (!packed) {
        body.clear();
        for (uint16_t v : samples) Append16(body, v);
    }
    int64_t packedSize = packed ? static_cast<int64_t>(body.size()) : 0;

    // Malformed packed blocks start from a good one of the same samples.
    if (fault >= TempFault::PackedDecodedBelowBlock) {
        body = Pack(samples.data(), samples.size(), config_.maxRun);
        std::vector<size_t> runs = RunOffsets(body);
        auto setBlockBytes = [&](uint32_t v) { Put32(&body[4], v); };
        switch (fault) {
        case TempFault::PackedDecodedBelowBlock: Put32(&body[0], static_cast<uint32_t>(body.size() - 1)); break;
        case TempFault::PackedBlockTooSmall:
            // One byte short of the smallest block with a run, 8 + 6 = 14.
            body.resize(13);
            setBlockBytes(13);
            break;
        case TempFault::PackedBlockBeyondReceived: setBlockBytes(static_cast<uint32_t>(body.size() + 10)); break;
        case TempFault::PackedDecodedBeyondPlane: Put32(&body[0], static_cast<uint32_t>(plainBytes + 2)); break;
        case TempFault::PackedRunsExceedDecoded:
            // Adds a complete run of one sample after the last while the decoded size stays, so
            // the runs hold two bytes more than announced.
            Append16(body, 77);
            Append32(body, 0);
            setBlockBytes(static_cast<uint32_t>(body.size()));
            break;
        case TempFault::PackedRunHeaderCut:
            // Three of a run header's six bytes: the sample and the first byte of the count.
            Append16(body, 77);
            body.push_back(1);
            setBlockBytes(static_cast<uint32_t>(body.size()));
            break;
        case TempFault::PackedDeltasPastBlock:
            Append16(body, 77);
            // The run claims 100 deltas but only 10 follow, and the block size covers just those.
            Append32(body, 100);
            body.insert(body.end(), 10, 1);
            setBlockBytes(static_cast<uint32_t>(body.size()));
            break;
        case TempFault::PackedNegativeCount: Put32(&body[runs.front() + 2], static_cast<uint32_t>(-5)); break;
        case TempFault::PackedShortRuns: {
            const size_t last = runs.back();
            const uint32_t n = Get32(&body[last + 2]);
            // A last run without deltas is removed whole; otherwise its count and its last delta
            // byte go. Either way exactly one sample is missing.
            if (n == 0) {
                body.resize(last);
            } else {
                Put32(&body[last + 2], n - 1);
                body.pop_back();
            }
            setBlockBytes(static_cast<uint32_t>(body.size()));
            break;
        }
        case TempFault::PackedNegativeDecoded: Put32(&body[0], static_cast<uint32_t>(-2)); break;
        case TempFault::PackedNegativeBlock: setBlockBytes(static_cast<uint32_t>(-8)); break;
        default: break;
        }
        // The head announces the true body length for all these faults, so the error lies inside
        // the block and the next head is still where the reader expects it.
        packedSize = static_cast<int64_t>(body.size());
    }
    switch (fault) {
    case TempFault::WrongSizeHuge:
        width = height = 65535;
        packedSize = 0;
        body.clear();
        break;
    case TempFault::PackedSizeNegative:
        packedSize = -100;
        body.clear();
        break;
    case TempFault::PackedSizeHuge:
        packedSize = 0x7FFFFFF0;
        body.clear();
        break;
    case TempFault::PackedSizeOversized:
        body = Pack(samples.data(), samples.size(), config_.maxRun);
        // The resize pads with zeros, or cuts a block that packed badly, so the length is the same
        // for any content: 655376 bytes at 640 x 512.
        body.resize(plainBytes + 16, 0);
        packedSize = static_cast<int64_t>(body.size());
        break;
    case TempFault::PackedSizeLie:
        packedSize = step->param != 0 ? step->param : 32 << 20;
        break;
    default: break;
    }

    FillHead(head, width, height, packedSize, index, checksum);

    if (fault == TempFault::Trickle) {
        // Head and body are joined so that one byte budget covers both and the rate holds across
        // the boundary.
        std::vector<uint8_t> frame(head, head + sizeof head);
        frame.insert(frame.end(), body.begin(), body.end());
        return Trickle(fd, frame, step->param);
    }
    if (fault == TempFault::CloseMidHead) {
        // Sends 60 of the head's 128 bytes. The result is ignored because the connection ends
        // either way.
        Send(fd, head, 60);
        return Outcome::Closed;
    }
    if (!Send(fd, head, sizeof head)) return Outcome::Closed;
    const size_t half = body.size() / 2;
    if (fault == TempFault::CloseMidBody) {
        Send(fd, body.data(), half);
        return Outcome::Closed;
    }
    if (fault == TempFault::StallMidBody) {
        if (!Send(fd, body.data(), half)) return Outcome::Closed;
        if (!Pause(step->param)) return Outcome::Closed;
        // The second part is the size minus half, so an odd body loses no byte.
        if (!Send(fd, body.data() + half, body.size() - half)) return Outcome::Closed;
    } else if (!body.empty() && !Send(fd, body.data(), body.size())) {
        return Outcome::Closed;
    }
    ++framesSent_;
    return Outcome::Continue;
}

// Makes every slot ahead of time, which costs memory: 25 plain frames of 640 x 512 take about 16
// MB.
void TempStream::MakeCache() {
    cachedBodies_.assign(config_.cycle, {});
    cachedSums_.assign(config_.cycle, 0);
    cachedPacked_.assign(config_.cycle, false);
    for (uint32_t slot = 0; slot < config_.cycle; ++slot) {
        std::vector<uint8_t>& body = cachedBodies_[slot];
        const std::vector<uint16_t> samples = MakeSamples(config_, slot);
        cachedSums_[slot] = Checksum(samples.data(), samples.size());
        if (config_.packing == TempPacking::Packed) body = Pack(samples.data(), samples.size(), config_.maxRun);
        // An empty body here means that packing was not asked for; a packed one that saves nothing
        // is replaced by plain samples below.
        cachedPacked_[slot] = !body.empty() && body.size() < samples.size() * 2;
        if (!cachedPacked_[slot]) {
            body.resize(samples.size() * 2);
            memcpy(body.data(), samples.data(), body.size());
        }
    }
}

TempStream::Outcome TempStream::SendCached(int fd, uint32_t index) {
    const uint32_t slot = index % config_.cycle;
    const std::vector<uint8_t>& body = cachedBodies_[slot];
    uint8_t head[temphead::kBytes];
    // The head is made anew for each frame, since index, times and temperatures move on while body
    // and checksum repeat.
    FillHead(head, config_.width, config_.height, cachedPacked_[slot] ? static_cast<int64_t>(body.size()) : 0, index,
             cachedSums_[slot]);
    if (!Send(fd, head, sizeof head) || !Send(fd, body.data(), body.size())) return Outcome::Closed;
    ++framesSent_;
    return Outcome::Continue;
}

void TempStream::FillHead(uint8_t* head, uint16_t width, uint16_t height, int64_t packedSize, uint32_t index,
                          uint32_t checksum) const {
    // Clears the head first, so bytes that no field covers go out as zero.
    memset(head, 0, temphead::kBytes);
    Put16(&head[temphead::kWidth], width);
    Put16(&head[temphead::kHeight], height);
    // The narrowing keeps the two's complement, so -100 goes out as 0xFFFFFF9C and reads back as
    // -100 in an int32.
    Put32(&head[temphead::kPackedSize], static_cast<uint32_t>(packedSize));
    head[temphead::kType] = 2;
    Put16(&head[temphead::kScale], 10);
    Put16(&head[temphead::kOffset], static_cast<uint16_t>(-273));
    const HeadTemperatures temps = HeadTemperaturesAt(index);
    Put32(&head[temphead::kFpaTemp], static_cast<uint32_t>(temps.fpa));
    Put32(&head[temphead::kShellTemp], static_cast<uint32_t>(temps.shell));
    head[temphead::kGpioInput] = static_cast<uint8_t>(index & 3);
    // In units of 100 ns: 25 fps gives 400000, or 40 ms, and the same step serves flat-out
    // streams. The stamp follows the index and not the clock, so dropped frames show as jumps.
    const uint64_t period = config_.fps > 0 ? 10000000u / static_cast<uint32_t>(config_.fps) : 400000u;
    Put64(&head[temphead::kTimestamp], baseStamp_ + period * index);
    Put32(&head[temphead::kShellTempHW], static_cast<uint32_t>(temps.shellHW));
    Put32(&head[temphead::kFrameIndex], index);
    Put32(&head[temphead::kChecksum], checksum);
    timespec now{};
    // Read as the last field, just before the caller sends. A reader on the same machine can
    // subtract it from its own monotonic clock to get the delay.
    clock_gettime(CLOCK_MONOTONIC, &now);
    Put64(&head[temphead::kSendTime], static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec));
}

}  // namespace camsim
