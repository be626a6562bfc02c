// A hostile or awkward LAN, end to end in the lab's PC namespace: floods and forged answers from
// another host of the switch, printers that can only answer by broadcast, and what the PC itself
// puts on the wire; an output that cannot be written, Ctrl-C while printers move, two one-keys at
// once; forged answers with group, zero or respelled MACs, a link that goes away during a scan
// and a limit on threads. Through the exported class (what the desktop program calls) and
// through quorvex-cli.
#include <gtest/gtest.h>
#include <net/if.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "QuorvexDLL.h"
#include "lab_process.h"
#include "lab_state.h"
#include "quorvex/ipv4.h"
#include "quorvex/shown_text.h"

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

/// A program of this build started with its input and output in files of its own folder (its
/// standard output to `outPath` instead when given); finish() waits for it.
class Started {
  public:
    Started(std::vector<std::string> argv, const std::string& input, const std::string& outPath = "") {
        static int runs = 0;
        m_folder = scratch() / ("run" + std::to_string(++runs));
        fs::create_directories(m_folder);
        std::ofstream(m_folder / "in", std::ios::binary) << input;
        const std::string out = outPath.empty() ? (m_folder / "out").string() : outPath;
        m_pid = fork();
        if (m_pid == 0) {
            std::freopen((m_folder / "in").c_str(), "r", stdin);
            std::freopen(out.c_str(), "w", stdout);
            std::freopen((m_folder / "err").c_str(), "w", stderr);
            lab::execProgram(argv);
        }
    }
    pid_t pid() const { return m_pid; }
    Outcome finish() {
        Outcome result;
        int status = 0;
        waitpid(m_pid, &status, 0);
        result.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        result.out = readFile(m_folder / "out");
        result.err = readFile(m_folder / "err");
        return result;
    }

  private:
    fs::path m_folder;
    pid_t m_pid = -1;
};

/// Runs a program of this build with its output in files; waits for it.
Outcome run(std::vector<std::string> argv, const std::string& input = "") {
    return Started(std::move(argv), input).finish();
}

Outcome cli(std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.begin(), QUORVEX_CLI);
    return run(args, input);
}

Started startCli(std::vector<std::string> args, const std::string& input = "",
                 const std::string& outPath = "") {
    args.insert(args.begin(), QUORVEX_CLI);
    return Started(std::move(args), input, outPath);
}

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
};

