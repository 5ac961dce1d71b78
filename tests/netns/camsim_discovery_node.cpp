// One simulated camera's discovery responder, run by the namespace harness inside a
// camera namespace. The host-side test steers it through a local control socket
// (a file path, reachable across network namespaces), one command per connection:
//   knobs [twice=0|1] [stray=0|1] [short=0|1] [flood=N] [otherid=0|1] [silence=MASK]
//   network   -> the network record as hex
//   journal   -> the responder's journal, one line each
//   reset     -> default knobs, initial record, empty journal
//   quit
// The program ends by itself after --max-seconds.
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "DiscoveryResponder.h"
#include "platform/Net.h"

namespace {

// A signal handler may portably write little more than an object of this type, so OnSignal only
// raises the flag and the loop in main does the orderly shutdown.
volatile sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

// Two lowercase digits per byte, high half first: 0x4D becomes "4d". The fixed width lets a reader
// split the text without separators.
std::string Hex(const uint8_t* p, size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

// Stops at the first bad item, when k may already be partly filled; the caller must then discard
// it.
bool ParseKnobs(std::istringstream& in, camsim::DiscoveryKnobs* k) {
    std::string item;
    while (in >> item) {
        const size_t eq = item.find('=');
        if (eq == std::string::npos) return false;
        const std::string name = item.substr(0, eq);
        const long value = strtol(item.c_str() + eq + 1, nullptr, 10);
        // The range keeps the casts below lossless. A number too large for long comes back from
        // strtol as LONG_MAX and is refused here too.
        if (value < 0 || value > 100000) return false;
        if (name == "twice") k->answerTwice = value != 0;
        else if (name == "stray") k->strayFirst = value != 0;
        else if (name == "short") k->shortFirst = value != 0;
        else if (name == "flood") k->flood = static_cast<int>(value);
        else if (name == "otherid") k->ackOtherId = value != 0;
        else if (name == "silence") k->silence = static_cast<unsigned>(value);
        else return false;
    }
    return true;
}

std::string Execute(const std::string& line, camsim::DiscoveryResponder& responder,
                    const camsim::DiscoveryCamera& initial, bool* quit) {
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    if (verb == "knobs") {
        // Starts from the defaults, so a knob left out of the command is switched back: "flood=5"
        // followed by "twice=1" leaves no flood. A bad line never reaches the responder, which
        // keeps its old knobs.
        camsim::DiscoveryKnobs k;
        if (!ParseKnobs(in, &k)) return "error: bad knobs\n";
        responder.SetKnobs(k);
        return "ok\n";
    }
    if (verb == "network") {
        // Data pointer and size come from this one local copy, so they describe the same record.
        const camsim::DiscoveryCamera c = responder.Camera();
        return Hex(c.network.data(), c.network.size()) + "\n";
    }
    if (verb == "journal") {
        std::string out;
        for (const std::string& l : responder.Journal()) out += l + "\n";
        return out;
    }
    if (verb == "reset") {
        responder.SetKnobs(camsim::DiscoveryKnobs{});
        responder.SetCamera(initial);
        // Cleared last, so that whatever is journaled while the knobs and the record are put back
        // goes as well.
        responder.ClearJournal();
        return "ok\n";
    }
    if (verb == "quit") {
        *quit = true;
        return "ok\n";
    }
    return "error: unknown command\n";
}

// Reads one command (up to EOF or a newline) within a second and answers it.
void Serve(int client, camsim::DiscoveryResponder& responder, const camsim::DiscoveryCamera& initial, bool* quit) {
    std::string line;
    char buf[256];
    // One deadline covers the whole command rather than each read, so a client that trickles bytes
    // cannot hold up the loop in main, which serves one client at a time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (line.size() < 4096 && line.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // A client that is too slow gets no reply, only the close that follows in main.
        if (left.count() <= 0) return;
        pollfd p{client, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return;
        const ssize_t n = read(client, buf, sizeof buf);
        // End of input completes the command, so a line without a newline is still executed.
        if (n <= 0) break;
        line.append(buf, static_cast<size_t>(n));
    }
    // Without a newline find gives npos and substr takes the whole text; with one, anything after
    // it is dropped.
    const std::string reply = Execute(line.substr(0, line.find('\n')), responder, initial, quit);
    plat::SendAll(client, reply.data(), reply.size());
}

int Usage() {
    fprintf(stderr, "usage: camsim_discovery_node --id ID --address A.B.C.D --control PATH [--max-seconds N]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string id, control;
    uint32_t address = 0;
    long maxSeconds = 120;
    // Arguments are taken in pairs: an unknown key is skipped with its value, and a lone last
    // argument is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        // Parsing happens inside the condition: a good address is stored and control falls through
        // the remaining comparisons, none of which match.
        if (key == "--id") id = argv[i + 1];
        else if (key == "--address" && !plat::ParseIpv4(argv[i + 1], &address)) return Usage();
        else if (key == "--control") control = argv[i + 1];
        else if (key == "--max-seconds") maxSeconds = strtol(argv[i + 1], nullptr, 10);
    }
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    // The path must be shorter than sun_path, because the copy below includes the terminating
    // zero.
    if (id.empty() || address == 0 || control.empty() || control.size() >= sizeof where.sun_path || maxSeconds <= 0)
        return Usage();
    memcpy(where.sun_path, control.c_str(), control.size() + 1);

    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);

    // Kept unchanged for the whole run, since "reset" restores the camera from it.
    const camsim::DiscoveryCamera initial = camsim::MakeDiscoveryCamera(id, address);
    camsim::DiscoveryResponder responder(initial);
    camsim::DiscoveryResponder::Options options;
    options.sendFromIp = address;
    if (responder.Start(options) != 0) {
        for (const std::string& l : responder.Journal()) fprintf(stderr, "%s\n", l.c_str());
        return 1;
    }

    // The control socket appears only once the responder serves: the harness waits for it.
    int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A socket file left by an earlier run would make bind fail with "address already in use".
    unlink(control.c_str());
    if (server < 0 || bind(server, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 || listen(server, 8) != 0) {
        perror("control socket");
        return 1;
    }

    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(maxSeconds);
    bool quit = false;
    while (!quit && !g_stop && std::chrono::steady_clock::now() < end) {
        pollfd p{server, POLLIN, 0};
        // A time-out and a signal both lead back to the loop condition. The 200 ms bound how late
        // the end of maxSeconds is noticed while no client connects.
        if (poll(&p, 1, 200) <= 0) continue;
        const int client = accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        // Commands run in this thread one after another, and the reply to "quit" is sent before
        // the loop ends.
        Serve(client, responder, initial, &quit);
        close(client);
    }
    close(server);
    unlink(control.c_str());
    responder.Stop();
    return 0;
}
