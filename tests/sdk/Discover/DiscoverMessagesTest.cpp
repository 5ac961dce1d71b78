// Message checks and collection steps of discovery, fed through local datagram
// socket pairs: nothing here touches a network interface or broadcasts.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Discover/ThaloxDiscover.h"
#include "shared/Log.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Stores the low byte first: 224 becomes E0 00. The caller must make sure that at + 1 is inside
// the message.
void Put16(Bytes& m, size_t at, uint16_t v) {
    m[at] = static_cast<uint8_t>(v);
    m[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Layouts written from the message tables: head {type, length}, then the body.
Bytes Message(uint16_t type, uint16_t declared, size_t actual) {
    // The declared length and the real size are separate, so a message can contradict itself. Head
    // fields are written only where they fit, and the body stays zero.
    Bytes m(actual, 0);
    if (actual >= 2) Put16(m, 0, type);
    if (actual >= 4) Put16(m, 2, declared);
    return m;
}

// Builds a valid 224-byte answer: head at 0, id at 4 to 35, filler from 36, address at 220 to 223
// with the low byte first. The default address 0x0A4D000B is stored as 0B 00 4D 0A.
Bytes Answer(const std::string& id, uint32_t ip = 0x0A4D000Bu) {
    Bytes m = Message(1, 224, 224);
    // Longer ids are cut at 32 bytes; shorter ones are ended by the zeros that Message left.
    memcpy(m.data() + 4, id.data(), std::min<size_t>(id.size(), 32));
    for (int i = 0; i < 4; ++i) m[220 + i] = static_cast<uint8_t>(ip >> (8 * i));
    // A changing pattern lets a comparison of the whole body notice shifted or missing bytes. The
    // cast wraps: byte 36 is 252, byte 37 is 259 - 256 = 3. Starting behind the id keeps its
    // terminator intact.
    for (size_t i = 4 + 32; i < 220; ++i) m[i] = static_cast<uint8_t>(i * 7);
    return m;
}

// 36 bytes are the 4-byte head and the 32-byte id, with nothing after it.
Bytes Ack(const std::string& id) {
    Bytes m = Message(83, 36, 36);
    memcpy(m.data() + 4, id.data(), std::min<size_t>(id.size(), 32));
    return m;
}

// An id of 32 characters fills its field and has no terminator, so the length search must stop at
// 32.
std::string IdOf(const DiscoverCameraNode* n) {
    const char* id = n->info.basicInfo.cameraId;
    return std::string(id, strnlen(id, 32));
}

std::vector<std::string> Ids(const DiscoverCameraNode* n) {
    std::vector<std::string> out;
    for (; n != nullptr; n = n->next) out.push_back(IdOf(n));
    return out;
}

// Builds a list in the order of the ids; no ids give a null list. The caller owns the nodes and
// releases them with Thalox_DiscoverCamerasFree, directly or after a merge.
DiscoverCameraNode* ListOf(const std::vector<std::string>& ids) {
    DiscoverCameraNode* head = nullptr;
    // Points at the link to fill next, first the head and then each node's next, so the first node
    // needs no special case.
    DiscoverCameraNode** tail = &head;
    for (const std::string& id : ids) {
        auto* n = static_cast<DiscoverCameraNode*>(calloc(1, sizeof(DiscoverCameraNode)));
        memcpy(n->info.basicInfo.cameraId, id.data(), std::min<size_t>(id.size(), 32));
        *tail = n;
        tail = &n->next;
    }
    return head;
}

// A connected pair of local datagram sockets; [0] is read by the code under test.
struct Pair {
    // If the pair cannot be made, the -1 values keep the destructor from closing descriptors it
    // does not own.
    int fd[2] = {-1, -1};
    Pair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, fd), 0); }
    ~Pair() {
        for (int f : fd)
            if (f >= 0) close(f);
    }
    // Sends without blocking forever: gives up when stop is set.
    bool Send(const Bytes& m, const std::atomic<bool>* stop = nullptr) {
        // A full queue makes the non-blocking send fail with EAGAIN. The loop then waits up to 10
        // ms for room and tries again, so a set stop flag is noticed soon even if nobody reads any
        // more. Without a stop flag it goes on for as long as the queue stays full.
        for (;;) {
            if (send(fd[1], m.data(), m.size(), MSG_DONTWAIT | MSG_NOSIGNAL) == static_cast<ssize_t>(m.size()))
                return true;
            // Anything but a full queue or an interrupted call is final, since trying again would
            // not help.
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
            if (stop != nullptr && *stop) return false;
            pollfd p{fd[1], POLLOUT, 0};
            poll(&p, 1, 10);
        }
    }
};

