// quorvex-lab-host: the lab's misbehaving hosts, on a packet socket of one interface that holds no
// address of its own (so its kernel answers nothing).
//   --late-arp ADDR=MS   answers every ARP request and probe for ADDR, MS milliseconds late, from a
//                        hardware address of its own (02-4C-00-00-<3rd octet>-<4th octet>)
//   --forge ADDR=MAC[,serial=S][,arp]  answers each discovery request it sees with a printer's
//                        answer for MAC, sent from ADDR (a spoofed source), at most --count
//                        requests (default 10) and for --seconds (default 30); then it ends.
//                        Repeatable: every forgery answers each request. MAC is sent as written,
//                        in any spelling a MAC reads in (FF-FF-FF-FF-FF-FF, 025156000001, ...).
//                        With arp it also answers every ARP request for ADDR claiming MAC as the
//                        sender, in frames from its own Ethernet source (a forgery a PC can tell).
// The late hosts' answers carry their own hardware address as the Ethernet source, as a real
// host's do.
#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <netinet/ip.h>
#include <netinet/udp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "datagrams.h"
#include "lab_arguments.h"
#include "lab_files.h"
#include "platform/arp_frame.h"
#include "printer.h"
#include "quorvex/discovery.h"

namespace {

using namespace quorvex;
using quorvex::sim::writeFile;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

/// More answers waiting than this are dropped: a flood of requests must not grow us without end.
constexpr std::size_t kMaxPending = 8192;

volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) {
    g_stop = 1;
}

struct LateHost {
    Ipv4Address address;
    std::chrono::milliseconds delay;
    MacAddress mac;
};

struct Forgery {
    Ipv4Address from;
    sim::PrinterConfig printer;
    bool arp = false;
};

struct PendingArp {
    MacAddress to;
    std::array<std::uint8_t, platform::arp::kPaddedSize> packet;
    MacAddress from;  ///< the Ethernet source
};

bool parseNumber(std::string_view text, int low, int high, int& out) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && out >= low && out <= high;
}

std::optional<LateHost> parseLateHost(std::string_view text) {
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    const std::optional<Ipv4Address> address = Ipv4Address::parse(text.substr(0, equals));
    int ms = 0;
    if (!address || !sim::isLabAddress(*address) || !parseNumber(text.substr(equals + 1), 0, 10000, ms))
        return std::nullopt;
    const MacAddress mac{{0x02, 0x4C, 0x00, 0x00, address->octets[2], address->octets[3]}};
    return LateHost{*address, std::chrono::milliseconds(ms), mac};
}

std::optional<Forgery> parseForgery(std::string_view text) {
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    const std::optional<Ipv4Address> from = Ipv4Address::parse(text.substr(0, equals));
    if (!from || !sim::isLabAddress(*from)) return std::nullopt;
    std::string_view rest = text.substr(equals + 1);
    std::string serial = "QVFORGED00";
    bool arp = false;
    if (const std::size_t comma = rest.find(','); comma != std::string_view::npos) {
        std::string_view options = rest.substr(comma + 1);
        rest = rest.substr(0, comma);
        while (!options.empty()) {
            const std::size_t next = options.find(',');
            const std::string_view option = options.substr(0, next);
            if (option == "arp")
                arp = true;
            else if (option.starts_with("serial="))
                serial = std::string(option.substr(7));
            else
                return std::nullopt;
            options = next == std::string_view::npos ? std::string_view() : options.substr(next + 1);
        }
    }
    const std::optional<MacAddress> mac = MacAddress::parse(rest);
    if (!mac) return std::nullopt;
    std::string error;
    std::optional<sim::PrinterConfig> printer = sim::parsePrinterConfig(
        "name=forged,mac=" + mac->toString() + ",serial=" + serial + ",address=" + from->toString(), error);
    if (!printer) return std::nullopt;
    printer->mac = std::string(rest);  // as written: another spelling is the point of some forgeries
    return Forgery{*from, std::move(*printer), arp};
}

std::uint16_t ipChecksum(const std::uint8_t* bytes, std::size_t length) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 1 < length; i += 2)
        sum += static_cast<std::uint32_t>(bytes[i] << 8 | bytes[i + 1]);
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum);
}

