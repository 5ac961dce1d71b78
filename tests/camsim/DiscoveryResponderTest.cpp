// The discovery responder's message handling, called directly: no sockets.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DiscoveryResponder.h"

namespace {

using camsim::Destination;
using camsim::DiscoveryKnobs;
using camsim::DiscoveryResponder;
using camsim::Outgoing;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kAddress = 0x0A4D000Bu;  // 10.77.0.11

// Reads the low byte first, without a bounds check: the caller must have made sure that the
// message reaches past at + 1.
uint16_t U16(const Bytes& m, size_t at) { return static_cast<uint16_t>(m[at] | (m[at + 1] << 8)); }
uint32_t U32(const Bytes& m, size_t at) {
    return static_cast<uint32_t>(m[at]) | static_cast<uint32_t>(m[at + 1]) << 8 |
           static_cast<uint32_t>(m[at + 2]) << 16 | static_cast<uint32_t>(m[at + 3]) << 24;
}

// The real size and the declared length are separate, so a test can make them disagree: Request(0,
// 8, 9) is 8 bytes long but claims 9. The length must be at least 1 because the type byte is
// written unconditionally, while the other writes stop at the end of the buffer.
Bytes Request(uint32_t body, size_t length = 8, uint16_t declared = 8) {
    Bytes m(length, 0);
    m[0] = 0;
    if (length >= 4) m[2] = static_cast<uint8_t>(declared), m[3] = static_cast<uint8_t>(declared >> 8);
    for (size_t i = 0; i < 4 && 4 + i < length; ++i) m[4 + i] = static_cast<uint8_t>(body >> (8 * i));
    return m;
}

// The head declares 88 whatever the real length is, which is how the 87 and 89 byte cases become
// malformed. The id belongs in bytes 4 to 35, and a longer one would be overwritten by the fill.
// With fill 5, the network record starts with 5 + 36 = 41.
Bytes ConfigIP(const std::string& id, uint8_t fill, size_t length = 88) {
    Bytes m(length, 0);
    m[0] = 82;
    m[2] = 88;
    for (size_t i = 0; i < id.size() && 4 + i < length; ++i) m[4 + i] = static_cast<uint8_t>(id[i]);
    for (size_t i = 36; i < length; ++i) m[i] = static_cast<uint8_t>(fill + i);
    return m;
}

// The bound on strnlen keeps a field without a terminating zero from running into the next one.
// The message must hold at least at + size bytes.
std::string Text(const Bytes& m, size_t at, size_t size) {
    const char* p = reinterpret_cast<const char*>(m.data() + at);
    return std::string(p, strnlen(p, size));
}

// The size is compared first, so the reads behind it are not reached for a short datagram. The 224
// bytes are the 4-byte head, the 216-byte basic record and the 4-byte address at offset 220.
bool IsAnswerFor(const Outgoing& o, const std::string& id) {
    return o.bytes.size() == 224 && U16(o.bytes, 0) == 1 && U16(o.bytes, 2) == 224 && Text(o.bytes, 4, 32) == id &&
           U32(o.bytes, 220) == kAddress;
}

std::vector<Outgoing> Handle(DiscoveryResponder& r, const Bytes& m) { return r.Handle(m.data(), m.size()); }

TEST(DiscoveryResponder, AnswerCarriesTheBasicRecordAndTheAddress) {
    DiscoveryResponder r(camsim::MakeDiscoveryCamera("CAM-A", kAddress));
    const auto out = Handle(r, Request(0));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].to, Destination::Sender);
    ASSERT_TRUE(IsAnswerFor(out[0], "CAM-A"));
    // Basic record fields at the offsets of its table, 4 bytes into the answer.
    EXPECT_EQ(Text(out[0].bytes, 4 + 144, 32), "T256M-SIM-1.0");
    EXPECT_EQ(U16(out[0].bytes, 4 + 176), 256);
    EXPECT_EQ(U16(out[0].bytes, 4 + 178), 192);
    EXPECT_EQ(U16(out[0].bytes, 4 + 180), 25);

    // The request body selects where the answer goes: 0 sends it back to the sender, 1 to the
    // answer port. The content is the same kind of answer in both cases.
    const auto out1 = Handle(r, Request(1));
    ASSERT_EQ(out1.size(), 1u);
    EXPECT_EQ(out1[0].to, Destination::AnswerPort);
    EXPECT_TRUE(IsAnswerFor(out1[0], "CAM-A"));
}