TEST(DiscoverMessages, AnswerCheckTakesOnlyExactAnswers) {
    struct Case {
        const char* name;
        Bytes bytes;
        ssize_t received;
        bool accepted;
    };
    const Bytes good = Answer("CAM");
    // The received count is given apart from the bytes, as a receive call would report it. Several
    // rows keep a perfect answer in the buffer and change only the count, so the count alone must
    // cause the refusal.
    const std::vector<Case> cases = {
        {"exact answer", good, 224, true},
        {"short datagram with a valid head", good, 223, false},
        {"a quarter of an answer", good, 56, false},
        {"longer datagram", Message(1, 224, 300), 300, false},
        {"empty", good, 0, false},
        {"receive error", good, -1, false},
        {"request type", Message(0, 224, 224), 224, false},
        {"acknowledgement type", Message(83, 224, 224), 224, false},
        {"declared length 223", Message(1, 223, 224), 224, false},
        {"declared length 0", Message(1, 0, 224), 224, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Discover_IsAnswer(c.bytes.data(), c.received), c.accepted) << c.name;
    }
    // The count is right here, so only the null pointer can cause the refusal.
    EXPECT_FALSE(Discover_IsAnswer(nullptr, 224));
}

TEST(DiscoverMessages, AcknowledgementCheckNamesTheTarget) {
    Bytes trailing = Ack("CAM-1");
    // The id starts at 4 and "CAM-1" takes 4 to 8, so its terminator is at 9 and the junk lands at
    // 10 to 13.
    memcpy(trailing.data() + 4 + 6, "junk", 4);  // bytes behind the terminator do not count
    Bytes full32 = Ack(std::string(32, 'Z'));
    struct Case {
        const char* name;
        Bytes bytes;
        ssize_t received;
        std::string id;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"matching id", Ack("CAM-1"), 36, "CAM-1", true},
        {"another id", Ack("CAM-2"), 36, "CAM-1", false},
        {"prefix of the id", Ack("CAM-"), 36, "CAM-1", false},
        {"text equal, junk after terminator", trailing, 36, "CAM-1", true},
        {"32 characters without terminator", full32, 36, std::string(32, 'Z'), true},
        {"short datagram", Ack("CAM-1"), 35, "CAM-1", false},
        {"answer type", Message(1, 36, 36), 36, "", false},
        {"configuration type", Message(82, 36, 36), 36, "", false},
        {"declared length 88", Message(83, 88, 36), 36, "", false},
        {"receive error", Ack("CAM-1"), -1, "CAM-1", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Discover_IsAcknowledgement(c.bytes.data(), c.received, c.id.c_str()), c.accepted) << c.name;
    }
    // The temporary message lives until the end of the full expression, so its data pointer stays
    // valid during the call.
    EXPECT_FALSE(Discover_IsAcknowledgement(Ack("X").data(), 36, nullptr));
}

TEST(DiscoverMessages, MergeListsKeepsTheFirstOfEachIdOnlyWhenBothPhasesFoundSome) {
    struct Case {
        const char* name;
        std::vector<std::string> first, second, expected;
    };
    // Duplicates are removed only if both lists have entries; with one list empty the other comes
    // back unchanged. For example {"A"} and {"B", "A", "B"} give A, B: the second A repeats phase
    // 1, the second B repeats phase 2 itself.
    const std::vector<Case> cases = {
        {"both empty", {}, {}, {}},
        {"only phase 1, duplicates stay", {"A", "A", "B"}, {}, {"A", "A", "B"}},
        {"only phase 2, duplicates stay", {}, {"C", "C"}, {"C", "C"}},
        {"camera in both phases listed once", {"A", "B"}, {"B", "C"}, {"A", "B", "C"}},
        {"duplicates of phase 1 go too", {"A", "A"}, {"B"}, {"A", "B"}},
        {"duplicates of phase 2 go too", {"A"}, {"B", "A", "B"}, {"A", "B"}},
        {"order of first appearance", {"C", "B", "A"}, {"A", "D", "C", "E"}, {"C", "B", "A", "D", "E"}},
        {"empty ids are one id", {"", "A"}, {""}, {"", "A"}},
    };
    for (const Case& c : cases) {
        // The merge takes over both input lists, so only the merged list is freed and the inputs
        // must not be used again.
        DiscoverCameraNode* merged = Discover_MergeLists(ListOf(c.first), ListOf(c.second));
        EXPECT_EQ(Ids(merged), c.expected) << c.name;
        Thalox_DiscoverCamerasFree(&merged);
        EXPECT_EQ(merged, nullptr);
    }
}