class LabHost {
  public:
    LabHost(int interfaceIndex, std::vector<LateHost> late, std::vector<Forgery> forgeries, int count,
            std::chrono::seconds lifetime)
        : m_index(interfaceIndex),
          m_late(std::move(late)),
          m_forgeries(std::move(forgeries)),
          m_forgeLeft(count),
          m_end(Clock::now() + lifetime) {}

    bool open() {
        if (!m_late.empty() ||
            std::any_of(m_forgeries.begin(), m_forgeries.end(), [](const Forgery& f) { return f.arp; })) {
            m_arp = packetSocket(ETH_P_ARP);
            m_frames = packetSocket(ETH_P_ARP, SOCK_RAW);
            if (m_arp < 0 || m_frames < 0) return false;
        }
        if (!m_forgeries.empty()) {
            m_ip = packetSocket(ETH_P_IP);
            if (m_ip < 0) return false;
        }
        return true;
    }

    int run() {
        while (!g_stop) {
            const bool forging = !m_forgeries.empty();
            if (forging && (m_forgeLeft <= 0 || Clock::now() >= m_end)) return 0;
            int timeout = forging ? waitMs(m_end) : -1;
            if (!m_pending.empty()) {
                const int due = waitMs(m_pending.begin()->first);
                timeout = timeout < 0 ? due : std::min(timeout, due);
            }
            pollfd watch[2] = {{m_arp, POLLIN, 0}, {m_ip, POLLIN, 0}};
            if (poll(watch, 2, timeout) < 0 && errno != EINTR) {
                std::perror("quorvex-lab-host: poll");
                return 1;
            }
            if (watch[0].revents & POLLIN) readArp();
            if (watch[1].revents & POLLIN) readIp();
            sendDue();
        }
        return 0;
    }