TEST(DiscoveryResponder, MalformedRequestsGoUnanswered) {
    DiscoveryResponder r(camsim::MakeDiscoveryCamera("CAM-A", kAddress));
    // The cases cover wrong real sizes, a wrong declared length, a body other than 0 or 1, and
    // types that are not requests. The two IP configurations carry the right id, so only their
    // length can be the reason for refusing them.
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"empty", Bytes{}},
        {"head only", Request(0, 4)},
        {"7 bytes", Request(0, 7)},
        {"9 bytes", Request(0, 9)},
        {"declared 9", Request(0, 8, 9)},
        {"body 2", Request(2)},
        {"unknown type", Bytes{9, 0, 8, 0, 0, 0, 0, 0}},
        {"answer type", Bytes{1, 0, 8, 0, 0, 0, 0, 0}},
        {"short IP configuration", ConfigIP("CAM-A", 1, 87)},
        {"long IP configuration", ConfigIP("CAM-A", 1, 89)},
    };
    for (const auto& c : cases) EXPECT_TRUE(Handle(r, c.second).empty()) << c.first;
    // Refused messages are still written to the journal, one entry for each, even the empty one.
    EXPECT_EQ(r.Journal().size(), cases.size());
    // Nothing of that changed the network record.
    EXPECT_EQ(r.Camera().network, camsim::MakeDiscoveryCamera("CAM-A", kAddress).network);
}

TEST(DiscoveryResponder, MarkerIsJournaledWithItsNumberAndNeverAnswered) {
    DiscoveryResponder r(camsim::MakeDiscoveryCamera("CAM-A", kAddress));
    DiscoveryKnobs loud;
    // With the flood knob set, a marker wrongly treated as a request would bring a burst of
    // replies.
    loud.flood = 5;
    r.SetKnobs(loud);
    // The number is stored low byte first: 0x39, 0x30 gives 0x3039, which is 12345.
    const Bytes marker = {0x7E, 0x7E, 8, 0, 0x39, 0x30, 0, 0};  // number 12345
    EXPECT_TRUE(Handle(r, marker).empty());
    Bytes longer = marker;
    // One extra byte is enough to stop it being a marker. It is then journaled by its type,
    // 0x7E7E, or 32382 in decimal.
    longer.push_back(0);
    EXPECT_TRUE(Handle(r, longer).empty());
    EXPECT_EQ(r.Journal(), (std::vector<std::string>{"marker 12345", "ignored: type 32382"}));
}

TEST(DiscoveryResponder, KnobsShapeTheReplies) {
    struct Case {
        const char* name;
        DiscoveryKnobs knobs;
        uint32_t body;
        size_t replies;     // total datagrams
        size_t answers;     // of them proper answers
        bool strayFirst;    // first datagram is no answer of any length
        bool shortSecond;   // a short datagram with a valid head follows it
    };
    DiscoveryKnobs twice, stray, shortOne, flood, silent0, silent1, both;
    twice.answerTwice = true;
    stray.strayFirst = true;
    shortOne.shortFirst = true;
    // The flood value is the total number of answers, not an addition to the normal one: the case
    // below expects exactly 1500.
    flood.flood = 1500;
    silent0.silence = camsim::kSilentBody0;
    silent1.silence = camsim::kSilentBody1;
    both.strayFirst = both.shortFirst = true;
    // Replies exceed answers where a stray or a short datagram is added, since neither passes
    // IsAnswerFor. With both knobs set there are 3 datagrams: the stray, the short one, then the
    // single proper answer.
    const std::vector<Case> cases = {
        {"plain", {}, 0, 1, 1, false, false},
        {"twice", twice, 0, 2, 2, false, false},
        {"twice, body 1", twice, 1, 2, 2, false, false},
        {"stray first", stray, 0, 2, 1, true, false},
        {"short first", shortOne, 0, 2, 1, false, false},
        {"stray and short", both, 1, 3, 1, true, true},
        {"flood", flood, 0, 1500, 1500, false, false},
        {"silent body 0, asked body 0", silent0, 0, 0, 0, false, false},
        {"silent body 0, asked body 1", silent0, 1, 1, 1, false, false},
        {"silent body 1, asked body 1", silent1, 1, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        // A new responder for each case keeps knobs and journal entries from carrying over.
        DiscoveryResponder r(camsim::MakeDiscoveryCamera("CAM-A", kAddress));
        r.SetKnobs(c.knobs);
        const auto out = Handle(r, Request(c.body));
        // This has to stop the test on a mismatch, because the checks below index into the replies
        // without looking at the size again.
        ASSERT_EQ(out.size(), c.replies) << c.name;
        size_t answers = 0;
        for (const Outgoing& o : out) {
            // Stray and short datagrams must go to the same destination as the answer, or a client
            // listening there would not meet them.
            EXPECT_EQ(o.to, c.body == 0 ? Destination::Sender : Destination::AnswerPort) << c.name;
            if (IsAnswerFor(o, "CAM-A")) ++answers;
        }
        EXPECT_EQ(answers, c.answers) << c.name;
        if (c.strayFirst) {
            EXPECT_NE(U16(out[0].bytes, 0), 1) << c.name;
        }
        if (c.knobs.shortFirst) {
            // The short datagram comes second when a stray one precedes it, otherwise first. Its
            // head still announces type 1 and 224 bytes, so a receiver can tell it from an answer
            // only by the number of bytes that arrived.
            const Outgoing& s = out[c.knobs.strayFirst ? 1 : 0];
            EXPECT_LT(s.bytes.size(), 224u) << c.name;
            EXPECT_EQ(U16(s.bytes, 0), 1) << c.name;
            EXPECT_EQ(U16(s.bytes, 2), 224) << c.name;
        }
    }
}

TEST(DiscoveryResponder, IpConfigurationIsAppliedOnlyForItsOwnId) {
    const camsim::DiscoveryCamera initial = camsim::MakeDiscoveryCamera("CAM-A", kAddress);
    DiscoveryResponder r(initial);

    // A configuration for another camera's id is met with silence and leaves the record alone, so
    // several cameras can hear the same message.
    EXPECT_TRUE(Handle(r, ConfigIP("CAM-B", 5)).empty());
    EXPECT_EQ(r.Camera().network, initial.network);

    const Bytes mine = ConfigIP("CAM-A", 5);
    const auto out = Handle(r, mine);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].to, Destination::AnswerPort);
    // The acknowledgement is a 4-byte head and the 32-byte id field. Its type, 83, is the
    // request's 82 plus one.
    ASSERT_EQ(out[0].bytes.size(), 36u);
    EXPECT_EQ(U16(out[0].bytes, 0), 83);
    EXPECT_EQ(U16(out[0].bytes, 2), 36);
    EXPECT_EQ(Text(out[0].bytes, 4, 32), "CAM-A");
    // The new record is bytes 36..87 of the message, whole.
    const auto network = r.Camera().network;
    EXPECT_TRUE(std::equal(network.begin(), network.end(), mine.begin() + 36));
}

