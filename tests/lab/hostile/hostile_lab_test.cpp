// A hostile or awkward LAN, end to end in the lab's PC namespace: floods from another host of
// the switch, printers that can only answer by broadcast, and what the PC itself puts on the
// wire. Through the exported class (what the desktop program calls) and through quorvex-cli.
#include <gtest/gtest.h>
#include <net/if.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "QuorvexDLL.h"
#include "lab_state.h"

namespace {

using nlohmann::json;
namespace lab = quorvex::lab;
namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

fs::path scratch() {
    const fs::path folder = fs::temp_directory_path() / ("qvx-hostile-" + std::to_string(getpid()));
    fs::create_directories(folder);
    return folder;
}

struct Outcome {
    int code = -1;
    std::string out, err;
};

/// Runs a program of this build with its output in files; waits for it.
Outcome run(std::vector<std::string> argv, const std::string& input = "") {
    const fs::path folder = scratch();
    std::ofstream(folder / "in", std::ios::binary) << input;
    const pid_t pid = fork();
    if (pid == 0) {
        std::freopen((folder / "in").c_str(), "r", stdin);
        std::freopen((folder / "out").c_str(), "w", stdout);
        std::freopen((folder / "err").c_str(), "w", stderr);
        std::vector<char*> pointers;
        for (std::string& a : argv)
            pointers.push_back(a.data());
        pointers.push_back(nullptr);
        execv(pointers[0], pointers.data());
        _exit(127);
    }
    Outcome result;
    int status = 0;
    waitpid(pid, &status, 0);
    result.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = readFile(folder / "out");
    result.err = readFile(folder / "err");
    return result;
}

Outcome cli(std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.begin(), QUORVEX_CLI);
    return run(args, input);
}

