// The free-address scan on a PC whose subnet is not a /24 (a /25, a /22), end to end in the lab:
// quorvex-cli free and the exported class list only silent addresses of the PC's subnet, and the
// ARP requests seen at the switch never come faster than the rate allows.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "QuorvexDLL.h"
#include "lab_scan_fixture.h"
#include "lab_state.h"
#include "quorvex/address_rules.h"
#include "quorvex/free_scan.h"

namespace quorvex {
namespace {

using nlohmann::json;

/// Standard output of a shell command.
std::string outputOf(const std::string& command) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return out;
    std::array<char, 4096> buffer{};
    while (const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), pipe.get()))
        out.append(buffer.data(), got);
    return out;
}

class LabSubnetScan : public testing::LabScanFixture {
  protected:
    void SetUp() override {
        LabScanFixture::SetUp();
        if (HasFatalFailure()) return;
        const std::optional<Subnet> parsed = Subnet::parse(state->value("LAB_SUBNET"));
        ASSERT_TRUE(parsed) << state->value("LAB_SUBNET");
        subnet = *parsed;
        ASSERT_NE(subnet.prefixLength, 24) << "a lab with a subnet other than a /24";
    }

    /// `quorvex-cli free --json` with the extra arguments, parsed.
    json freeScan(const std::string& arguments = "") {
        const std::string text = outputOf(std::string(QUORVEX_CLI) + " free --json " + arguments);
        return json::parse(text, nullptr, false);
    }

    Subnet subnet;
};

TEST_F(LabSubnetScan, TheCommandLineListsEverySilentAddressOfTheSubnetAndNoLiveHost) {
    const json body = freeScan();
    ASSERT_TRUE(body.is_object()) << "no JSON from quorvex-cli free";
    EXPECT_EQ(body["scanned"]["network"], state->value("LAB_SCANNED"));
    EXPECT_EQ(body["scanned"]["subnet"], subnet.toString());
    std::multiset<Ipv4Address> listed;
    for (const json& text : body["free"]) {
        const std::optional<Ipv4Address> address = Ipv4Address::parse(text.get<std::string>());
        ASSERT_TRUE(address) << text;
        listed.insert(*address);
        EXPECT_TRUE(subnet.contains(*address) && *address != subnet.network && *address != subnet.broadcast())
            << address->toString() << " is no host of " << subnet.toString();
        EXPECT_EQ(live.count(*address), 0u) << "live " << address->toString();
    }
    for (const Ipv4Address& a : silent)
        EXPECT_EQ(listed.count(a), 1u) << "silent " << a.toString();
    EXPECT_EQ(listed.size(), silent.size());
}

TEST_F(LabSubnetScan, TheExportedClassListsTheSilentHostNumbersOfThePcsSlash24InItsSubnet) {
    CQuorvexDLL library;
    char slots[FREE_SLOTS][16] = {};
    int count = FREE_SLOTS;
    ASSERT_EQ(library.fnGetOfflineAddr(slots, &count), 0);
    const Subnet slash24 = *Subnet::of(pc, maskOfPrefix(24));
    std::set<Ipv4Address> expected;
    for (const Ipv4Address& a : silent)
        if (slash24.contains(a) && a != slash24.network && a != slash24.broadcast()) expected.insert(a);
    std::set<Ipv4Address> listed;
    for (int i = 0; i < count; ++i) {
        const std::optional<Ipv4Address> address = Ipv4Address::parse(slots[i]);
        ASSERT_TRUE(address) << slots[i];
        EXPECT_TRUE(subnet.contains(*address)) << address->toString() << " is outside " << subnet.toString();
        EXPECT_EQ(live.count(*address), 0u) << "live " << address->toString();
        listed.insert(*address);
    }
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(listed.size(), static_cast<std::size_t>(count)) << "each address once";
}

/// 20 % of the ARP frames the switch forwards are dropped while it lives.
struct ArpLoss {
    ArpLoss() { on = std::system(QUORVEX_LAB_SCRIPT " loss 20 --arp") == 0; }
    ~ArpLoss() { std::system(QUORVEX_LAB_SCRIPT " loss off"); }
    bool on = false;
};

/// Under ARP loss the core scan lists no live host, the one at the subnet's last address that
/// answers 1.2 s late included, in five runs.
TEST_F(LabSubnetScan, UnderArpLossNoLiveHostIsListed) {
    const ArpLoss loss;
    ASSERT_TRUE(loss.on);
    for (int run = 1; run <= 5; ++run) {
        const FreeScanResult result = scanFreeAddresses(FreeScanOptions{});
        ASSERT_EQ(result.status, Status::Ok) << "run " << run;
        for (const Ipv4Address& a : result.freeAddresses)
            EXPECT_EQ(live.count(a), 0u) << "run " << run << ": live " << a.toString();
        EXPECT_GE(result.freeAddresses.size(), silent.size() * 9 / 10) << "run " << run;
    }
}