TEST(DiscoveryResponder, IpConfigurationKnobs) {
    DiscoveryKnobs other, silent, stray;
    // This knob puts "OTHER-" in front of the camera's id in the acknowledgement. The new record
    // is not applied then, although a reply is sent.
    other.ackOtherId = true;
    silent.silence = camsim::kSilentConfig;
    stray.strayFirst = stray.shortFirst = true;
    struct Case {
        const char* name;
        DiscoveryKnobs knobs;
        size_t replies;
        std::string ackId;  // of the last reply; empty: none
        bool applied;
    };
    const std::vector<Case> cases = {
        {"acknowledged with another id", other, 1, "OTHER-CAM-A", false},
        {"silent", silent, 0, "", false},
        {"stray and short first", stray, 3, "CAM-A", true},
    };
    for (const Case& c : cases) {
        const camsim::DiscoveryCamera initial = camsim::MakeDiscoveryCamera("CAM-A", kAddress);
        DiscoveryResponder r(initial);
        r.SetKnobs(c.knobs);
        const auto out = Handle(r, ConfigIP("CAM-A", 9));
        ASSERT_EQ(out.size(), c.replies) << c.name;
        // An empty ackId marks the case without replies, where calling back() on the empty vector
        // would be undefined.
        if (!c.ackId.empty()) {
            EXPECT_EQ(Text(out.back().bytes, 4, 32), c.ackId) << c.name;
        }
        EXPECT_EQ(r.Camera().network != initial.network, c.applied) << c.name;
    }
}

TEST(DiscoveryResponder, MadeCameraFollowsTheRecordTables) {
    // The 40-character id is longer than its 32-byte field, so 31 characters must remain with a
    // zero in byte 31.
    const camsim::DiscoveryCamera c = camsim::MakeDiscoveryCamera(std::string(40, 'L'), 0xC0A801C9u);
    // Copied into Bytes because the reading helpers take that type.
    const Bytes basic(c.basicInfo.begin(), c.basicInfo.end());
    const Bytes net(c.network.begin(), c.network.end());
    EXPECT_EQ(Text(basic, 0, 32), std::string(31, 'L'));  // cut to the field less one byte
    EXPECT_EQ(basic[31], 0);
    EXPECT_EQ(net[0], 1);                   // static address in use
    EXPECT_EQ(U32(net, 4), 0xC0A801C9u);    // 192.168.1.201
    EXPECT_EQ(U32(net, 8), 0xFFFFFF00u);
    EXPECT_EQ(U16(net, 26), 1500);
    EXPECT_EQ(net[20], 0x02);
}

}  // namespace
