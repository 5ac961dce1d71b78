// Alarm frames per second on loopback, client to server and into the server
// alone, beside a plain socket copy of the same bytes (one connection per
// frame, read whole) in the same run.
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "Alarm/AlarmServer.h"
#include "BenchUtil.h"
#include "shared/Log.h"

namespace {

void Quiet(int, const char*, int) {}

// Counts frames as they arrive and frees them at once.
struct Counter {
    AlarmServer* server = nullptr;
    std::mutex mutex;
    std::condition_variable cv;
    int64_t count = 0;
    static void Received(int, AlarmData* frame, void* user) {
        Counter* c = static_cast<Counter*>(user);
        AlarmServer_FreeData(c->server, frame);
        std::lock_guard<std::mutex> lock(c->mutex);
        ++c->count;
        c->cv.notify_all();
    }
    static void Sent(int, AlarmData*, void*) {}
    bool WaitAbove(int64_t n) {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, std::chrono::seconds(5), [&] { return count > n; });
    }
};

std::vector<uint8_t> Frame(size_t bytes) {
    std::vector<uint8_t> attachment(bytes - ALARM_HEADER_SIZE, 7);
    AlarmData header{};
    header.type = 1;
    strcpy(header.sender, "bench");
    const void* data[4] = {attachment.data()};
    int lengths[4] = {int(attachment.size())};
    uint8_t kinds[4] = {AlarmAttach_Jpg};
    AlarmData* frame = AlarmData_Create(&header, data, lengths, kinds);
    std::vector<uint8_t> out(reinterpret_cast<uint8_t*>(frame), reinterpret_cast<uint8_t*>(frame) + frame->total);
    free(frame);
    return out;
}

AlarmConfig Config(uint16_t port) {
    AlarmConfig c{};
    strcpy(c.ip, "127.0.0.1");
    c.port = port;
    c.timeoutMs = 2000;
    c.maxQueue = 64;
    return c;
}

void BM_AlarmClientToServer(benchmark::State& state) {
    Log_Default()->handler = Quiet;
    const std::vector<uint8_t> frame = Frame(size_t(state.range(0)));
    Counter counter;
    counter.server = AlarmServer_Create();
    AlarmConfig c = Config(0);
    AlarmServer_Start(counter.server, &c, Counter::Received, &counter);
    c = Config(AlarmServer_Port(counter.server));
    AlarmClient* client = AlarmClient_Create();
    AlarmClient_Start(client, &c, Counter::Sent, nullptr);
    int64_t posted = 0, done = 0;
    for (auto _ : state) {
        // Up to eight frames in flight (the server's backlog). The client still pauses its 100 ms
        // whenever it empties its queue before the next post.
        while (posted - done < 8 && AlarmClient_PostData(client, reinterpret_cast<const AlarmData*>(frame.data())) == 0)
            ++posted;
        if (!counter.WaitAbove(done)) {
            state.SkipWithError("frame did not arrive");
            break;
        }
        ++done;
    }
    AlarmClient_Free(&client);
    AlarmServer_Free(&counter.server);
    state.SetItemsProcessed(done);
    state.SetBytesProcessed(done * int64_t(frame.size()));
}

// One connection per copy of bytes to 127.0.0.1:port, each waited for until the
// receiver closes it.
void SendCopies(benchmark::State& state, uint16_t port, const std::vector<uint8_t>& data) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    for (auto _ : state) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        size_t sent = 0;
        while (sent < data.size()) {
            const ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += size_t(n);
        }
        char c;
        recv(fd, &c, 1, 0);
        close(fd);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * int64_t(data.size()));
}

// The server alone: frames from plain connections, as the copy below.
void BM_AlarmServerReceive(benchmark::State& state) {
    Log_Default()->handler = Quiet;
    const std::vector<uint8_t> frame = Frame(size_t(state.range(0)));
    Counter counter;
    counter.server = AlarmServer_Create();
    AlarmConfig c = Config(0);
    AlarmServer_Start(counter.server, &c, Counter::Received, &counter);
    SendCopies(state, AlarmServer_Port(counter.server), frame);
    AlarmServer_Free(&counter.server);
}

// One connection per copy of the bytes, read whole by a receiving thread.
void BM_PlainSocketCopy(benchmark::State& state) {
    const size_t bytes = size_t(state.range(0));
    const std::vector<uint8_t> data(bytes, 7);
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listener, 64);
    socklen_t len = sizeof a;
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    std::atomic<bool> stop{false};
    std::thread receiver([&] {
        std::vector<uint8_t> buffer(bytes);
        while (!stop) {
            const int fd = accept(listener, nullptr, nullptr);
            if (fd < 0) break;
            size_t got = 0;
            while (got < bytes) {
                const ssize_t n = recv(fd, buffer.data() + got, bytes - got, 0);
                if (n <= 0) break;
                got += size_t(n);
            }
            close(fd);
        }
    });
    SendCopies(state, ntohs(a.sin_port), data);
    stop = true;
    shutdown(listener, SHUT_RDWR);
    receiver.join();
    close(listener);
}

}  // namespace

BENCHMARK(BM_AlarmClientToServer)->Arg(1024)->Arg(1 << 20)->UseRealTime();
BENCHMARK(BM_AlarmServerReceive)->Arg(1024)->Arg(1 << 20)->UseRealTime();
BENCHMARK(BM_PlainSocketCopy)->Arg(1024)->Arg(1 << 20)->UseRealTime();

int main(int argc, char** argv) { return bench::Main(argc, argv); }
