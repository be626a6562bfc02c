// quorvex-lab-prober: a host that keeps probing for a range of addresses (RFC 5227 probes:
// sender address 0, its own hardware address) and never takes any, as a PC booting over and over
// or a second tool looking for free addresses would.
//   --interface IF --probe A-B [--every MS] [--seconds S] [--pid-file F] [--ready-file F]
// Every MS milliseconds (default 200) each address of the range is probed once; it ends after S
// seconds (default 40) or on SIGTERM.
#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "lab_arguments.h"
#include "lab_files.h"
#include "platform/arp_frame.h"
#include "printer.h"
#include "quorvex/free_scan.h"

namespace {

using namespace quorvex;
using Clock = std::chrono::steady_clock;

volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) {
    g_stop = 1;
}

struct ProberOptions {
    std::string interfaceName, range, pidFile, readyFile;
    int everyMs = 200, seconds = 40;
};

/// The interface's own hardware address: the probes name it, as a real host's do.
std::optional<MacAddress> hardwareOf(int fd, const std::string& name) {
    ifreq request{};
    std::snprintf(request.ifr_name, sizeof request.ifr_name, "%s", name.c_str());
    if (ioctl(fd, SIOCGIFHWADDR, &request) != 0) return std::nullopt;
    MacAddress mac;
    std::memcpy(mac.bytes.data(), request.ifr_hwaddr.sa_data, 6);
    return mac;
}

int probeForever(int fd, int index, const MacAddress& own, const ScanTargets& range,
                 const ProberOptions& options) {
    sockaddr_ll to{};
    to.sll_family = AF_PACKET;
    to.sll_protocol = htons(ETH_P_ARP);
    to.sll_ifindex = index;
    to.sll_halen = 6;
    std::memcpy(to.sll_addr, platform::arp::kBroadcastMac.bytes.data(), 6);
    const Clock::time_point end = Clock::now() + std::chrono::seconds(options.seconds);
    while (!g_stop && Clock::now() < end) {
        const Clock::time_point next = Clock::now() + std::chrono::milliseconds(options.everyMs);
        for (std::uint32_t i = 0; i < range.count(); ++i) {
            const Ipv4Address target = Ipv4Address::fromHostOrder(range.first.toHostOrder() + i);
            const auto packet = platform::arp::encodeRequest(own, Ipv4Address{}, target);
            if (sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                       sizeof to) < 0)
                std::perror("quorvex-lab-prober: send");
        }
        std::this_thread::sleep_until(next);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    ProberOptions options;
    CLI::App app{"A host that keeps probing for addresses and takes none.", "quorvex-lab-prober"};
    app.add_option("--interface", options.interfaceName, "the interface to probe on")->required();
    app.add_option("--probe", options.range, "the addresses probed for, A-B (lab addresses only)")
        ->required();
    app.add_option("--every", options.everyMs, "milliseconds between two probes of an address")
        ->capture_default_str()
        ->check(CLI::Range(20, 10000));
    app.add_option("--seconds", options.seconds, "how long probing goes on")
        ->capture_default_str()
        ->check(CLI::Range(1, 600));
    app.add_option("--pid-file", options.pidFile, "written with the process id");
    app.add_option("--ready-file", options.readyFile, "written once the socket is open");
    if (const std::optional<int> exit = lab::parseArguments(app, argc, argv)) return *exit;
    const auto usage = [&app](const std::string& message) { return lab::usageError(app, message); };

    const std::optional<ScanTargets> range = ScanTargets::parse(options.range);
    if (!range || range->count() > 256 || !sim::isLabAddress(range->first) ||
        !sim::isLabAddress(Ipv4Address::fromHostOrder(range->first.toHostOrder() + range->count() - 1)))
        return usage("--probe wants a range of at most 256 lab addresses, got " + options.range);
    const int index = static_cast<int>(if_nametoindex(options.interfaceName.c_str()));
    if (index == 0) return usage("no interface " + options.interfaceName);
    const int fd = socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(ETH_P_ARP));
    if (fd < 0) {
        std::perror("quorvex-lab-prober: packet socket");
        return 1;
    }
    const std::optional<MacAddress> own = hardwareOf(fd, options.interfaceName);
    if (!own) return usage("no hardware address on " + options.interfaceName);
    if (!options.pidFile.empty() && !sim::writeFile(options.pidFile, std::to_string(getpid()) + "\n"))
        return usage("cannot write " + options.pidFile);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    if (!options.readyFile.empty() && !sim::writeFile(options.readyFile, "ready\n"))
        return usage("cannot write " + options.readyFile);
    return probeForever(fd, index, *own, *range, options);
}
