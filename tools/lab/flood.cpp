// quorvex-lab-flood: a hostile host of the lab. Sends datagrams at a fixed rate to one port of
// the lab's PC (203.0.113.10), for the flood tests and benchmarks: empty or full-size ones, answers
// with ever new MACs, given texts in turn (replies any host may send to the reply port), or forged
// answers whose bytes the tests choose (escape sequences, C1 controls, spreadsheet formulas). It
// refuses to run in the machine's own network namespace and sends nowhere but to the lab's PC
// address.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "lab_arguments.h"

namespace {

constexpr const char* kLabPc = "203.0.113.10";
/// A full Ethernet frame's worth of UDP payload.
constexpr std::size_t kFullSize = 1472;
constexpr int kBatch = 64;

volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) {
    g_stop = 1;
}

/// True inside one of the lab's named network namespaces (/run/netns/qvx<ID>-<name>).
bool inLabNamespace() {
    struct stat own {};
    if (stat("/proc/self/ns/net", &own) != 0) return false;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/run/netns", error)) {
        if (!entry.path().filename().string().starts_with("qvx")) continue;
        struct stat named {};
        if (stat(entry.path().c_str(), &named) == 0 && named.st_ino == own.st_ino &&
            named.st_dev == own.st_dev)
            return true;
    }
    return false;
}

/// An information reply with MAC text 0A-XX-XX-XX-XX-XX from `n` and serial FLOODnnnnn.
void macReply(std::uint32_t n, std::vector<std::uint8_t>& out) {
    out.assign(48, 0);
    char mac[18];
    std::snprintf(mac, sizeof mac, "0A-%02X-%02X-%02X-%02X-%02X", (n >> 24) & 0xFF, (n >> 16) & 0xFF,
                  (n >> 8) & 0xFF, n & 0xFF, 0x5A);
    std::memcpy(out.data(), mac, 17);
    char serial[11];
    std::snprintf(serial, sizeof serial, "FL%08u", n % 100000000u);
    std::memcpy(out.data() + 29, serial, 10);
}

/// "1B5B32" -> the bytes; none for an odd length or a character that is no hex digit.
bool parseHex(const std::string& text, std::vector<std::uint8_t>& out) {
    if (text.size() % 2 != 0 || text.size() > 2 * kFullSize) return false;
    out.clear();
    for (std::size_t i = 0; i < text.size(); i += 2) {
        char* end = nullptr;
        const std::string pair = text.substr(i, 2);
        const long value = std::strtol(pair.c_str(), &end, 16);
        if (end != pair.c_str() + 2) return false;
        out.push_back(static_cast<std::uint8_t>(value));
    }
    return true;
}

/// What the command line asks for.
struct FloodOptions {
    std::string kind, readyFile;
    std::vector<std::string> payloadTexts, texts;
    long port = 9100, rate = 300000;
    double seconds = 10;
    /// The --payload bytes, then the --text texts: sent in turn.
    std::vector<std::vector<std::uint8_t>> forged;
};

void addOptions(CLI::App& app, FloodOptions& options) {
    app.add_option("--kind", options.kind,
                   "empty: zero-length datagrams; full: " + std::to_string(kFullSize) +
                       "-byte datagrams; macs: information replies, each with a MAC text never sent "
                       "before; payload: the --payload bytes, each in turn; text: the --text texts in turn")
        ->required()
        ->check(CLI::IsMember({"empty", "full", "macs", "payload", "text"}));
    app.add_option("--payload", options.payloadTexts,
                   "a datagram's bytes in hexadecimal pairs (with --kind payload)");
    app.add_option("--text", options.texts, "a datagram's text for --kind text (repeatable)");
    app.add_option("--port", options.port, "the PC's port")
        ->capture_default_str()
        ->check(CLI::IsMember({9100, 9110}));
    app.add_option("--rate", options.rate, "datagrams a second")
        ->capture_default_str()
        ->check(CLI::Range(1, 2000000));
    app.add_option("--seconds", options.seconds, "how long, more than 0 and at most 120");
    app.add_option("--ready-file", options.readyFile, "created once the socket is connected");
}