TEST(Flood, UnderAFloodDiscoveryEndsAndListsTheRealPrinters) {
    const FloodCase cases[] = {
        {"empty", std::regex("warning: ignored [0-9]+ empty datagrams? from 203\\.0\\.113\\.1\n")},
        {"full", std::regex("warning: ignored [0-9]+ datagrams? over 1024 bytes from 203\\.0\\.113\\.1\n")},
        // How many distinct MACs arrive depends on the load; the cap is checked on the count below.
        // They fill the class's 32 slots before the printers answer: the printers still get theirs.
        {"macs", std::regex("")},
    };
    const lab::State& state = lab::current();
    std::set<std::string> real;
    for (const lab::Printer& p : state.printers)
        real.insert(p.mac);
    for (const FloodCase& c : cases) {
        SCOPED_TRACE(c.kind);
        const fs::path ready = scratch() / (std::string("flood-") + c.kind);
        lab::Background flood(state.value("LAB_PREFIX") + "gw",
                              {QUORVEX_LAB_FLOOD, "--kind", c.kind, "--seconds", "30", "--ready-file", ready},
                              ready);
        ASSERT_TRUE(flood.ready());
        std::this_thread::sleep_for(std::chrono::milliseconds(200));

        // A flood faster than the PC reads fills its receive queue, and an answer that arrives
        // while it is full is lost in the kernel, as on any congested port: a printer must be
        // listed by one of three searches, as a technician would search again. Every search must
        // end, warn and keep to the cap.
        std::set<std::string> missing = real;
        for (int search = 0; search < 3 && !missing.empty(); ++search) {
            const Outcome found = cli({"discover", "--json"});
            EXPECT_EQ(found.code, 0) << found.err;
            const json body = json::parse(found.out, nullptr, false);
            ASSERT_FALSE(body.is_discarded()) << found.out;
            const std::set<std::string> listed = macsOf(body["printers"]);
            for (const std::string& mac : listed)
                missing.erase(mac);
            EXPECT_TRUE(std::regex_search(found.err, c.warning)) << found.err;
            EXPECT_LE(listed.size(), 4096u) << "the command line's cap on printers";
            if (!missing.empty()) std::cerr << "search " << search + 1 << " missed some: " << found.err;
        }
        for (const std::string& mac : missing)
            ADD_FAILURE() << mac << " was missing from three searches";

        std::map<std::string, std::string> listed;
        for (int search = 0; search < 3 && listed.size() < state.printers.size(); ++search)
            for (const auto& [mac, address] : discoverThroughTheClass())
                if (real.count(mac)) listed.emplace(mac, address);
        for (const lab::Printer& p : state.printers) {
            ASSERT_EQ(listed.count(p.mac), 1u) << p.name << " was missing from three searches of the class";
            EXPECT_EQ(listed.at(p.mac), p.address) << p.name;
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
    lab::Background spray(lab::current().value("LAB_PREFIX") + "gw",
                          {QUORVEX_LAB_FLOOD, "--kind", "text", "--port", "9110", "--rate", "400",
                           "--seconds", "60", "--text", p1.mac + " ERROR: REJECTED, NOT SET", "--text",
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

// --- lab: --local 2 --foreign 0 --arp-only 0; forged answers from the gateway's namespace ------

/// The "moved" lines of a printer's log so far.
std::size_t movesNow(const lab::Printer& printer) {
    std::size_t moves = 0;
    for (const std::string& line : lab::logLines(printer))
        moves += line.starts_with("moved ") ? 1 : 0;
    return moves;
}

/// An information answer as a printer sends it: the MAC text at 0, the serial at 29.
std::string infoAnswerHex(const std::string& macText, const std::string& serial) {
    std::string bytes(48, '\0');
    bytes.replace(0, std::min<std::size_t>(macText.size(), 17), macText.substr(0, 17));
    bytes.replace(29, std::min<std::size_t>(serial.size(), 10), serial.substr(0, 10));
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (const char c : bytes) {
        hex += digits[static_cast<unsigned char>(c) >> 4];
        hex += digits[static_cast<unsigned char>(c) & 0xF];
    }
    return hex;
}

/// Why `output` could steer a terminal or a spreadsheet's display; none when it cannot: it is
/// UTF-8 with no control but the line feed and no C1 control, raw or as UTF-8.
std::optional<std::string> unsafe(const std::string& output) {
    if (!quorvex::isValidUtf8(output)) return "not UTF-8 (a raw byte 0x80-0xFF)";
    for (std::size_t i = 0; i < output.size(); ++i) {
        const auto byte = static_cast<unsigned char>(output[i]);
        if ((byte < 0x20 && byte != '\n') || byte == 0x7F) return "control byte " + std::to_string(byte);
        if (byte == 0xC2 && i + 1 < output.size() && static_cast<unsigned char>(output[i + 1]) < 0xA0)
            return "a C1 control as UTF-8";
    }
    return std::nullopt;
}

TEST(ForgedTexts, EscapesC1ControlsAndFormulasAreHarmlessInTheTableCsvAndJson) {
    const struct {
        std::string mac, serial;
        std::string shown;  ///< as the table and the JSON show the serial
        std::string csv;    ///< the CSV field
    } forged[] = {
        {"0A-00-00-00-00-01", "\x1B[2J\x1B[H", "\\x1B[2J\\x1B[H", "\\x1B[2J\\x1B[H"},
        {"0A-00-00-00-00-02",
         "QV\x9B"
         "2J",
         "QV\\x9B2J", "QV\\x9B2J"},
        {"0A-00-00-00-00-03",
         "\xC2\x9D"
         "52;c;QQ",
         "\\u009D52;c;QQ", "\\u009D52;c;QQ"},
        {"0A-00-00-00-00-04", "=cmd|'/C'!", "=cmd|'/C'!", "'=cmd|'/C'!"},
        {"0A-00-00-00-00-05", "@SUM(1)", "@SUM(1)", "'@SUM(1)"},
        {"0A-00-00-00-00-06", "-2+3", "-2+3", "'-2+3"},
        {"0A-00-00-00-00-07", "+1", "+1", "'+1"},
    };
    // A MAC text that no printer could send: if discovery lists it at all, it is shown harmless
    // (the checks of every output below).
    const std::string forgedMac =
        "\x1B]0;x\a\xC2\x9B"
        "2J-00-08";
    std::vector<std::string> argv = {QUORVEX_LAB_FLOOD, "--kind", "payload", "--rate", "400",
                                     "--seconds",       "60"};
    for (const auto& f : forged) {
        argv.push_back("--payload");
        argv.push_back(infoAnswerHex(f.mac, f.serial));
    }
    argv.insert(argv.end(), {"--payload", infoAnswerHex(forgedMac, "QV8")});
    const fs::path ready = scratch() / "forger";
    argv.insert(argv.end(), {"--ready-file", ready.string()});
    lab::Background forger(lab::current().value("LAB_PREFIX") + "gw", argv, ready);
    ASSERT_TRUE(forger.ready());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    const Outcome table = cli({"discover"});
    const Outcome csv = cli({"discover", "--csv"});
    const Outcome asJson = cli({"discover", "--json"});
    for (const Outcome* o : {&table, &csv, &asJson}) {
        EXPECT_EQ(o->code, 0) << o->err;
        for (const std::string* output : {&o->out, &o->err})
            if (const std::optional<std::string> why = unsafe(*output))
                ADD_FAILURE() << *why << " in:\n" << *output;
    }
    const json body = json::parse(asJson.out, nullptr, false);
    ASSERT_FALSE(body.is_discarded()) << asJson.out;
    std::map<std::string, std::string> serials;
    for (const json& p : body["printers"])
        serials[p["mac"].get<std::string>()] = p["serial"].get<std::string>();
    for (const auto& f : forged) {
        const std::string mac = quorvex::shownText(f.mac);
        SCOPED_TRACE(mac);
        ASSERT_EQ(serials.count(mac), 1u) << asJson.out;
        EXPECT_EQ(serials[mac], f.shown);
        EXPECT_NE(table.out.find(f.shown + "  "), std::string::npos) << table.out;
        EXPECT_NE(csv.out.find("\n" + f.csv + "," + mac + ",203.0.113.1\n"), std::string::npos) << csv.out;
    }
    for (const lab::Printer& p : lab::current().printers)
        EXPECT_NE(table.out.find(p.serial), std::string::npos)
            << "the real printers are listed: " << table.out;
}

// --- lab: --local 3 --foreign 0 --arp-only 0 ----------------------------------------------------

TEST(OutputFailure, AFullDeviceIsAnErrorWithItsOwnCodeAfterWhatWasSentIsDone) {
    const Outcome listed = Started({QUORVEX_CLI, "discover", "--json"}, "", "/dev/full").finish();
    EXPECT_EQ(listed.code, 8) << listed.err;
    EXPECT_NE(listed.err.find("quorvex-cli: cannot write to standard output: No space left on device"),
              std::string::npos)
        << listed.err;

    const lab::Printer& p1 = lab::printerNamed("p1");
    const lab::Printer& p2 = lab::printerNamed("p2");
    const std::string moves = p1.mac + ",203.0.113.161\n" + p2.mac + ",203.0.113.162\n";
    const Outcome moved = Started({QUORVEX_CLI, "batch", "-", "--json"}, moves, "/dev/full").finish();
    EXPECT_EQ(moved.code, 8) << moved.err;
    EXPECT_NE(moved.err.find("cannot write to standard output"), std::string::npos) << moved.err;
    // both were moved and confirmed, and that is on record on standard error
    EXPECT_NE(moved.err.find("2 of 2 confirmed"), std::string::npos) << moved.err;
    EXPECT_EQ(lab::moveLines(p1, 1).size() + lab::moveLines(p2, 1).size(), 2u);
}

TEST(OutputFailure, AClosedStandardOutputIsAnErrorAndNothingIsDone) {
    const lab::Printer& p3 = lab::printerNamed("p3");
    const Outcome closed =
        run({"/bin/sh", "-c", std::string(QUORVEX_CLI) + " assign " + p3.mac + " 203.0.113.163 >&-"});
    EXPECT_EQ(closed.code, 8) << closed.err;
    EXPECT_NE(closed.err.find("cannot write to standard output"), std::string::npos) << closed.err;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(movesNow(p3), 0u);
}

// --- lab: --local 4 --foreign 0 --arp-only 0 ----------------------------------------------------

TEST(Interrupt, SigintOnceSendingBeganPrintsTheReportAndExits130) {
    std::string moves;
    int n = 170;
    for (const lab::Printer& p : lab::current().printers)
        moves += p.mac + ",203.0.113." + std::to_string(n++) + "\n";
    Started batch = startCli({"batch", "-"}, moves);
    // The first printer that moved: the requests are out.
    bool moved = false;
    for (int i = 0; i < 400 && !moved; ++i) {
        for (const lab::Printer& p : lab::current().printers)
            moved = moved || movesNow(p) > 0;
        if (!moved) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ASSERT_TRUE(moved);
    kill(batch.pid(), SIGINT);
    const Outcome done = batch.finish();
    EXPECT_EQ(done.code, 130) << done.err;
    EXPECT_NE(done.out.find("LINE  MAC"), std::string::npos) << "the report: " << done.out << done.err;
    EXPECT_NE(done.out.find(" of 4 confirmed\n"), std::string::npos) << done.out;
    EXPECT_NE(done.err.find("interrupted by SIGINT after 4 of 4 printers were sent"), std::string::npos)
        << done.err;
}

// --- lab: --local 3 --foreign 0 --arp-only 0 ----------------------------------------------------

TEST(TwoOneKeys, TheSecondWaitsForTheLockAndRefuses) {
    Started first = startCli({"onekey", "--yes"});
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Started second = startCli({"onekey", "--yes"});
    const Outcome a = first.finish();
    const Outcome b = second.finish();
    const std::string refusal = "quorvex-cli: another assignment is running on this PC: nothing sent\n";
    const bool aRefused = a.err.find(refusal) != std::string::npos;
    const bool bRefused = b.err.find(refusal) != std::string::npos;
    EXPECT_NE(aRefused, bRefused) << "exactly one refuses:\n" << a.err << "\n---\n" << b.err;
    const Outcome& refused = aRefused ? a : b;
    const Outcome& sent = aRefused ? b : a;
    EXPECT_EQ(refused.code, 5);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(sent.code, 0) << sent.out << sent.err;
    // no printer moved twice: the second never planned from what the first had just changed
    std::size_t moves = 0;
    for (const lab::Printer& p : lab::current().printers) {
        const std::size_t its = lab::moveLines(p, 1).size();
        EXPECT_LE(its, 1u) << p.name;
        moves += its;
    }
    EXPECT_GT(moves, 0u);
}

// --- lab: --local 3 --foreign 0 --arp-only 0; forged answers from namespace fg -----------------

using lab::inSwitch;

/// Counts, in the switch, the set-address requests that carry each MAC, and all of them.
class SetRequestsByMac {
  public:
    explicit SetRequestsByMac(const std::vector<quorvex::MacAddress>& macs) {
        std::string rules;
        for (const quorvex::MacAddress& mac : macs) {
            char hex[13];
            std::snprintf(hex, sizeof hex, "%02x%02x%02x%02x%02x%02x", mac.bytes[0], mac.bytes[1],
                          mac.bytes[2], mac.bytes[3], mac.bytes[4], mac.bytes[5]);
            // the request's MAC field: 5 bytes into the UDP payload, 8 bytes into the UDP header
            rules += std::string("        udp dport 3289 udp length 33 @th,104,48 0x") + hex + " counter\n";
        }
        rules += "        udp dport 3289 udp length 33 counter\n";
        m_on = inSwitch(
                   "nft -f - <<'EOF'\ntable bridge quorvex_set_macs {\n    chain forward {\n"
                   "        type filter hook forward priority 0; policy accept;\n" +
                   rules + "    }\n}\nEOF") == 0;
    }
    ~SetRequestsByMac() { inSwitch("nft delete table bridge quorvex_set_macs"); }
    SetRequestsByMac(const SetRequestsByMac&) = delete;
    SetRequestsByMac& operator=(const SetRequestsByMac&) = delete;
    bool on() const { return m_on; }

    /// The packets each rule counted, in the order of the MACs, then all set requests.
    std::vector<long> counts() const {
        const fs::path listing = scratch() / "set-macs.txt";
        inSwitch("nft list table bridge quorvex_set_macs > " + listing.string());
        std::vector<long> out;
        static const std::regex kPackets("counter packets ([0-9]+)");
        const std::string text = readFile(listing);
        for (std::sregex_iterator at(text.begin(), text.end(), kPackets), end; at != end; ++at)
            out.push_back(std::stol((*at)[1]));
        return out;
    }

  private:
    bool m_on = false;
};

TEST(ForgedMacs, GroupAndZeroMacsAreNeverSentTo) {
    const char* const forged[] = {"FF-FF-FF-FF-FF-FF", "00-00-00-00-00-00", "01-00-5E-00-00-01"};
    std::vector<quorvex::MacAddress> macs;
    for (const char* mac : forged)
        macs.push_back(*quorvex::MacAddress::parse(mac));
    const SetRequestsByMac counter(macs);
    ASSERT_TRUE(counter.on());
    const lab::Forgeries forgeries(QUORVEX_LAB_SCRIPT, {std::string("203.0.113.60=") + forged[0],
                                                        std::string("203.0.113.61=") + forged[1],
                                                        std::string("203.0.113.62=") + forged[2]});
    ASSERT_TRUE(forgeries.on());

    const Outcome plan = cli({"onekey", "--yes", "--json"});
    const json body = json::parse(plan.out, nullptr, false);
    ASSERT_FALSE(body.is_discarded()) << plan.out << plan.err;
    std::set<std::string> planned;
    for (const json& move : body["plan"])
        planned.insert(move["mac"].get<std::string>());
    for (const lab::Printer& p : lab::current().printers)
        EXPECT_EQ(planned.count(p.mac), 1u) << p.name << " is moved: " << plan.out;
    std::set<std::string> leftOut;
    for (const json& left : body["unassigned"])
        leftOut.insert(left["mac"].get<std::string>());
    for (const char* mac : forged)
        EXPECT_EQ(leftOut.count(mac), 1u) << mac << " is left out: " << plan.out;

    // The other commands refuse them before anything is sent.
    for (const char* mac : forged) {
        const Outcome assign = cli({"assign", mac, "203.0.113.70", "--force"});
        EXPECT_EQ(assign.code, 3) << mac << ": " << assign.err;
        const Outcome batch = cli({"batch", "-"}, std::string("mac,ip\n") + mac + ",203.0.113.71\n");
        EXPECT_EQ(batch.code, 3) << mac << ": " << batch.err;
    }

    const std::vector<long> counts = counter.counts();
    ASSERT_EQ(counts.size(), macs.size() + 1);
    for (std::size_t i = 0; i < macs.size(); ++i)
        EXPECT_EQ(counts[i], 0) << forged[i] << " was sent to";
    EXPECT_GT(counts.back(), 0) << "the real printers were sent to";
}

TEST(ForgedMacs, OtherSpellingsOfAMacAreOnePrinterWarnedAboutAndMovedOnce) {
    const lab::Printer& p1 = lab::printerNamed("p1");
    const quorvex::MacAddress mac = *quorvex::MacAddress::parse(p1.mac);
    char digits[13], colons[18];
    std::snprintf(digits, sizeof digits, "%02X%02X%02X%02X%02X%02X", mac.bytes[0], mac.bytes[1], mac.bytes[2],
                  mac.bytes[3], mac.bytes[4], mac.bytes[5]);
    std::snprintf(colons, sizeof colons, "%02x:%02x:%02x:%02x:%02x:%02x", mac.bytes[0], mac.bytes[1],
                  mac.bytes[2], mac.bytes[3], mac.bytes[4], mac.bytes[5]);
    const lab::Forgeries forgeries(
        QUORVEX_LAB_SCRIPT, {std::string("203.0.113.63=") + digits, std::string("203.0.113.64=") + colons});
    ASSERT_TRUE(forgeries.on());

    const Outcome found = cli({"discover", "--json"});
    ASSERT_EQ(found.code, 0) << found.err;
    const json body = json::parse(found.out, nullptr, false);
    ASSERT_FALSE(body.is_discarded()) << found.out;
    EXPECT_EQ(body["printers"].size(), lab::current().printers.size())
        << "no spelling is a printer of its own";
    // Whichever spelling came first is the printer's; the warning names the others and where
    // each came from.
    std::string warning;
    for (std::istringstream lines(found.err); std::getline(lines, warning);)
        if (warning.find("two devices share this MAC") != std::string::npos) break;
    for (const std::string& part : {std::string(digits), std::string(colons), p1.mac,
                                    std::string("203.0.113.63"), std::string("203.0.113.64")})
        EXPECT_NE(warning.find(part), std::string::npos) << part << ": " << found.err;
    // Through the class too: one record per printer.
    const std::map<std::string, std::string> records = discoverThroughTheClass();
    EXPECT_EQ(records.size(), lab::current().printers.size());

    const std::size_t before = movesNow(p1);
    const Outcome moved = cli({"onekey", "--yes", "--json"});
    const json plan = json::parse(moved.out, nullptr, false);
    ASSERT_FALSE(plan.is_discarded()) << moved.out << moved.err;
    int planned = 0;
    for (const json& move : plan["plan"])
        planned += *quorvex::MacAddress::parse(move["mac"].get<std::string>()) == mac;
    EXPECT_EQ(planned, 1) << moved.out;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the log's last lines
    EXPECT_EQ(movesNow(p1), before + 1) << "p1 is moved once";
}

// --- lab: --local 2 --foreign 0 --arp-only 0, three hosts that answer ARP 800 ms late ------------

/// The PC's adapter as the lab set it up; restores it when it goes.
class PcAdapter {
  public:
    PcAdapter() : m_address(lab::current().value("LAB_PC_ADDRESS")) {}
    ~PcAdapter() { restore(); }
    PcAdapter(const PcAdapter&) = delete;
    PcAdapter& operator=(const PcAdapter&) = delete;

    void down() { std::system("ip link set eth0 down"); }
    void dropAddress() { std::system(("ip addr del " + m_address + "/24 dev eth0").c_str()); }
    /// Up, with its address and the default route (which going down removed).
    void restore() {
        std::system("ip link set eth0 up");
        std::system(("ip addr replace " + m_address + "/24 dev eth0").c_str());
        std::system("ip route replace default via 203.0.113.1 dev eth0");
        // until the link is usable again: the gateway answers
        std::system("ping -c 1 -W 2 203.0.113.1 >/dev/null 2>&1");
    }

  private:
    const std::string m_address;
};

/// Frames the PC's adapter has sent so far.
long framesSent() {
    return std::atol(readFile("/sys/class/net/eth0/statistics/tx_packets").c_str());
}

/// The command line as user nobody with every capability dropped: the kernel's resolution.
std::vector<std::string> asNobody(std::vector<std::string> args) {
    std::vector<std::string> argv{"/usr/bin/setpriv", "--reuid=65534",   "--regid=65534",
                                  "--clear-groups",   "--inh-caps=-all", "--bounding-set=-all",
                                  "--no-new-privs",   QUORVEX_CLI};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

TEST(ScanBreaks, ALinkThatGoesAwayMidScanFailsTheScanAndListsNothing) {
    enum class Path { RawCli, KernelCli, ExportedClass };
    struct Case {
        const char* name;
        Path path;
        bool dropAddress;  ///< else the adapter goes down
        std::string said;  ///< part of the CLI's message
    };
    const Case cases[] = {
        {"raw, down", Path::RawCli, false,
         "free-address scan failed: the adapter eth0 went down during the scan"},
        {"kernel, down", Path::KernelCli, false, "the adapter eth0 went down during the scan"},
        {"raw, address lost", Path::RawCli, true,
         "the adapter eth0 lost the address 203.0.113.10 during the scan"},
        {"kernel, address lost", Path::KernelCli, true, "lost the address 203.0.113.10 during the scan"},
        {"the class, down", Path::ExportedClass, false, ""},
        {"the class, address lost", Path::ExportedClass, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PcAdapter adapter;
        // 0.35 s into the probes the link goes away for half a second: the late hosts' answers of
        // that time are lost. The probes have begun once frames leave the adapter (a program
        // that starts slowly, as under a sanitizer, must not see the flap before it).
        const long sentBefore = framesSent();
        std::thread flap([&] {
            for (int i = 0; i < 2000 && framesSent() < sentBefore + 30; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::this_thread::sleep_for(std::chrono::milliseconds(350));
            c.dropAddress ? adapter.dropAddress() : adapter.down();
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            adapter.restore();
        });
        if (c.path == Path::ExportedClass) {
            char slots[FREE_SLOTS][FREE_ADDRESS_SIZE] = {};
            int count = FREE_SLOTS;
            CQuorvexDLL dll;
            const int result = dll.fnGetOfflineAddr(slots, &count);
            flap.join();
            EXPECT_EQ(result, QUORVEX_ERR_HOST_ADDRESS);
            EXPECT_EQ(count, FREE_SLOTS);
            EXPECT_EQ(slots[0][0], 0);
            continue;
        }
        const Outcome scan = c.path == Path::RawCli ? cli({"free"}) : run(asNobody({"free"}));
        flap.join();
        EXPECT_EQ(scan.code, 5) << scan.err;
        EXPECT_EQ(scan.out, "") << "nothing is listed";
        EXPECT_NE(scan.err.find(c.said), std::string::npos) << scan.err;
    }
    // With the link left alone the late hosts are held, as ever.
    const Outcome calm = cli({"free"});
    EXPECT_EQ(calm.code, 0) << calm.err;
    for (const char* late : {"203.0.113.100\n", "203.0.113.101\n", "203.0.113.102\n"})
        EXPECT_EQ(calm.out.find(late), std::string::npos) << late;
}

TEST(ScanBreaks, ALimitOnThreadsFailsTheScanAndListsNothing) {
    // A process without privilege, so that the limit holds (root passes it) and the kernel's
    // resolution runs on worker threads.
    std::vector<std::string> limited = asNobody({"free"});
    limited.insert(limited.end() - 2, {"/usr/bin/prlimit", "--nproc=40"});
    // A sanitizer build's leak check needs a thread of its own at exit, which the limit denies.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    limited.insert(limited.begin(),
                   {"/usr/bin/env", std::string("ASAN_OPTIONS=") +
                                        (sanitizer ? std::string(sanitizer) + ":" : "") + "detect_leaks=0"});
    const Outcome scan = run(limited);
    EXPECT_EQ(scan.code, 5) << scan.err;
    EXPECT_EQ(scan.out, "") << "nothing is listed";
    EXPECT_NE(scan.err.find("probe threads could not be started (a limit on threads or processes?)"),
              std::string::npos)
        << scan.err;

    // The exported class, one thread per host number, under the same limit.
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        const rlimit threads{40, 40};
        if (setrlimit(RLIMIT_NPROC, &threads) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(127);
        char slots[FREE_SLOTS][FREE_ADDRESS_SIZE] = {};
        int count = FREE_SLOTS;
        CQuorvexDLL dll;
        const int said[2] = {dll.fnGetOfflineAddr(slots, &count), count};
        const bool written = write(pipeEnds[1], said, sizeof said) == static_cast<ssize_t>(sizeof said);
        _exit(written ? 0 : 126);
    }
    close(pipeEnds[1]);
    int said[2] = {1, -1};
    const ssize_t got = read(pipeEnds[0], said, sizeof said);
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof said)) << "child status " << status;
    EXPECT_EQ(said[0], QUORVEX_ERR_STARTUP) << "the failure, not a short list";
    EXPECT_EQ(said[1], FREE_SLOTS) << "the count stays as it was";
}

}  // namespace