TEST(DiscoverMessages, MergeComparesIdsAsTextOfAtMost32Characters) {
    // Both ids fill the field completely, so a comparison that looked for a terminator would run
    // on into the fields behind it.
    DiscoverCameraNode* first = ListOf({std::string(32, 'Q')});
    DiscoverCameraNode* second = ListOf({std::string(32, 'Q')});
    // The same text followed by different bytes behind a terminator.
    DiscoverCameraNode* a = ListOf({"ID"});
    DiscoverCameraNode* b = ListOf({"ID"});
    // The terminator of "ID" is at 2, so this byte is behind it and must not make the ids differ.
    b->info.basicInfo.cameraId[5] = 'x';
    DiscoverCameraNode* merged = Discover_MergeLists(first, second);
    EXPECT_EQ(Ids(merged).size(), 1u);
    DiscoverCameraNode* merged2 = Discover_MergeLists(a, b);
    EXPECT_EQ(Ids(merged2).size(), 1u);
    Thalox_DiscoverCamerasFree(&merged);
    Thalox_DiscoverCamerasFree(&merged2);
}

TEST(DiscoverMessages, CollectSkipsEverythingButExactAnswers) {
    Pair pair;
    const Bytes a = Answer("CAM-A", 0x0A4D000Bu);
    const Bytes b = Answer("CAM-B", 0x0A58000Du);
    Bytes shortHead = a;
    shortHead.resize(100);
    Bytes oversized = Message(1, 224, 600);
    // Strays stand before and between the two answers. The short one has a valid head but only 100
    // of its 224 bytes, and the oversized one declares 224 but carries 600, so neither may become
    // a node or end the collection.
    const std::vector<Bytes> sequence = {Message(2, 8, 8), shortHead, a, oversized, Message(0, 224, 224), b};
    for (const Bytes& m : sequence) ASSERT_TRUE(pair.Send(m));

    DiscoverCameraNode* list = nullptr;
    EXPECT_EQ(Discover_CollectAnswers(pair.fd[0], 300, kDiscoverAnswerCap, &list), 2);
    // Stops the test if a node is missing, because the lines below follow list->next.
    ASSERT_EQ(Ids(list), (std::vector<std::string>{"CAM-A", "CAM-B"}));
    // The node holds the answer's body bit for bit, the address included.
    EXPECT_EQ(memcmp(&list->info, a.data() + 4, 220), 0);
    EXPECT_EQ(memcmp(&list->next->info, b.data() + 4, 220), 0);
    EXPECT_EQ(list->next->info.ipAddr, 0x0A58000Du);
    EXPECT_EQ(list->next->next, nullptr);
    Thalox_DiscoverCamerasFree(&list);
}

TEST(DiscoverMessages, CollectStopsAtTheCap) {
    Pair pair;
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        // A thread of its own writes, because the socket's queue need not hold this many datagrams
        // before somebody reads. It offers 100 more than the cap, so the collection cannot end for
        // lack of answers.
        for (int i = 0; i < kDiscoverAnswerCap + 100 && !stop; ++i) pair.Send(Answer("N" + std::to_string(i)), &stop);
    });
    DiscoverCameraNode* list = nullptr;
    const int taken = Discover_CollectAnswers(pair.fd[0], 10000, kDiscoverAnswerCap, &list);
    // The collector leaves answers unread, so the writer may be stuck on a full queue. Without
    // this flag before the join, the join could wait forever.
    stop = true;
    writer.join();
    EXPECT_EQ(taken, kDiscoverAnswerCap);
    const std::vector<std::string> ids = Ids(list);
    ASSERT_EQ(ids.size(), static_cast<size_t>(kDiscoverAnswerCap));
    // The numbered ids show that the first answers were taken, in order and without gaps.
    for (int i = 0; i < kDiscoverAnswerCap; ++i) ASSERT_EQ(ids[i], "N" + std::to_string(i));
    Thalox_DiscoverCamerasFree(&list);
}