  private:
    static int waitMs(Clock::time_point when) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - Clock::now());
        return static_cast<int>(std::max<long long>(0, left.count()));
    }

    int packetSocket(int protocol, int type = SOCK_DGRAM) const {
        const int fd = socket(AF_PACKET, type | SOCK_CLOEXEC, htons(static_cast<std::uint16_t>(protocol)));
        if (fd < 0) return -1;
        sockaddr_ll bound{};
        bound.sll_family = AF_PACKET;
        bound.sll_protocol = htons(static_cast<std::uint16_t>(protocol));
        bound.sll_ifindex = m_index;
        if (bind(fd, reinterpret_cast<const sockaddr*>(&bound), sizeof bound) != 0) {
            close(fd);
            return -1;
        }
        return fd;
    }

    void sendFrame(int fd, int protocol, const MacAddress& to, const void* bytes, std::size_t length) {
        sockaddr_ll destination{};
        destination.sll_family = AF_PACKET;
        destination.sll_protocol = htons(static_cast<std::uint16_t>(protocol));
        destination.sll_ifindex = m_index;
        destination.sll_halen = 6;
        std::memcpy(destination.sll_addr, to.bytes.data(), 6);
        if (sendto(fd, bytes, length, 0, reinterpret_cast<const sockaddr*>(&destination),
                   sizeof destination) < 0)
            std::perror("quorvex-lab-host: send");
    }

    void readArp() {
        std::uint8_t frame[1500];
        for (;;) {
            const ssize_t length = recv(m_arp, frame, sizeof frame, MSG_DONTWAIT);
            if (length < 0) return;
            const auto packet = platform::arp::decode({frame, static_cast<std::size_t>(length)});
            if (!packet || packet->operation != platform::arp::Operation::Request) continue;
            for (const LateHost& host : m_late) {
                if (host.address != packet->targetAddress || m_pending.size() >= kMaxPending) continue;
                const platform::arp::Packet reply{platform::arp::Operation::Reply, host.mac, host.address,
                                                  packet->senderMac, packet->senderAddress};
                m_pending.emplace(Clock::now() + host.delay,
                                  PendingArp{packet->senderMac, platform::arp::encode(reply), host.mac});
            }
            for (const Forgery& forgery : m_forgeries) {
                if (!forgery.arp || forgery.from != packet->targetAddress) continue;
                const MacAddress claimed = *MacAddress::parse(forgery.printer.mac);
                const platform::arp::Packet reply{platform::arp::Operation::Reply, claimed, forgery.from,
                                                  packet->senderMac, packet->senderAddress};
                // from this host's own Ethernet source, whatever the packet claims
                sendFrame(m_arp, ETH_P_ARP, packet->senderMac, platform::arp::encode(reply).data(),
                          platform::arp::kPaddedSize);
            }
        }
    }

    void sendDue() {
        while (!m_pending.empty() && m_pending.begin()->first <= Clock::now()) {
            const PendingArp due = m_pending.begin()->second;
            m_pending.erase(m_pending.begin());
            // A whole frame, so that its Ethernet source is the late host's own hardware address.
            std::vector<std::uint8_t> frame(14 + due.packet.size());
            std::memcpy(frame.data(), due.to.bytes.data(), 6);
            std::memcpy(frame.data() + 6, due.from.bytes.data(), 6);
            frame[12] = ETH_P_ARP >> 8;
            frame[13] = ETH_P_ARP & 0xff;
            std::memcpy(frame.data() + 14, due.packet.data(), due.packet.size());
            sendFrame(m_frames, ETH_P_ARP, due.to, frame.data(), frame.size());
        }
    }

    /// A discovery request (UDP to the device port) gets the forged printer's answer, from the
    /// forged address, straight back to the asking host's hardware address.
    void readIp() {
        std::uint8_t packet[2048];
        for (;;) {
            sockaddr_ll from{};
            socklen_t fromLength = sizeof from;
            const ssize_t length = recvfrom(m_ip, packet, sizeof packet, MSG_DONTWAIT,
                                            reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (length < 0) return;
            if (m_forgeLeft <= 0 || from.sll_halen != 6) continue;
            const std::size_t size = static_cast<std::size_t>(length);
            if (size < 28 || (packet[0] >> 4) != 4 || packet[9] != IPPROTO_UDP) continue;
            const std::size_t header = static_cast<std::size_t>(packet[0] & 0x0f) * 4;
            if (size < header + 8) continue;
            const std::uint8_t* udp = packet + header;
            if ((udp[2] << 8 | udp[3]) != kDevicePort) continue;
            const std::span<const std::uint8_t> payload(udp + 8, size - header - 8);
            if (!wire::isInfoRequest(payload)) continue;
            MacAddress asker;
            std::memcpy(asker.bytes.data(), from.sll_addr, 6);
            for (const Forgery& forgery : m_forgeries) {
                const sim::Response response = sim::respond(forgery.printer, payload);
                if (response.answers.empty()) continue;
                sendForged(forgery.from, asker, packet + 12, udp, response.answers.front().bytes);
                std::printf("forged %s as %s\n", forgery.from.toString().c_str(),
                            forgery.printer.mac.c_str());
            }
            --m_forgeLeft;
            std::fflush(stdout);
        }
    }

    void sendForged(Ipv4Address source, const MacAddress& asker, const std::uint8_t* askerAddress,
                    const std::uint8_t* askerUdp, const std::vector<std::uint8_t>& answer) {
        std::vector<std::uint8_t> out(20 + 8 + answer.size(), 0);
        const std::size_t total = out.size();
        out[0] = 0x45;
        out[2] = static_cast<std::uint8_t>(total >> 8);
        out[3] = static_cast<std::uint8_t>(total);
        out[8] = 64;
        out[9] = IPPROTO_UDP;
        std::memcpy(&out[12], source.octets.data(), 4);
        std::memcpy(&out[16], askerAddress, 4);
        const std::uint16_t checksum = ipChecksum(out.data(), 20);
        out[10] = static_cast<std::uint8_t>(checksum >> 8);
        out[11] = static_cast<std::uint8_t>(checksum);
        std::uint8_t* udp = &out[20];
        udp[0] = askerUdp[2];  // from the device port
        udp[1] = askerUdp[3];
        udp[2] = askerUdp[0];  // to the asking port
        udp[3] = askerUdp[1];
        udp[4] = static_cast<std::uint8_t>((8 + answer.size()) >> 8);
        udp[5] = static_cast<std::uint8_t>(8 + answer.size());
        // A UDP checksum of zero means none, which IPv4 allows.
        std::memcpy(udp + 8, answer.data(), answer.size());
        sendFrame(m_ip, ETH_P_IP, asker, out.data(), out.size());
    }

    const int m_index;
    const std::vector<LateHost> m_late;
    const std::vector<Forgery> m_forgeries;
    int m_forgeLeft;
    const Clock::time_point m_end;
    int m_arp = -1;
    int m_frames = -1;  ///< whole Ethernet frames out
    int m_ip = -1;
    std::multimap<Clock::time_point, PendingArp> m_pending;
};

