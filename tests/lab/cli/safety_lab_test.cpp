// Forged answers, dropped set requests, a host that answers ARP late and a batch of 32: no
// printer is moved onto a held address, nor confirmed where it did not move.
#include <gtest/gtest.h>
#include <csignal>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli_lab.h"

namespace {

using namespace quorvex::cli_lab;

// Lab: 36 local printers, 1 foreign, 2 ARP-only hosts, a host at 203.0.113.100 that answers ARP
// 1.2 s late. Each test uses printers and targets of its own.

using lab::inSwitch;

using lab::SetRequestsDropped;

/// A host that answers discovery as `printer` from `from`, while it lives.
/// With `arp` it answers ARP for `from` as the printer too, in frames from its own Ethernet source.
struct Forger : lab::Forgeries {
    Forger(const std::string& from, const Printer& printer, bool arp = false)
        : lab::Forgeries(QUORVEX_LAB_SCRIPT,
                         {from + "=" + printer.mac + ",serial=" + printer.serial + (arp ? ",arp" : "")}) {}
};

/// tcpdump of the ARP frames on the PC's switch port, while it lives (the lab's teardown ends it
/// too, should a test fail before).
class ArpCapture {
  public:
    ArpCapture() {
        const std::string command = "sh -c 'echo $$ >" + m_pid.string() +
                                    "; exec tcpdump -l -n -i v-pc arp' >" + m_capture.string() + " 2>" +
                                    m_log.string() + " &";
        std::filesystem::remove(m_log);
        m_on = inSwitch(command) == 0;
        for (int i = 0; m_on && i < 100 && readFile(m_log).find("listening") == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ~ArpCapture() { stop(); }
    ArpCapture(const ArpCapture&) = delete;
    ArpCapture& operator=(const ArpCapture&) = delete;
    bool on() const { return m_on; }

    /// Ends the capture and returns what it saw.
    std::string stop() {
        if (m_on) {
            lab::waitUntilCaptured(m_capture.string(), std::chrono::seconds(1));
            const pid_t pid = std::atoi(readFile(m_pid).c_str());
            if (pid > 0) kill(pid, SIGINT);
            for (int i = 0; pid > 0 && i < 40 && kill(pid, 0) == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            m_on = false;
        }
        return readFile(m_capture);
    }

  private:
    const std::filesystem::path m_folder = std::filesystem::temp_directory_path();
    const std::filesystem::path m_pid = m_folder / "qvx-cli-capture.pid";
    const std::filesystem::path m_capture = m_folder / "qvx-cli-capture.txt";
    const std::filesystem::path m_log = m_folder / "qvx-cli-capture.err";
    bool m_on = false;
};

TEST(CliSafety, AForgedAnswerDoesNotMoveAPrinterOntoAHeldAddress) {
    const Printer& p1 = lab::printerNamed("p1");
    const std::string arpHost = *lab::listWords(lab::current().value("LAB_ARP_ONLY")).begin();
    const Forger forger(arpHost, p1);
    ASSERT_TRUE(forger.on());
    const int before = assignRequestsSeen();
    const Cli run = cli({"assign", p1.mac, arpHost});
    EXPECT_EQ(run.code, 4) << run.out;
    ASSERT_FALSE(run.errLines().empty());
    EXPECT_TRUE(run.errLines().back().starts_with("quorvex-cli: " + arpHost + " is held by a live host ("))
        << run.err;
    // Which of the two answers comes first is up to the LAN: the warning names both, either way.
    const std::string sharing = run.errLines().front();
    EXPECT_TRUE(sharing.starts_with("quorvex-cli: warning: " + p1.mac + " answers from ")) << run.err;
    EXPECT_NE(sharing.find(p1.address), std::string::npos) << run.err;
    EXPECT_NE(sharing.find(arpHost), std::string::npos) << run.err;
    EXPECT_EQ(assignRequestsSeen(), before);
    EXPECT_TRUE(holds(p1, p1.address));
}

TEST(CliSafety, AForgedAnswerDoesNotConfirmAPrinterThatDidNotMove) {
    const Printer& p2 = lab::printerNamed("p2");
    const std::string target = "203.0.113.71";
    const Forger forger(target, p2);
    ASSERT_TRUE(forger.on());
    const SetRequestsDropped dropped;
    ASSERT_TRUE(dropped.on());
    const Cli run = cli({"assign", p2.mac, target, "--json"});
    EXPECT_EQ(run.code, 6) << run.err;
    const json result = parsed(run)["results"][0];
    EXPECT_NE(result["status"], "confirmed");
    EXPECT_EQ(result["seen"], "an answer from " + target + " claims " + p2.mac + ", but no ARP answer for " +
                                  target + " came from " + p2.mac);
    EXPECT_TRUE(holds(p2, p2.address));
    EXPECT_FALSE(holds(p2, target));
}

// ARP answers that claim the printer's hardware address from another Ethernet source are no
// host's own word: the check refuses the address, and a forced move is not confirmed by them.
TEST(CliSafety, ForgedArpFromAnotherEthernetSourceIsSuspiciousNotTheAnswer) {
    const Printer& p5 = lab::printerNamed("p5");
    const std::string target = "203.0.113.72";
    const Forger forger(target, p5, true);
    ASSERT_TRUE(forger.on());
    const SetRequestsDropped dropped;
    ASSERT_TRUE(dropped.on());

    const Cli checked = cli({"assign", p5.mac, target});
    EXPECT_EQ(checked.code, 4) << checked.out << checked.err;
    EXPECT_NE(checked.err.find("ARP frame"), std::string::npos) << checked.err;
    EXPECT_NE(checked.err.find("suspicious"), std::string::npos) << checked.err;

    const Cli forced = cli({"assign", p5.mac, target, "--force", "--json"});
    EXPECT_EQ(forced.code, 6) << forced.err;
    const json result = parsed(forced)["results"][0];
    EXPECT_NE(result["status"], "confirmed");
    ASSERT_TRUE(result["seen"].is_string()) << forced.out;
    EXPECT_NE(result["seen"].get<std::string>().find("came from another Ethernet source than the sender"),
              std::string::npos)
        << result["seen"];
    EXPECT_NE(result["seen"].get<std::string>().find(p5.mac), std::string::npos) << result["seen"];
    EXPECT_TRUE(holds(p5, p5.address));
    EXPECT_FALSE(holds(p5, target));
}

TEST(CliSafety, APrinterGivenTheAddressItHoldsIsNoConflict) {
    const Printer& p3 = lab::printerNamed("p3");
    const Cli run = cli({"assign", p3.mac, p3.address});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.outLines().back(), "confirmed: the printer answers from " + p3.address);
}

TEST(CliSafety, AHostThatAnswersLateIsAConflict) {
    const Printer& p4 = lab::printerNamed("p4");
    const Cli run = cli({"assign", p4.mac, "203.0.113.100"});
    EXPECT_EQ(run.code, 4) << run.out;
    EXPECT_TRUE(run.err.starts_with("quorvex-cli: 203.0.113.100 is held by a live host (02-4C-00-00-71-64)"))
        << run.err;
    EXPECT_TRUE(holds(p4, p4.address));
}

/// The addresses the PC's ARP probes (sender 0.0.0.0) ask for, in the order they left.
std::vector<std::string> probedAddresses(const std::string& capture) {
    std::vector<std::string> out;
    std::istringstream lines(capture);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t who = line.find("who-has ");
        if (who == std::string::npos || line.find("tell 0.0.0.0") == std::string::npos) continue;
        std::istringstream rest(line.substr(who + 8));
        std::string address;
        rest >> address;
        out.push_back(address);
    }
    return out;
}

TEST(CliSafety, A32LineBatchIsCheckedInOneRoundAndConfirmed) {
    ArpCapture capture;
    ASSERT_TRUE(capture.on());

    std::string csv = "mac,ip\n";
    std::set<std::string> targets;
    for (int i = 0; i < 32; ++i) {
        const std::string target = "203.0.113." + std::to_string(150 + i);
        csv += lab::printerNamed("p" + std::to_string(5 + i)).mac + "," + target + "\n";
        targets.insert(target);
    }
    const Cli run = cli({"batch", "-", "--json"}, csv);
    const std::string seen = capture.stop();
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(parsed(run)["confirmed"], 32);

    // One round: every target's first probe leaves before any target's second.
    const std::vector<std::string> probed = probedAddresses(seen);
    ASSERT_GE(probed.size(), 32u) << seen;
    EXPECT_EQ(std::set<std::string>(probed.begin(), probed.begin() + 32), targets);
    std::map<std::string, int> perTarget;
    for (const std::string& address : probed)
        ++perTarget[address];
    for (const std::string& target : targets)
        EXPECT_EQ(perTarget[target], perTarget[*targets.begin()]) << target;
}

}  // namespace