/// A capture of the ARP requests the PC sends, taken at its port in the switch namespace.
class ArpCapture {
  public:
    ArpCapture(const std::string& switchNs, const std::string& file) : m_file(file) {
        m_log = file + ".log";
        // `ip netns exec` can fail at once while other tests add or remove namespaces: a capture
        // that ended before it listened is started again, a few times.
        for (int attempt = 0; attempt < 5 && !listening(); ++attempt) {
            std::remove(file.c_str());
            m_pid = fork();
            if (m_pid == 0) {
                std::freopen(m_log.c_str(), "w", stderr);
                execlp("ip", "ip", "netns", "exec", switchNs.c_str(), "tcpdump", "-i", "v-pc",
                       "--immediate-mode", "-U", "-B", "16384", "-w", file.c_str(), "arp",
                       static_cast<char*>(nullptr));
                _exit(127);
            }
            // A loaded machine (sanitizer builds, tests side by side) takes seconds to start it.
            for (int i = 0; i < 600 && !listening(); ++i) {
                if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                    m_pid = -1;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
    }
    ~ArpCapture() { stop(); }

    std::string log() const {
        std::ifstream log(m_log);
        return {std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>()};
    }
    bool listening() const { return log().find("listening on") != std::string::npos; }

    /// Ends the capture; the times (seconds) of the ARP requests it holds, in order.
    std::vector<double> requestTimes() {
        lab::waitUntilCaptured(m_file);
        stop();
        std::vector<double> times;
        std::istringstream lines(outputOf("tcpdump -r " + m_file + " -tt -n 'arp[6:2] = 1' 2>/dev/null"));
        for (std::string line; std::getline(lines, line);)
            times.push_back(std::stod(line.substr(0, line.find(' '))));
        return times;
    }

  private:
    void stop() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGINT);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
    std::string m_file, m_log;
    pid_t m_pid = -1;
};

/// The most requests in any stretch of `window` seconds.
std::size_t mostInAnyWindow(const std::vector<double>& times, double window) {
    std::size_t most = 0;
    for (std::size_t first = 0, last = 0; last < times.size(); ++last) {
        while (times[last] - times[first] >= window)
            ++first;
        most = std::max(most, last - first + 1);
    }
    return most;
}

/// Frames the kernel dropped on their way out of the PC's adapter: a veth whose peer's receive
/// queue is full (a busy machine) drops them after the send has succeeded.
long long framesDroppedOnTheWayOut(const std::string& adapter) {
    std::ifstream in("/sys/class/net/" + adapter + "/statistics/tx_dropped");
    long long dropped = 0;
    return in >> dropped ? dropped : 0;
}

TEST_F(LabSubnetScan, TheSwitchNeverSeesMoreArpRequestsThanTheRateAllows) {
    const std::string adapter = state->value("LAB_PC_INTERFACE");
    for (const int rate : {kDefaultArpFrameRate, 400}) {
        // Every capture keeps to the bound. Most frames that left the PC must reach one of them,
        // so that the bound is not met by an empty capture; on a loaded machine a capture has been
        // seen to miss a quarter of them with no counter saying where, and is then taken again.
        std::string lastShortfall;
        bool complete = false;
        for (int attempt = 0; attempt < 3 && !complete; ++attempt) {
            ArpCapture capture(state->value("LAB_SWITCH_NS"), state->folder + "/arp-" + std::to_string(rate) +
                                                                  "-" + std::to_string(attempt) + ".pcap");
            ASSERT_TRUE(capture.listening()) << "tcpdump did not start: " << capture.log();
            const long long droppedBefore = framesDroppedOnTheWayOut(adapter);
            const json body = freeScan(rate == kDefaultArpFrameRate ? "" : "--rate " + std::to_string(rate));
            ASSERT_TRUE(body.is_object());
            const std::vector<double> times = capture.requestTimes();
            const long long dropped = framesDroppedOnTheWayOut(adapter) - droppedBefore;
            const int frames = body["frames"].get<int>();
            ASSERT_GT(frames, 0);
            // The capture's clock is read after the veth queue, which may hand over a few frames
            // at once: slack of a tenth of the window's share and two frames, far below any burst.
            const std::size_t bound = static_cast<std::size_t>(rate / 10 + rate / 100 + 2);
            EXPECT_LE(mostInAnyWindow(times, 0.1), bound) << "requests in 100 ms at rate " << rate;
            complete = static_cast<long long>(times.size()) >= (frames - dropped) * 3 / 4;
            if (!complete) {
                lastShortfall = "rate " + std::to_string(rate) + ": " + std::to_string(times.size()) +
                                " captured, " + std::to_string(frames) + " sent, " + std::to_string(dropped) +
                                " dropped by the kernel\n" + capture.log();
                std::cerr << "capture " << attempt + 1 << " fell short, " << lastShortfall;
            }
        }
        EXPECT_TRUE(complete) << "three captures missed more than a quarter of the frames; the last: "
                              << lastShortfall;
    }
}

}  // namespace
}  // namespace quorvex