TEST(DiscoverMessages, CollectAndAcknowledgementWaitEndAtTheDeadlineWhileStraysKeepComing) {
    Pair pair;
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        while (!stop) pair.Send(Message(2, 8, 8), &stop);
    });
    DiscoverCameraNode* list = nullptr;
    // Strays arrive all the time, so a time limit that started again with each datagram would
    // never run out.
    EXPECT_EQ(Discover_CollectAnswers(pair.fd[0], 200, kDiscoverAnswerCap, &list), 0);
    EXPECT_EQ(list, nullptr);
    // The same flood is still running, so the wait for an acknowledgement meets the same
    // condition.
    EXPECT_EQ(Discover_AwaitAcknowledgement(pair.fd[0], 200, "CAM"), THALOX_ERR_RECEIVE);
    stop = true;
    writer.join();
}

TEST(DiscoverMessages, AcknowledgementWaitSkipsOtherDatagrams) {
    struct Case {
        const char* name;
        std::vector<Bytes> sequence;
        int expected;
    };
    Bytes shortAck = Ack("CAM-1");
    // The head and the id text survive the cut to 20 bytes; only the size is wrong.
    shortAck.resize(20);
    const std::vector<Case> cases = {
        {"acknowledgement alone", {Ack("CAM-1")}, THALOX_OK},
        {"after an answer, a stray, a short one and another id",
         {Answer("CAM-1"), Message(2, 8, 8), shortAck, Ack("CAM-2"), Ack("CAM-1")},
         THALOX_OK},
        {"another id only", {Ack("CAM-2")}, THALOX_ERR_RECEIVE},
        {"short acknowledgement only", {shortAck}, THALOX_ERR_RECEIVE},
        {"nothing", {}, THALOX_ERR_RECEIVE},
    };
    for (const Case& c : cases) {
        // A new pair for each case keeps datagrams left unread by one case from reaching the next.
        Pair pair;
        // Everything is queued before the wait starts, so the result does not depend on the timing
        // of a sender.
        for (const Bytes& m : c.sequence) ASSERT_TRUE(pair.Send(m));
        EXPECT_EQ(Discover_AwaitAcknowledgement(pair.fd[0], 200, "CAM-1"), c.expected) << c.name;
    }
}

TEST(DiscoverMessages, BeforeInitialisationNothingIsSent) {
    EXPECT_EQ(Thalox_DiscoverCameras(), nullptr);
    // The missing initialisation is reported even for a null argument, and the filled one below
    // gets the same code.
    EXPECT_EQ(Thalox_DiscoverConfigIP(nullptr), THALOX_ERR_STATE);
    DiscoverConfigIPInfo info{};
    memcpy(info.cameraId, "CAM-1", 5);
    EXPECT_EQ(Thalox_DiscoverConfigIP(&info), THALOX_ERR_STATE);
}

// The log handler receives no context pointer, so the records are gathered in a global.
std::string g_records;
void TakeRecord(int, const char* text, int length) { g_records.append(text, static_cast<size_t>(length)); }

TEST(DiscoverMessages, InitialisationFailsWithoutABroadcastSocket) {
    // No descriptor left: the first socket cannot be made, and nothing is bound.
    const int lowestFree = dup(0);
    ASSERT_GE(lowestFree, 0);
    close(lowestFree);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    // Only the soft limit is lowered, so the process may raise it again afterwards.
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(lowestFree);
    g_records.clear();
    Log_Default()->handler = TakeRecord;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    const int result = _initDiscover();
    // Limit and handler are put back before any result is checked, so a failing check cannot leave
    // them changed for later tests.
    setrlimit(RLIMIT_NOFILE, &saved);
    Log_Default()->handler = nullptr;

    EXPECT_EQ(result, THALOX_ERR_GENERIC);
    EXPECT_NE(g_records.find("_initDiscover:\nwsae " + std::to_string(EMFILE) + "\n\n"), std::string::npos) << g_records;
    EXPECT_EQ(Thalox_DiscoverCameras(), nullptr);
    EXPECT_EQ(Thalox_DiscoverConfigIP(nullptr), THALOX_ERR_STATE);
    _freeDiscover();
}

TEST(DiscoverMessages, FreeReleasesTheListAndClearsThePointer) {
    // Both a null argument and a pointer to an empty list must be accepted.
    Thalox_DiscoverCamerasFree(nullptr);
    DiscoverCameraNode* empty = nullptr;
    Thalox_DiscoverCamerasFree(&empty);
    EXPECT_EQ(empty, nullptr);
    DiscoverCameraNode* list = ListOf({"A", "B", "C"});
    Thalox_DiscoverCamerasFree(&list);
    EXPECT_EQ(list, nullptr);
}

}  // namespace
