// quorvex-printer-sim: plays any number of printers in this network namespace. Each printer holds
// its own address, answers from it, logs every datagram it receives and sends in hex, and really
// moves when told to. With --own-links each printer lives on the interface named after it (the
// lab gives it a link whose hardware address is its MAC, on top of --interface): it sends from
// there and moves its address there; otherwise all share --interface.
#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "interface_address.h"
#include "lab_arguments.h"
#include "lab_files.h"
#include "platform/linux/packet_info.h"
#include "printer.h"
#include "quorvex/discovery.h"

namespace {

using namespace quorvex;
using namespace quorvex::sim;
using Clock = std::chrono::steady_clock;

volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) {
    g_stop = 1;
}

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f && f != stdout) std::fclose(f);
    }
};

struct Playing {
    PrinterConfig config;  ///< address and prefix follow the moves
    int interfaceIndex = 0;
    bool ownLink = false;
    std::unique_ptr<std::FILE, FileCloser> log;
};

struct Pending {
    std::size_t printer;
    std::vector<std::uint8_t> bytes;
    sockaddr_in to;
};

class Simulator {
  public:
    Simulator(int fd, int sharedIndex, std::vector<Playing> printers)
        : m_fd(fd), m_sharedIndex(sharedIndex), m_printers(std::move(printers)) {}

    int run() {
        while (!g_stop) {
            int timeout = -1;
            if (!m_pending.empty()) {
                const auto left =
                    std::chrono::ceil<std::chrono::milliseconds>(m_pending.begin()->first - Clock::now());
                timeout = static_cast<int>(std::max<long long>(0, left.count()));
            }
            pollfd watch{m_fd, POLLIN, 0};
            const int ready = poll(&watch, 1, timeout);
            if (ready < 0 && errno != EINTR) {
                std::perror("quorvex-printer-sim: poll");
                return 1;
            }
            if (ready > 0) drainSocket();
            sendDue();
        }
        return 0;
    }