/// A program started in another namespace of the lab, ended (by its id) when this goes.
class Background {
  public:
    Background(const std::string& ns, std::vector<std::string> argv, const fs::path& readyFile) {
        argv.insert(argv.begin(), {"/usr/sbin/ip", "netns", "exec", ns});
        m_pid = fork();
        if (m_pid == 0) {
            std::freopen("/dev/null", "w", stdout);
            std::vector<char*> pointers;
            for (std::string& a : argv)
                pointers.push_back(a.data());
            pointers.push_back(nullptr);
            execv(pointers[0], pointers.data());
            _exit(127);
        }
        for (int i = 0; i < 100 && !fs::exists(readyFile); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        m_ready = fs::exists(readyFile);
    }
    ~Background() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;
    bool ready() const { return m_ready; }

  private:
    pid_t m_pid = -1;
    bool m_ready = false;
};

std::set<std::string> macsOf(const json& printers) {
    std::set<std::string> macs;
    for (const json& p : printers)
        macs.insert(p["mac"].get<std::string>());
    return macs;
}

/// MAC text -> address text of every record the exported class returns for 32 slots.
std::map<std::string, std::string> discoverThroughTheClass() {
    char records[PRINTER_SLOTS][PRINTER_RECORD_SIZE] = {};
    int count = PRINTER_SLOTS;
    CQuorvexDLL dll;
    EXPECT_EQ(dll.fnGetPrinterInfo(records, &count), QUORVEX_OK);
    std::map<std::string, std::string> found;
    for (int i = 0; i < count; ++i) {
        const std::string text(records[i]);
        const std::size_t first = text.find('\n'), second = text.find('\n', first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        found[text.substr(0, first)] = text.substr(second + 1);
    }
    return found;
}

// --- lab: --local 3 --foreign 1; the flood comes from the gateway's namespace ----------------

struct FloodCase {
    const char* kind;
    std::regex warning;
    bool throughTheClass;  ///< distinct MACs would fill the class's 32 slots: CLI only
};

TEST(Flood, UnderAFloodDiscoveryEndsAndListsTheRealPrinters) {
    const FloodCase cases[] = {
        {"empty", std::regex("warning: ignored [0-9]+ empty datagrams? from 203\\.0\\.113\\.1\n"), true},
        {"full", std::regex("warning: ignored [0-9]+ datagrams? over 1024 bytes from 203\\.0\\.113\\.1\n"),
         true},
        // How many distinct MACs arrive depends on the load; the cap is checked on the count below.
        {"macs", std::regex(""), false},
    };
    const lab::State& state = lab::current();
    std::set<std::string> real;
    for (const lab::Printer& p : state.printers)
        real.insert(p.mac);
    for (const FloodCase& c : cases) {
        SCOPED_TRACE(c.kind);
        const fs::path ready = scratch() / (std::string("flood-") + c.kind);
        Background flood(state.value("LAB_PREFIX") + "gw",
                         {QUORVEX_LAB_FLOOD, "--kind", c.kind, "--seconds", "30", "--ready-file", ready},
                         ready);
        ASSERT_TRUE(flood.ready());
        std::this_thread::sleep_for(std::chrono::milliseconds(200));

        const Outcome found = cli({"discover", "--json"});
        EXPECT_EQ(found.code, 0) << found.err;
        const json body = json::parse(found.out, nullptr, false);
        ASSERT_FALSE(body.is_discarded()) << found.out;
        const std::set<std::string> listed = macsOf(body["printers"]);
        for (const std::string& mac : real)
            EXPECT_EQ(listed.count(mac), 1u) << mac << " is missing; " << found.err;
        EXPECT_TRUE(std::regex_search(found.err, c.warning)) << found.err;
        EXPECT_LE(listed.size(), 4096u) << "the command line's cap on printers";

        if (c.throughTheClass) {
            const std::map<std::string, std::string> records = discoverThroughTheClass();
            for (const lab::Printer& p : state.printers) {
                ASSERT_EQ(records.count(p.mac), 1u) << p.name;
                EXPECT_EQ(records.at(p.mac), p.address) << p.name;
            }
        }
    }
}

// --- lab: --local 2 --foreign 0 --stranded 1 --fault p2=broadcast ------------------------------
// p2 answers by broadcast from its own address; t1 sits in 198.51.100.0/24 without any route
// to the PC's segment, so a broadcast is its only way to answer.

TEST(BroadcastAnswers, DiscoveryHearsThemThroughTheClassAndTheCli) {
    const lab::Printer& p2 = lab::printerNamed("p2");
    const lab::Printer& t1 = lab::printerNamed("t1");
    ASSERT_EQ(p2.fault, "broadcast");
    ASSERT_EQ(t1.fault, "broadcast");
    const std::map<std::string, std::string> records = discoverThroughTheClass();
    for (const lab::Printer& p : lab::current().printers) {
        ASSERT_EQ(records.count(p.mac), 1u) << p.name;
        EXPECT_EQ(records.at(p.mac), p.address) << p.name;
    }
    const Outcome found = cli({"discover", "--json"});
    ASSERT_EQ(found.code, 0) << found.err;
    const json body = json::parse(found.out);
    ASSERT_EQ(body["printers"].size(), lab::current().printers.size()) << found.out;
    for (const json& p : body["printers"])
        if (p["mac"] == t1.mac) {
            EXPECT_EQ(p["address"], t1.address);
        }
    // Both answered to 255.255.255.255, never to the PC's own address.
    for (const lab::Printer* p : {&p2, &t1})
        for (const std::string& line : lab::logLines(*p))
            if (line.starts_with("tx ")) {
                EXPECT_TRUE(line.starts_with("tx 255.255.255.255:")) << line;
            }
}

TEST(BroadcastAnswers, AssignmentHearsTheirRepliesThroughTheClassAndTheCli) {
    const lab::Printer& t1 = lab::printerNamed("t1");
    char entries[BATCH_SLOTS][BATCH_ENTRY_SIZE] = {};
    std::snprintf(entries[0], BATCH_ENTRY_SIZE, "%s\n%s", t1.mac.c_str(), "198.51.100.201");
    char replies[REPLY_SLOTS][REPLY_RECORD_SIZE] = {};
    int count = BATCH_SLOTS;
    char gateway[] = "198.51.100.1", mask[] = "255.255.255.0";
    CQuorvexDLL dll;
    ASSERT_EQ(dll.fnBatchSetAddr(entries, &count, replies, gateway, mask), QUORVEX_OK);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(std::string(replies[0]), t1.mac + " ADDRESS SET 198.51.100.201");

    // Into the PC's segment: the printer gets a route back, and the move is confirmed.
    const lab::Printer& p2 = lab::printerNamed("p2");
    const Outcome moved = cli({"assign", p2.mac, "203.0.113.77", "--force"});
    EXPECT_EQ(moved.code, 0) << moved.out << moved.err;
    EXPECT_NE(moved.out.find("reply: " + p2.mac + " ADDRESS SET 203.0.113.77"), std::string::npos)
        << moved.out;
}

// --- lab: --local 2 --foreign 0 --arp-only 0; replies sprayed from the gateway's namespace -------

/// The reply texts of a result's `key` ("replies", "other_replies"); none when it has no such list.
std::vector<std::string> replyTexts(const json& body, const char* key) {
    std::vector<std::string> texts;
    if (!body.contains(key) || !body[key].is_array()) return texts;
    for (const json& reply : body[key])
        if (reply.is_object() && reply.contains("reply") && reply["reply"].is_string())
            texts.push_back(reply["reply"].get<std::string>());
    return texts;
}

/// Whether every text of `texts` names `mac` (in the printers' form).
bool allName(const std::vector<std::string>& texts, const std::string& mac) {
    return std::all_of(texts.begin(), texts.end(),
                       [&](const std::string& text) { return text.find(mac) != std::string::npos; });
}

bool anyIs(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Another host sprays rejections naming the printers, and a text naming none, at the reply port:
// every printer's own reply is kept beside the rejection that names it, and the text naming no
// printer is another reply, even when one printer is sent alone.
TEST(Spray, RepliesAreFiledByTheMacTheyNameAndNoneIsLost) {
    const lab::Printer& p1 = lab::printerNamed("p1");
    const lab::Printer& p2 = lab::printerNamed("p2");
    const std::string stray = "NOT A REPLY OF ANY PRINTER";
    const fs::path folder = scratch();
    const fs::path ready = folder / "spray";
    Background spray(lab::current().value("LAB_PREFIX") + "gw",
                     {QUORVEX_LAB_FLOOD, "--kind", "text", "--port", "9110", "--rate", "400", "--seconds",
                      "60", "--text", p1.mac + " ERROR: REJECTED, NOT SET", "--text",
                      p2.mac + " ERROR: REJECTED, NOT SET", "--text", stray, "--ready-file", ready},
                     ready);
    ASSERT_TRUE(spray.ready());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    std::ofstream(folder / "moves.csv") << "mac,ip\n"
                                        << p1.mac << ",203.0.113.150\n"
                                        << p2.mac << ",203.0.113.151\n";
    const Outcome batch = cli({"batch", (folder / "moves.csv").string(), "--json"});
    EXPECT_EQ(batch.code, 0) << batch.out << batch.err;
    const json body = json::parse(batch.out, nullptr, false);
    ASSERT_FALSE(body.is_discarded()) << batch.out;
    ASSERT_EQ(body["results"].size(), 2u);
    const std::pair<const lab::Printer*, std::string> moves[] = {{&p1, "203.0.113.150"},
                                                                 {&p2, "203.0.113.151"}};
    for (std::size_t i = 0; i < 2; ++i) {
        const json& result = body["results"][i];
        const lab::Printer& printer = *moves[i].first;
        EXPECT_EQ(result["status"], "confirmed") << result;
        const std::vector<std::string> replies = replyTexts(result, "replies");
        EXPECT_TRUE(anyIs(replies, printer.mac + " ADDRESS SET " + moves[i].second)) << result;
        EXPECT_TRUE(allName(replies, printer.mac)) << result;
    }
    EXPECT_TRUE(anyIs(replyTexts(body, "other_replies"), stray)) << body["other_replies"];

    const Outcome one = cli({"assign", p1.mac, "203.0.113.152", "--json"});
    EXPECT_EQ(one.code, 0) << one.out << one.err;
    const json single = json::parse(one.out, nullptr, false);
    ASSERT_FALSE(single.is_discarded()) << one.out;
    const json& result = single["results"][0];
    const std::vector<std::string> replies = replyTexts(result, "replies");
    EXPECT_TRUE(anyIs(replies, p1.mac + " ADDRESS SET 203.0.113.152")) << result;
    EXPECT_TRUE(allName(replies, p1.mac)) << result;
    EXPECT_TRUE(anyIs(replyTexts(single, "other_replies"), stray)) << single["other_replies"];
}

// --- lab: --local 3 --foreign 1 --arp-only 1 ------------------------------------------------------

/// One frame the capture saw leave the PC, as tcpdump prints it.
struct Frame {
    std::string line;
};

/// Why a frame must not leave the PC; none when it may: UDP from the two local ports to the
/// broadcast address and the device port, or ARP, both only on the PC's adapter.
std::optional<std::string> forbidden(const std::string& line, int adapter) {
    static const std::regex kInterface("ifindex ([0-9]+) ");
    static const std::regex kRequest(
        "ethertype IPv4 \\(0x0800\\), length [0-9]+: 203\\.0\\.113\\.10\\.(9100|9110) > "
        "255\\.255\\.255\\.255\\.3289: UDP, length (13|25)$");
    std::smatch match;
    if (!std::regex_search(line, match, kInterface)) return "no interface";
    if (std::stoi(match[1]) != adapter) return "left by another interface";
    if (line.find("ethertype ARP (0x0806)") != std::string::npos) return std::nullopt;
    if (std::regex_search(line, kRequest)) return std::nullopt;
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
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the last frames reach the file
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
