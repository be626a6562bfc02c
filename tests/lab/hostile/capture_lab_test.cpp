// What the PC puts on the wire: a capture of every frame it sends while each command runs holds
// only the requests to the devices and ARP, both on the PC's adapter.
#include <gtest/gtest.h>
#include <net/if.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "hostile_lab.h"

namespace {

using namespace quorvex::hostile_lab;

// --- lab: --local 3 --foreign 1 --arp-only 1 ------------------------------------------------------

/// One frame the capture saw leave the PC, as tcpdump prints it.
struct Frame {
    std::string line;
};

/// Why a frame must not leave the PC; none when it may: UDP from the two local ports to the
/// broadcast address and the device port, or ARP, both only on the PC's adapter. The kernel's
/// "port unreachable" for one of those ports is no frame of the tool's: a device that answers
/// late (a repeated set request answered twice) finds the port closed once the command ended.
std::optional<std::string> forbidden(const std::string& line, int adapter) {
    static const std::regex kInterface("ifindex ([0-9]+) ");
    static const std::regex kRequest(
        "ethertype IPv4 \\(0x0800\\), length [0-9]+: 203\\.0\\.113\\.10\\.(9100|9110) > "
        "255\\.255\\.255\\.255\\.3289: UDP, length (13|25)$");
    static const std::regex kLateAnswerRefused(
        "ethertype IPv4 \\(0x0800\\), length [0-9]+: 203\\.0\\.113\\.10 > 203\\.0\\.113\\.[0-9]+: "
        "ICMP 203\\.0\\.113\\.10 udp port (9100|9110) unreachable, length [0-9]+$");
    std::smatch match;
    if (!std::regex_search(line, match, kInterface)) return "no interface";
    if (std::stoi(match[1]) != adapter) return "left by another interface";
    if (line.find("ethertype ARP (0x0806)") != std::string::npos) return std::nullopt;
    if (std::regex_search(line, kRequest)) return std::nullopt;
    if (std::regex_search(line, kLateAnswerRefused)) return std::nullopt;
    return "neither a request to the devices nor ARP";
}

TEST(Capture, OnlyRequestsToTheDevicesAndArpLeaveThePc) {
    const fs::path folder = scratch();
    const fs::path capture = folder / "pc.pcap";
    const fs::path ready = folder / "capturing";
    // tcpdump writes "listening on" once it captures; its standard error goes to the ready file.
    const pid_t tcpdump = fork();
    if (tcpdump == 0) {
        std::freopen(ready.c_str(), "w", stderr);
        execl("/usr/bin/tcpdump", "tcpdump", "-i", "any", "-Q", "out", "-U", "-n", "-Z", "root", "-w",
              capture.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // seconds on a loaded machine (sanitizer builds, tests side by side)
    for (int i = 0; i < 600 && readFile(ready).find("listening on") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_NE(readFile(ready).find("listening on"), std::string::npos) << readFile(ready);

    const lab::Printer& p1 = lab::printerNamed("p1");
    const lab::Printer& p2 = lab::printerNamed("p2");
    const lab::Printer& f1 = lab::printerNamed("f1");
    std::ofstream(folder / "moves.csv") << "mac,ip\n"
                                        << p2.mac << ",203.0.113.141\n"
                                        << f1.mac << ",203.0.113.142\n";
    const std::vector<std::vector<std::string>> commands = {
        {"discover"},
        {"free"},
        {"assign", p1.mac, "203.0.113.140"},
        {"batch", (folder / "moves.csv").string()},
        {"onekey", "--yes"},
    };
    for (const std::vector<std::string>& command : commands) {
        const Outcome done = cli(command);
        EXPECT_NE(done.code, 127) << command[0];
        EXPECT_LT(done.code, 5) << command[0] << ": " << done.err;
    }
    lab::waitUntilCaptured(capture.string());
    kill(tcpdump, SIGTERM);
    waitpid(tcpdump, nullptr, 0);

    const std::string listing = folder / "frames.txt";
    ASSERT_EQ(
        std::system(("/usr/bin/tcpdump -r " + capture.string() + " -nn -e -tt > " + listing + " 2>/dev/null")
                        .c_str()),
        0);
    const int adapter = static_cast<int>(if_nametoindex("eth0"));
    std::ifstream frames(listing);
    int requests = 0, arp = 0, lines = 0;
    for (std::string line; std::getline(frames, line);) {
        ++lines;
        if (const std::optional<std::string> why = forbidden(line, adapter)) {
            ADD_FAILURE() << *why << ": " << line;
            continue;
        }
        (line.find("ethertype ARP") != std::string::npos ? arp : requests) += 1;
    }
    EXPECT_GT(requests, 0) << "the capture saw the requests at all";
    EXPECT_GT(arp, 0);
    RecordProperty("frames", lines);
}

}  // namespace