  private:
    void drainSocket() {
        for (;;) {
            std::uint8_t buffer[65536];
            sockaddr_in source{};
            iovec part{buffer, sizeof buffer};
            alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))];
            msghdr message{};
            message.msg_name = &source;
            message.msg_namelen = sizeof source;
            message.msg_iov = &part;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            const ssize_t length = recvmsg(m_fd, &message, MSG_DONTWAIT);
            if (length < 0) return;
            Ipv4Address destination = kLimitedBroadcast;
            int arrivedOn = 0;
            for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
                if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
                    in_pktinfo info;
                    std::memcpy(&info, CMSG_DATA(c), sizeof info);
                    std::memcpy(destination.octets.data(), &info.ipi_addr.s_addr, 4);
                    arrivedOn = info.ipi_ifindex;
                }
            }
            handle(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(length)), source,
                   destination, arrivedOn);
        }
    }

    static bool addressedTo(const PrinterConfig& printer, Ipv4Address destination) {
        if (destination == kLimitedBroadcast || destination == printer.address) return true;
        const std::uint32_t hostBits = printer.prefix >= 32 ? 0 : (0xFFFFFFFFu >> printer.prefix);
        return (destination.toHostOrder() | hostBits) == destination.toHostOrder() &&
               (destination.toHostOrder() & ~hostBits) == (printer.address.toHostOrder() & ~hostBits);
    }

    void handle(std::span<const std::uint8_t> datagram, const sockaddr_in& source, Ipv4Address destination,
                int arrivedOn) {
        const std::string from = endpoint(source);
        const std::string hex = hexText(datagram);
        for (std::size_t i = 0; i < m_printers.size(); ++i) {
            Playing& p = m_printers[i];
            // A broadcast arrives on the shared interface first and again on every link of its
            // own: the shared copy serves all printers, in their order, as one interface would.
            if (p.ownLink &&
                arrivedOn != (destination == p.config.address ? p.interfaceIndex : m_sharedIndex))
                continue;
            if (!addressedTo(p.config, destination)) continue;
            logLine(p, "rx " + from + " " + std::to_string(datagram.size()) + " " + hex);
            const Response response = respond(p.config, datagram);
            for (const Response::Answer& answer : response.answers) {
                sockaddr_in to = source;
                if (answer.broadcast) to.sin_addr.s_addr = INADDR_BROADCAST;
                if (answer.delay.count() == 0) {
                    send(i, answer.bytes, to);
                } else {
                    m_pending.emplace(Clock::now() + answer.delay, Pending{i, answer.bytes, to});
                }
            }
            if (response.move) move(p, *response.move);
        }
    }

    void sendDue() {
        while (!m_pending.empty() && m_pending.begin()->first <= Clock::now()) {
            const Pending due = std::move(m_pending.begin()->second);
            m_pending.erase(m_pending.begin());
            send(due.printer, due.bytes, due.to);
        }
    }

    /// Sends from the printer's own address, so the host sees it as the datagram's source.
    void send(std::size_t index, const std::vector<std::uint8_t>& bytes, const sockaddr_in& to) {
        Playing& p = m_printers[index];
        const std::string line = endpoint(to) + " " + std::to_string(bytes.size()) + " " + hexText(bytes);
        // A broadcast leaves through the printer's own interface: it may have no route at all.
        const bool broadcast = to.sin_addr.s_addr == INADDR_BROADCAST;
        if (platform::sendWithPacketInfo(m_fd, bytes, to, p.ownLink || broadcast ? p.interfaceIndex : 0,
                                         p.config.address) < 0) {
            logLine(p, "tx-failed " + line + " " + std::strerror(errno));
        } else {
            logLine(p, "tx " + line);
        }
    }

    void move(Playing& p, const Response::Move& to) {
        const std::string what = p.config.address.toString() + "/" + std::to_string(p.config.prefix) +
                                 " -> " + to.address.toString() + "/" + std::to_string(to.prefix) + " mask " +
                                 to.mask.toString() + " gateway " + to.gateway.toString();
        if (to.address == p.config.address && to.prefix == p.config.prefix) return;
        std::string error;
        if (!addInterfaceAddress(p.interfaceIndex, to.address, to.prefix, error)) {
            logLine(p, "move-failed " + what + ": " + error);
            return;
        }
        // Another printer of this namespace may share the old address (same MAC, same request).
        bool shared = false;
        for (const Playing& other : m_printers)
            shared |= &other != &p && other.interfaceIndex == p.interfaceIndex &&
                      other.config.address == p.config.address && other.config.prefix == p.config.prefix;
        if (!shared && !removeInterfaceAddress(p.interfaceIndex, p.config.address, p.config.prefix, error))
            logLine(p, "remove-failed " + p.config.address.toString() + ": " + error);
        p.config.address = to.address;
        p.config.prefix = to.prefix;
        logLine(p, "moved " + what);
    }

    static std::string endpoint(const sockaddr_in& a) {
        Ipv4Address address;
        std::memcpy(address.octets.data(), &a.sin_addr.s_addr, 4);
        return address.toString() + ":" + std::to_string(ntohs(a.sin_port));
    }

    static void logLine(Playing& p, const std::string& line) {
        if (p.log.get() == stdout) std::fprintf(stdout, "%s ", p.config.name.c_str());
        std::fprintf(p.log.get(), "%s\n", line.c_str());
        std::fflush(p.log.get());  // tests read the log right after a call
    }

    int m_fd;
    int m_sharedIndex;
    std::vector<Playing> m_printers;
    std::multimap<Clock::time_point, Pending> m_pending;
};

/// What the command line asks for.
struct SimOptions {
    std::string interfaceName, logDir, pidFile, readyFile;
    int port = kDevicePort;
    std::vector<PrinterConfig> configs;
    bool ownLinks = false;
};