/// What the command line asks for.
struct HostOptions {
    std::string interfaceName, pidFile, readyFile;
    std::vector<LateHost> late;
    std::vector<Forgery> forgeries;
    int count = 10, seconds = 30;
};

void addOptions(CLI::App& app, HostOptions& options) {
    app.add_option("--interface", options.interfaceName, "the interface, holding no address of its own")
        ->required();
    app.add_option("--pid-file", options.pidFile, "written with the process id");
    app.add_option("--ready-file", options.readyFile, "written once the sockets are open");
    app.add_option_function<std::vector<std::string>>(
           "--late-arp",
           [&late = options.late](const std::vector<std::string>& texts) {
               for (const std::string& text : texts) {
                   const std::optional<LateHost> host = parseLateHost(text);
                   if (!host)
                       throw CLI::ValidationError("--late-arp",
                                                  "wants a lab ADDR=MS (0..10000), got " + text);
                   late.push_back(*host);
               }
           },
           "answer ARP for ADDR, MS milliseconds late")
        ->allow_extra_args(false)
        ->type_name("ADDR=MS");
    app.add_option_function<std::vector<std::string>>(
           "--forge",
           [&forgeries = options.forgeries](const std::vector<std::string>& texts) {
               for (const std::string& text : texts) {
                   std::optional<Forgery> forgery = parseForgery(text);
                   if (!forgery)
                       throw CLI::ValidationError("--forge",
                                                  "wants a lab ADDR=MAC[,serial=S][,arp], got " + text);
                   forgeries.push_back(std::move(*forgery));
               }
           },
           "answer discovery requests as the printer MAC (as written), from ADDR; repeatable")
        ->allow_extra_args(false)
        ->type_name("ADDR=MAC[,serial=S]");
    app.add_option("--count", options.count, "discovery requests answered at most")
        ->capture_default_str()
        ->check(CLI::Range(1, 1000));
    app.add_option("--seconds", options.seconds, "how long forging goes on")
        ->capture_default_str()
        ->check(CLI::Range(1, 600));
}

}  // namespace

int main(int argc, char** argv) {
    HostOptions options;
    CLI::App app{"The lab's misbehaving hosts, on a packet socket of one interface.", "quorvex-lab-host"};
    addOptions(app, options);
    if (const std::optional<int> exit = lab::parseArguments(app, argc, argv)) return *exit;
    const auto usage = [&app](const std::string& message) { return lab::usageError(app, message); };

    if (options.late.empty() && options.forgeries.empty())
        return usage("nothing to do: give --late-arp or --forge");
    const int interfaceIndex = static_cast<int>(if_nametoindex(options.interfaceName.c_str()));
    if (interfaceIndex == 0) return usage("no interface " + options.interfaceName);
    if (!options.pidFile.empty() && !writeFile(options.pidFile, std::to_string(getpid()) + "\n"))
        return usage("cannot write " + options.pidFile);

    LabHost host(interfaceIndex, std::move(options.late), std::move(options.forgeries), options.count,
                 std::chrono::seconds(options.seconds));
    if (!host.open()) {
        std::perror("quorvex-lab-host: packet socket");
        return 1;
    }
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    if (!options.readyFile.empty() && !writeFile(options.readyFile, "ready\n"))
        return usage("cannot write " + options.readyFile);
    return host.run();
}