/// The checks CLI11 cannot make, and the forged datagrams. None: go on; else main's exit code.
std::optional<int> checkOptions(const CLI::App& app, FloodOptions& options) {
    for (const std::string& payload : options.payloadTexts) {
        options.forged.emplace_back();
        if (!parseHex(payload, options.forged.back()))
            return quorvex::lab::usageError(app, "--payload wants hexadecimal pairs");
    }
    if ((options.kind == "payload") != !options.forged.empty())
        return quorvex::lab::usageError(app, "--payload goes with --kind payload");
    if (!(options.seconds > 0 && options.seconds <= 120))
        return quorvex::lab::usageError(app, "--seconds wants more than 0 and at most 120");
    if ((options.kind == "text") != !options.texts.empty())
        return quorvex::lab::usageError(app, "--text goes with --kind text, and it wants one");
    // a text is a payload of its own bytes: both are sent in turn
    for (const std::string& text : options.texts)
        options.forged.emplace_back(text.begin(), text.end());
    if (!inLabNamespace()) return quorvex::lab::usageError(app, "runs only inside a lab network namespace");
    return std::nullopt;
}

/// A UDP socket connected to the lab PC's `port`; -1 (said on stderr) when that fails.
int connectToLabPc(long port) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, kLabPc, &to.sin_addr);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        std::perror("quorvex-lab-flood: socket");
        return -1;
    }
    return fd;
}

/// Sends at the rate until the time is up or a signal comes, then says how many went.
void sendFlood(int fd, const FloodOptions& options) {
    std::vector<std::vector<std::uint8_t>> payloads(kBatch);
    std::vector<iovec> parts(kBatch);
    std::vector<mmsghdr> messages(kBatch);
    for (auto& p : payloads)
        p.assign(options.kind == "full" ? kFullSize : 0, '#');
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration<double>(options.seconds);
    unsigned long long sent = 0;
    std::uint32_t nextMac = 0;
    while (!g_stop && Clock::now() < end) {
        // Keep to the rate: send what is due by now, in batches.
        const double due =
            std::chrono::duration<double>(Clock::now() - start).count() * static_cast<double>(options.rate);
        if (static_cast<double>(sent) >= due) {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            continue;
        }
        for (int i = 0; i < kBatch; ++i) {
            if (options.kind == "macs") macReply(nextMac++, payloads[i]);
            if (!options.forged.empty())
                payloads[i] = options.forged[(sent + static_cast<unsigned>(i)) % options.forged.size()];
            parts[i] = {payloads[i].data(), payloads[i].size()};
            messages[i] = {};
            messages[i].msg_hdr.msg_iov = &parts[i];
            messages[i].msg_hdr.msg_iovlen = 1;
        }
        const int n = sendmmsg(fd, messages.data(), kBatch, 0);
        // ECONNREFUSED from an earlier datagram to a closed port: the flood goes on.
        if (n > 0) sent += static_cast<unsigned long long>(n);
    }
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("sent %llu datagrams in %.2f s (%.0f per second)\n", sent, took,
                took > 0 ? static_cast<double>(sent) / took : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
    FloodOptions options;
    CLI::App app{"A hostile host of the lab: sends datagrams at a fixed rate to the lab's PC, " +
                     std::string(kLabPc) + ", and nowhere else.",
                 "quorvex-lab-flood"};
    addOptions(app, options);
    if (const std::optional<int> exit = quorvex::lab::parseArguments(app, argc, argv)) return *exit;
    if (const std::optional<int> exit = checkOptions(app, options)) return *exit;

    const int fd = connectToLabPc(options.port);
    if (fd < 0) return 1;
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    if (!options.readyFile.empty()) std::fclose(std::fopen(options.readyFile.c_str(), "w"));
    sendFlood(fd, options);
    close(fd);
    return 0;
}