void addOptions(CLI::App& app, SimOptions& options) {
    app.add_option("--interface", options.interfaceName, "the interface the printers share")->required();
    app.add_flag("--own-links", options.ownLinks, "each printer on the interface named after it");
    app.add_option("--port", options.port, "the device port")
        ->capture_default_str()
        ->check(CLI::Range(1, 65535));
    app.add_option("--log-dir", options.logDir, "one NAME.log per printer (default: standard output)");
    app.add_option("--pid-file", options.pidFile, "written with the process id");
    app.add_option("--ready-file", options.readyFile, "written once the socket is bound");
    app.add_option_function<std::vector<std::string>>(
           "--printer",
           [&configs = options.configs](const std::vector<std::string>& texts) {
               for (const std::string& text : texts) {
                   std::string error;
                   std::optional<PrinterConfig> config = parsePrinterConfig(text, error);
                   if (!config) throw CLI::ValidationError("--printer", text + ": " + error);
                   configs.push_back(std::move(*config));
               }
           },
           "name=N,mac=XX-XX-XX-XX-XX-XX,serial=S,address=A.B.C.D/P[,fault=MODE], MODE one of normal "
           "silent late[:MS] twice zero oversize truncated broadcast")
        ->required()
        ->allow_extra_args(false)
        ->type_name("PRINTER");
}

/// Each configured printer with its log and its interface, into `printers`. None: go on; else
/// main's exit code (said on stderr).
std::optional<int> openPrinters(const CLI::App& app, SimOptions& options, int interfaceIndex,
                                std::vector<Playing>& printers) {
    for (PrinterConfig& config : options.configs) {
        Playing p;
        if (options.logDir.empty()) {
            p.log.reset(stdout);
        } else {
            const std::string path = options.logDir + "/" + config.name + ".log";
            p.log.reset(std::fopen(path.c_str(), "a"));
            if (!p.log) return lab::usageError(app, "cannot open " + path);
        }
        p.interfaceIndex = interfaceIndex;
        if (options.ownLinks) {
            p.ownLink = true;
            p.interfaceIndex = static_cast<int>(if_nametoindex(config.name.c_str()));
            if (p.interfaceIndex == 0)
                return lab::usageError(app, "--own-links: no interface " + config.name);
        }
        p.config = std::move(config);
        printers.push_back(std::move(p));
    }
    return std::nullopt;
}

/// The printers' one socket, bound to the device `port` of every address; -1 (said on stderr)
/// when that fails.
int bindDeviceSocket(int port) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    const int queue = 4 << 20;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<std::uint16_t>(port));
    if (fd < 0 || setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on) != 0 ||
        setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0 ||
        bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        std::perror("quorvex-printer-sim: socket");
        return -1;
    }
    if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &queue, sizeof queue) != 0)
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &queue, sizeof queue);
    return fd;
}

}  // namespace

int main(int argc, char** argv) {
    SimOptions options;
    CLI::App app{"Plays printers in this network namespace.", "quorvex-printer-sim"};
    addOptions(app, options);
    if (const std::optional<int> exit = lab::parseArguments(app, argc, argv)) return *exit;
    const auto usage = [&app](const std::string& message) { return lab::usageError(app, message); };

    const int interfaceIndex = static_cast<int>(if_nametoindex(options.interfaceName.c_str()));
    if (interfaceIndex == 0) return usage("no interface " + options.interfaceName);
    if (!options.pidFile.empty() && !writeFile(options.pidFile, std::to_string(getpid()) + "\n"))
        return usage("cannot write " + options.pidFile);

    std::vector<Playing> printers;
    if (const std::optional<int> exit = openPrinters(app, options, interfaceIndex, printers)) return *exit;

    const int fd = bindDeviceSocket(options.port);
    if (fd < 0) return 1;

    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    if (!options.readyFile.empty() && !writeFile(options.readyFile, "ready\n"))
        return usage("cannot write " + options.readyFile);
    Simulator simulator(fd, interfaceIndex, std::move(printers));
    const int rc = simulator.run();
    close(fd);
    return rc;
}
