// The commands over the scripted core: output forms, confirmation, pairing, consent, network
// failures in words, and the exit codes.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>

#include "fake_core.h"
#include "output.h"
#include "quorvex/shown_text.h"

namespace quorvex::cli::testing {
namespace {

using nlohmann::json;

FakeCore::Printer printer(int n, std::string_view address) {
    char mac[24];
    std::snprintf(mac, sizeof mac, "02-51-56-00-00-%02X", n & 0xFF);
    char serial[16];
    std::snprintf(serial, sizeof serial, "QVL%07d", n % 10000000);
    return makePrinter(mac, serial, address);
}

TEST(Discover, ListsEveryPrinterInAnswerOrderUpToTheCap) {
    FakeCore core;
    for (int n = 40; n >= 1; --n)
        core.printers.push_back(printer(n, "203.0.113." + std::to_string(100 + n)));
    const CliRun table = runWith(core, {"discover"});
    EXPECT_EQ(table.code, 0);
    std::istringstream lines(table.out);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "SERIAL      MAC                ADDRESS");
    std::getline(lines, line);
    EXPECT_EQ(line, "QVL0000040  02-51-56-00-00-28  203.0.113.140");
    int rows = 1;
    while (std::getline(lines, line))
        ++rows;
    EXPECT_EQ(rows, 40);
    EXPECT_EQ(core.discoverOptions[0].capacity, kDefaultAnswerCap);

    const json body = json::parse(runWith(core, {"discover", "--json"}).out);
    ASSERT_EQ(body["printers"].size(), 40u);
    EXPECT_EQ(body["printers"][39],
              (json{{"serial", "QVL0000001"}, {"mac", "02-51-56-00-00-01"}, {"address", "203.0.113.101"}}));
    EXPECT_EQ(body["local"]["interface"], "eth0");
}

TEST(Discover, WarnsAboutWhatTheReadingSkippedOrLeftOut) {
    FakeCore core;
    core.printers.push_back(printer(1, "203.0.113.20"));
    core.discoverListening.skipped = {{ListenReport::Skip::Empty, ip("203.0.113.200"), 20000},
                                      {ListenReport::Skip::Oversize, ip("203.0.113.201"), 1},
                                      {ListenReport::Skip::Empty, Ipv4Address{}, 7}};
    core.discoverListening.beyondCapacity = 12;
    core.discoverListening.cutShort = true;
    const CliRun run = runWith(core, {"discover"});
    EXPECT_EQ(run.code, 0);
    for (const char* warning :
         {"quorvex-cli: warning: ignored 20000 empty datagrams from 203.0.113.200\n",
          "quorvex-cli: warning: ignored 1 datagram over 1024 bytes from 203.0.113.201\n",
          "quorvex-cli: warning: ignored 7 empty datagrams from further senders\n",
          "the cap on printers was reached; 12 further answers were not stored",
          "the reading stopped 250 ms after the listening window"})
        EXPECT_NE(run.err.find(warning), std::string::npos) << warning << " in " << run.err;
    EXPECT_NE(run.out.find("QVL0000001"), std::string::npos) << "the printers are listed all the same";
}

TEST(Discover, PrinterBytesThatAreNotUtf8AreShownEscapedInEveryForm) {
    FakeCore core;
    // A GBK serial ("打印" is B4 F2 D3 A1), one with a lone high byte, one with a comma and quote.
    core.printers = {makePrinter("02-51-56-00-00-01", "\xB4\xF2\xD3\xA1QV01", "203.0.113.20"),
                     makePrinter("02-51-56-00-00-02", "QV\xFF", "203.0.113.21"),
                     makePrinter("02-51-56-00-00-03", "QV,\"3\"\r", "203.0.113.22")};
    const CliRun table = runWith(core, {"discover"});
    EXPECT_NE(table.out.find("\\xB4\\xF2\\xD3\\xA1QV01"), std::string::npos);
    EXPECT_NE(table.out.find("QV,\"3\"\\x0D"), std::string::npos);

    const CliRun asJson = runWith(core, {"discover", "--json"});
    EXPECT_EQ(asJson.code, 0);
    const json body = json::parse(asJson.out);
    EXPECT_EQ(body["printers"][1]["serial"], "QV\\xFF");

    const CliRun csv = runWith(core, {"discover", "--csv"});
    EXPECT_EQ(csv.out,
              "serial,mac,address\n"
              "\\xB4\\xF2\\xD3\\xA1QV01,02-51-56-00-00-01,203.0.113.20\n"
              "QV\\xFF,02-51-56-00-00-02,203.0.113.21\n"
              "\"QV,\"\"3\"\"\\x0D\",02-51-56-00-00-03,203.0.113.22\n");
}

// What a forging host can put into an answer, through every output that shows it: the text in
// each form, and the exact bytes never (no ESC, no C1 control raw or as UTF-8, no line break).
struct HostileText {
    const char* name;
    std::string bytes;
    std::string table;  ///< as the table, the warnings and the other-reply lines show it
    std::string csv;    ///< the CSV field
};

const HostileText kHostileTexts[] = {
    {"clear screen", "\x1B[2J\x1B[H", "\\x1B[2J\\x1B[H", "\\x1B[2J\\x1B[H"},
    {"raw 8-bit CSI",
     "QV\x9B"
     "2J",
     "QV\\x9B2J", "QV\\x9B2J"},
    {"UTF-8 CSI",
     "QV\xC2\x9B"
     "2J",
     "QV\\u009B2J", "QV\\u009B2J"},
    {"OSC 52 as UTF-8",
     "\xC2\x9D"
     "52;c;",
     "\\u009D52;c;", "\\u009D52;c;"},
    {"formula", "=cmd|'/C'", "=cmd|'/C'", "'=cmd|'/C'"},
    {"at formula", "@SUM(1)", "@SUM(1)", "'@SUM(1)"},
    {"plus", "+1", "+1", "'+1"},
    {"minus", "-2+3", "-2+3", "'-2+3"},
    {"line break", "QV\r\nX", "QV\\x0D\\x0AX", "QV\\x0D\\x0AX"},
    {"Chinese", "\xE6\x89\x93\xE5\x8D\xB0", "\xE6\x89\x93\xE5\x8D\xB0", "\xE6\x89\x93\xE5\x8D\xB0"},
};

TEST(Hostile, ForgedSerialsAreShownHarmlessInTheTableJsonAndCsv) {
    for (const HostileText& c : kHostileTexts) {
        SCOPED_TRACE(c.name);
        FakeCore core;
        core.printers = {makePrinter("02-51-56-00-00-01", c.bytes, "203.0.113.20")};
        const CliRun table = runWith(core, {"discover"});
        const std::string row = table.outLines().at(1);
        EXPECT_TRUE(row.starts_with(c.table + "  ") && row.ends_with("  02-51-56-00-00-01  203.0.113.20"))
            << row;
        const json body = json::parse(runWith(core, {"discover", "--json"}).out);
        EXPECT_EQ(body["printers"][0]["serial"], c.table);
        const CliRun csv = runWith(core, {"discover", "--csv"});
        EXPECT_EQ(csv.outLines().at(1), c.csv + ",02-51-56-00-00-01,203.0.113.20");
        for (const std::string* output : {&table.out, &csv.out, &table.err})
            EXPECT_EQ(output->find('\x1B'), std::string::npos);
    }
}

TEST(Hostile, ForgedRepliesAreShownHarmlessInReportsAndOtherReplies) {
    const std::string lines = "02-51-56-00-00-01,203.0.113.50\n02-51-56-00-00-02,203.0.113.51\n";
    for (const HostileText& c : kHostileTexts) {
        SCOPED_TRACE(c.name);
        const auto run = [&](std::vector<std::string> args) {
            FakeCore core;
            core.printers = {printer(1, "203.0.113.20"), printer(2, "203.0.113.21")};
            core.printers[0].reply = "02-51-56-00-00-01 " + c.bytes;  // its own, named
            core.printers[1].reply = c.bytes;                         // names nobody: another reply
            return runWith(core, args, lines);
        };
        const CliRun table = run({"batch", "-"});
        EXPECT_NE(table.out.find("  02-51-56-00-00-01 " + c.table + "\n"), std::string::npos) << table.out;
        EXPECT_NE(table.out.find("\nother reply: " + c.table + "\n"), std::string::npos) << table.out;

        const CliRun asJson = run({"batch", "-", "--json"});
        const json body = json::parse(asJson.out);
        EXPECT_EQ(body["results"][0]["reply"], "02-51-56-00-00-01 " + c.table);
        ASSERT_EQ(body["other_replies"].size(), 1u);
        EXPECT_EQ(body["other_replies"][0]["reply"], c.table);
        EXPECT_EQ(body["other_replies"][0]["reply_hex"], hexBytes(c.bytes)) << "the exact bytes, as hex";
        for (const std::string* output : {&table.out, &table.err, &asJson.out, &asJson.err})
            EXPECT_EQ(output->find('\x1B'), std::string::npos);
    }
}

TEST(Hostile, ForgedMacTextsInWarningsAreShownHarmless) {
    for (const HostileText& c : kHostileTexts) {
        SCOPED_TRACE(c.name);
        FakeCore core;
        const std::string mac = "02-51-56" + c.bytes.substr(0, 9);
        core.printers = {makePrinter(mac, "QV1", "203.0.113.20")};
        core.forged = {{mac, "QV2", ip("203.0.113.99")}};
        const CliRun run = runWith(core, {"discover"});
        EXPECT_NE(run.err.find("warning: " + shownText(mac) + " answers from 203.0.113.20"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(run.err.find('\x1B'), std::string::npos);
    }
}

TEST(Hostile, LongRepliesAreCutWithAMark) {
    FakeCore core;
    core.printers = {printer(1, "203.0.113.20"), printer(2, "203.0.113.21")};
    core.printers[1].reply = std::string(1024, '\x9B');
    const CliRun run =
        runWith(core, {"batch", "-"}, "02-51-56-00-00-01,203.0.113.50\n02-51-56-00-00-02,203.0.113.51\n");
    const std::string shown = "other reply: " + shownText(std::string(1024, '\x9B'));
    EXPECT_NE(run.out.find(shown + "\n"), std::string::npos) << run.out;
    EXPECT_TRUE(shown.ends_with("\\x9B..."));
    EXPECT_LE(shown.size(), 13 + kShownTextLimit + kCutMark.size());
}

TEST(Discover, NoPrinterIsANoteAndSuccess) {
    FakeCore core;
    const CliRun run = runWith(core, {"discover"});
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "quorvex-cli: note: no printer answered on eth0 (203.0.113.10)\n");
}

struct FailureCase {
    std::vector<std::string> args;
    Status discoverStatus = Status::Ok;
    Status assignStatus = Status::Ok;
    std::errc systemError{};  ///< none when zero
    std::string error;
};

std::error_code errorOf(std::errc value) {
    return value == std::errc{} ? std::error_code() : std::make_error_code(value);
}
/// The system's own wording of an error, as the command line passes it on.
std::string wording(std::errc value) {
    return std::make_error_code(value).message();
}

class NetworkFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(NetworkFailure, IsNamedInWordsWithCodeFive) {
    FakeCore core;
    core.printers = {printer(1, "203.0.113.20")};
    core.discoverStatus = GetParam().discoverStatus;
    core.discoverError = errorOf(GetParam().systemError);
    core.assignStatus = GetParam().assignStatus;
    core.assignError = errorOf(GetParam().systemError);
    const CliRun run = runWith(core, GetParam().args);
    EXPECT_EQ(run.code, code(ExitCode::NetworkFailure));
    EXPECT_EQ(run.err, "quorvex-cli: " + GetParam().error + "\n");
    EXPECT_EQ(run.err.find("-4"), std::string::npos);
}

const std::vector<std::string> kAssign{"assign", "02-51-56-00-00-01", "203.0.113.50", "--force"};

INSTANTIATE_TEST_SUITE_P(
    Table, NetworkFailure,
    ::testing::Values(
        FailureCase{kAssign, Status::Ok, Status::BindFailed, std::errc::address_in_use,
                    "could not bind local port 9110: another assignment is running"},
        FailureCase{{"discover"},
                    Status::BindFailed,
                    Status::Ok,
                    std::errc::address_in_use,
                    "could not bind local port 9100: another discovery is running"},
        FailureCase{{"discover"},
                    Status::BindFailed,
                    Status::Ok,
                    std::errc::address_not_available,
                    "could not bind local port 9100: " + wording(std::errc::address_not_available)},
        FailureCase{kAssign, Status::Ok, Status::SendFailed, std::errc::network_unreachable,
                    "could not send the request: " + wording(std::errc::network_unreachable)},
        FailureCase{{"--interface", "eth9", "onekey"},
                    Status::NoLocalAddress,
                    Status::Ok,
                    {},
                    "this PC has no usable IPv4 address (asked for interface eth9)"},
        FailureCase{{"discover"},
                    Status::SocketFailed,
                    Status::Ok,
                    std::errc::too_many_files_open,
                    "could not create the UDP socket: " + wording(std::errc::too_many_files_open)}));

TEST(Free, ListsTheScanInItsOrderAndShowsProgressOnlyOnATerminal) {
    FakeCore core;
    core.freeAddresses = {ip("203.0.113.7"), ip("203.0.113.3"), ip("203.0.113.200")};
    const CliRun piped = runWith(core, {"free"});
    EXPECT_EQ(piped.code, 0);
    EXPECT_EQ(piped.out, "203.0.113.7\n203.0.113.3\n203.0.113.200\n");
    EXPECT_EQ(piped.err, "quorvex-cli: note: scanned 203.0.113.0/24, 254 hosts: 3 free\n");

    const CliRun terminal = runWith(core, {"free"}, "", true);
    EXPECT_EQ(terminal.out, piped.out);
    EXPECT_NE(terminal.err.find("scanning for free addresses: 254/254"), std::string::npos);

    const json body = json::parse(runWith(core, {"free", "--json"}).out);
    EXPECT_EQ(body["free"], (json{"203.0.113.7", "203.0.113.3", "203.0.113.200"}));
    EXPECT_EQ(body["backend"], "kernel");
    EXPECT_EQ(body["scanned"]["network"], "203.0.113.0/24");
    EXPECT_EQ(body["scanned"]["hosts"], 254);
    EXPECT_EQ(body["rate"], 1500);

    core.scanStatus = Status::NoLocalAddress;
    const CliRun failed = runWith(core, {"free", "--json"});
    EXPECT_EQ(failed.code, code(ExitCode::NetworkFailure));
    EXPECT_EQ(failed.out, "");
    EXPECT_EQ(failed.err, "quorvex-cli: free-address scan failed: this PC has no usable IPv4 address\n");
}

TEST(Free, AScanThatFailedSaysWhyAndListsNothing) {
    struct Case {
        Status status;
        ScanBreak broken;
        bool lacksArp;
        int failed, inAll;
        std::string why;
    };
    const Case cases[] = {
        {Status::NoLocalAddress, ScanBreak::AdapterDown, false, 0, 0,
         "the adapter eth0 went down during the scan; no address is listed"},
        {Status::NoLocalAddress, ScanBreak::AddressLost, false, 0, 0,
         "the adapter eth0 lost the address 203.0.113.10 during the scan; no address is listed"},
        {Status::StartupFailed, ScanBreak::ProbesNotStarted, false, 215, 254,
         "215 of 254 probe threads could not be started (a limit on threads or processes?); no address is "
         "listed"},
        {Status::SendFailed, ScanBreak::ProbesNotSent, false, 3, 252,
         "the ARP questions for 3 of 252 addresses could not be sent; no address is listed"},
        {Status::StartupFailed, ScanBreak::None, true, 0, 0, "the ARP probes could not be carried out"},
        {Status::StartupFailed, ScanBreak::None, false, 0, 0, "could not start the socket services"},
    };
    for (const Case& c : cases) {
        FakeCore core;
        core.freeAddresses = {ip("203.0.113.7")};
        core.scanStatus = c.status;
        core.scanBroken = c.broken;
        core.scanLacksArp = c.lacksArp;
        core.scanProbesFailed = c.failed;
        core.scanProbesInAll = c.inAll;
        const CliRun run = runWith(core, {"free"});
        EXPECT_EQ(run.code, code(ExitCode::NetworkFailure)) << c.why;
        EXPECT_EQ(run.out, "") << c.why;
        EXPECT_EQ(run.err, "quorvex-cli: free-address scan failed: " + c.why + "\n");
    }
}

TEST(Free, TheRangeAndRateReachTheScanAndAProblemIsSaidInWords) {
    struct Case {
        std::vector<std::string> args;
        int prefixLength;  ///< of the fake adapter 203.0.113.10
        int code;
        std::string err;  ///< part of standard error
    };
    const std::vector<Case> cases = {
        {{"free", "--json", "--rate", "300"}, 25, 0, ""},
        {{"free", "--range", "203.0.113.64/27"}, 25, 0, "scanned 203.0.113.64/27, 30 hosts"},
        {{"free", "--range", "203.0.113.20-203.0.113.40"},
         24,
         0,
         "scanned 203.0.113.20-203.0.113.40, 21 hosts"},
        {{"free", "--range", "203.0.113.128/26"},
         25,
         code(ExitCode::InvalidInput),
         "the range 203.0.113.128/26 is not inside the PC's subnet 203.0.113.0/25"},
        {{"free", "--range", "203.0.113.7"}, 24, code(ExitCode::InvalidInput), "--range wants a subnet"},
        {{"free"}, 31, code(ExitCode::NetworkFailure), "the PC's adapter is a /31"},
        {{"free", "--rate", "0"}, 24, code(ExitCode::Usage), "--rate"},
    };
    for (const Case& c : cases) {
        FakeCore core;
        core.local->mask = maskOfPrefix(c.prefixLength);
        const CliRun run = runWith(core, c.args);
        EXPECT_EQ(run.code, c.code) << c.args.back() << ": " << run.err;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << c.args.back() << ": " << run.err;
        if (c.code != 0) {
            EXPECT_EQ(run.out, "") << c.args.back();
            continue;
        }
        if (c.args[1] == "--json") {
            EXPECT_EQ(core.lastScanRate, 300);
            EXPECT_EQ(json::parse(run.out)["scanned"]["text"], "203.0.113.0/25, 126 hosts");
        } else {
            EXPECT_EQ(core.lastScanRange, ScanTargets::parse(c.args[2]));
        }
    }
}

struct AssignCase {
    bool replies;
    bool moves;
    int exitCode;
    std::string status;  ///< the last line
    std::string reply;   ///< the reply line
};

class AssignOutcome : public ::testing::TestWithParam<AssignCase> {};

TEST_P(AssignOutcome, IsReportedFromTheReplyAndTheNextDiscovery) {
    FakeCore core;
    FakeCore::Printer p = printer(1, "203.0.113.20");
    p.replies = GetParam().replies;
    p.moves = GetParam().moves;
    core.printers = {p};
    const CliRun run = runWith(core, {"assign", "02:51:56:00:00:01", "203.0.113.50"});
    EXPECT_EQ(run.code, GetParam().exitCode) << run.err;
    EXPECT_EQ(run.out, "02-51-56-00-00-01 -> 203.0.113.50 (mask 255.255.255.0, gateway 203.0.113.1)\n" +
                           GetParam().reply + "\n" + GetParam().status + "\n");
    // One discovery before, then up to three rounds until the printer answers from its new address.
    EXPECT_EQ(core.discoverCalls, GetParam().moves ? 2 : 4);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AssignOutcome,
    ::testing::Values(AssignCase{true, true, 0, "confirmed: the printer answers from 203.0.113.50",
                                 "reply: 02-51-56-00-00-01 ADDRESS SET 203.0.113.50"},
                      AssignCase{true, false, code(ExitCode::NotConfirmed),
                                 "not confirmed: the printer answers from 203.0.113.20",
                                 "reply: 02-51-56-00-00-01 ADDRESS SET 203.0.113.50"},
                      AssignCase{false, true, 0, "confirmed: the printer answers from 203.0.113.50",
                                 "reply: (none)"},
                      AssignCase{false, false, code(ExitCode::NotConfirmed),
                                 "not confirmed: the printer answers from 203.0.113.20", "reply: (none)"}));

TEST(Assign, APrinterThatNoLongerAnswersDiscoveryIsNotConfirmed) {
    FakeCore core;
    core.printers = {printer(1, "203.0.113.20")};
    core.printers[0].vanishes = true;
    const CliRun run = runWith(core, {"assign", "02-51-56-00-00-01", "203.0.113.50", "--json"});
    EXPECT_EQ(run.code, code(ExitCode::NotConfirmed));
    const json body = json::parse(run.out);
    EXPECT_EQ(body["results"][0]["status"], "replied_not_confirmed");
    EXPECT_EQ(body["results"][0]["answers_from"], nullptr);
    core.printers[0].hidden = false;
    core.printers[0].address = ip("203.0.113.20");
    EXPECT_NE(runWith(core, {"assign", "02-51-56-00-00-01", "203.0.113.50"})
                  .out.find("not confirmed: the printer did not answer discovery"),
              std::string::npos);
}

struct ConfirmCase {
    const char* name;
    bool moves;                       ///< the set request arrived
    std::vector<PrinterInfo> forged;  ///< discovery answers another host sends
    std::set<Ipv4Address> live;       ///< hosts that answer ARP with kLiveHostMac
    bool printerAnswersArp;
    bool rawArp;
    std::string status;      ///< the last line
    bool forgedArp = false;  ///< another host answers ARP for the target as the printer
};

class Confirmation : public ::testing::TestWithParam<ConfirmCase> {};

// Confirmed only when the printer answers discovery from its target and ARP shows the target
// held by the printer's own hardware address, and by nobody else.
TEST_P(Confirmation, NeedsDiscoveryAndThePrintersOwnArpAnswer) {
    const ConfirmCase& c = GetParam();
    FakeCore core;
    core.printers = {printer(1, "203.0.113.20")};
    core.printers[0].moves = c.moves;
    core.printers[0].answersArp = c.printerAnswersArp;
    core.rawArp = c.rawArp;
    core.forged = c.forged;
    core.liveHosts = c.live;
    if (c.forgedArp) core.forgedArp[ip("203.0.113.50")] = *MacAddress::parse("02-51-56-00-00-01");
    const CliRun run = runWith(core, {"assign", "02-51-56-00-00-01", "203.0.113.50", "--force"});
    EXPECT_EQ(run.code, c.status.starts_with("confirmed") ? 0 : code(ExitCode::NotConfirmed)) << c.name;
    EXPECT_EQ(run.outLines().back(), c.status) << c.name;
    EXPECT_EQ(core.confirmed, std::vector<Ipv4Address>{ip("203.0.113.50")}) << c.name;
}

const PrinterInfo kForgedAtTarget{"02-51-56-00-00-01", "QVL0000001", ip("203.0.113.50")};

INSTANTIATE_TEST_SUITE_P(
    Table, Confirmation,
    ::testing::Values(
        ConfirmCase{"moved", true, {}, {}, true, true, "confirmed: the printer answers from 203.0.113.50"},
        ConfirmCase{
            "set requests lost, a forged answer from the target",
            false,
            {kForgedAtTarget},
            {},
            true,
            true,
            "not confirmed: an answer from 203.0.113.50 claims 02-51-56-00-00-01, but no ARP answer for "
            "203.0.113.50 came from 02-51-56-00-00-01"},
        ConfirmCase{
            "a forged answer from an address a live host holds",
            false,
            {kForgedAtTarget},
            {ip("203.0.113.50")},
            true,
            true,
            "not confirmed: an answer from 203.0.113.50 claims 02-51-56-00-00-01, but 203.0.113.50 is "
            "held by 0A-00-00-00-00-99"},
        ConfirmCase{
            "moved onto an address a live host holds too",
            true,
            {},
            {ip("203.0.113.50")},
            true,
            true,
            "not confirmed: an answer from 203.0.113.50 claims 02-51-56-00-00-01, but 203.0.113.50 is "
            "held by 0A-00-00-00-00-99"},
        ConfirmCase{
            "set requests lost, a forged answer and forged ARP from the target",
            false,
            {kForgedAtTarget},
            {},
            true,
            true,
            "not confirmed: an answer from 203.0.113.50 claims 02-51-56-00-00-01, but 3 ARP frames for "
            "203.0.113.50 came from another Ethernet source than the sender they name "
            "(02-51-56-00-00-01): suspicious, not counted",
            true},
        ConfirmCase{"without raw ARP, by the kernel's table",
                    true,
                    {},
                    {},
                    true,
                    false,
                    "confirmed: the printer answers from 203.0.113.50"}),
    [](const auto& param) { return "Case" + std::to_string(param.index); });

TEST(Confirmation, ABusyPortIsTriedUntilTheDeadlineAndThenSaidSo) {
    FakeCore core;
    core.printers = {printer(1, "203.0.113.20")};
    core.bindFailures = 3;
    const CliRun retried = runWith(core, {"assign", "02-51-56-00-00-01", "203.0.113.50"});
    EXPECT_EQ(retried.code, 0) << retried.err;
    EXPECT_GT(core.slept.count(), 0);

    core.printers = {printer(1, "203.0.113.20")};
    core.assignCalls.clear();
    core.bindFailures = 1000000;
    core.slept = {};
    const CliRun busy = runWith(core, {"assign", "02-51-56-00-00-01", "203.0.113.51", "--json"});
    EXPECT_EQ(busy.code, code(ExitCode::NotConfirmed));
    EXPECT_EQ(busy.err, "quorvex-cli: could not check: port 9100 is busy\n");
    EXPECT_GE(core.slept.count(), 5000);
    EXPECT_EQ(json::parse(busy.out)["results"][0]["seen"], "could not check: port 9100 is busy");
}

struct ParamsCase {
    std::vector<std::string> options;
    std::string mask;
    std::string gateway;
};

class AssignParams : public ::testing::TestWithParam<ParamsCase> {};

// What the address check settled is what the request carries: each value given, else the
// adapter's.
TEST_P(AssignParams, DefaultToThePcsAdapter) {
    FakeCore core;
    core.printers = {printer(1, "203.0.113.20")};
    std::vector<std::string> args{"assign", "02-51-56-00-00-01", "203.0.113.50"};
    args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
    ASSERT_EQ(runWith(core, args).code, 0);
    ASSERT_EQ(core.assignCalls.size(), 1u);
    const std::optional<NetParams>& params = core.assignCalls[0].second.params;
    ASSERT_TRUE(params);
    EXPECT_EQ(params->mask, ip(GetParam().mask));
    EXPECT_EQ(params->gateway, ip(GetParam().gateway));
}

INSTANTIATE_TEST_SUITE_P(
    Table, AssignParams,
    ::testing::Values(ParamsCase{{}, "255.255.255.0", "203.0.113.1"},
                      ParamsCase{{"--mask", "255.255.0.0"}, "255.255.0.0", "203.0.113.1"},
                      ParamsCase{{"--gateway", "203.0.113.254"}, "255.255.255.0", "203.0.113.254"},
                      ParamsCase{{"--mask", "255.255.255.128", "--gateway", "203.0.113.126"},
                                 "255.255.255.128",
                                 "203.0.113.126"}));

class Batch : public ::testing::Test {
  protected:
    void SetUp() override {
        core.printers = {printer(1, "203.0.113.20"), printer(2, "203.0.113.21"), printer(3, "203.0.113.22"),
                         printer(4, "198.51.100.20")};
        core.printers[1].moves = false;                             // replies, stays
        core.printers[2].moves = core.printers[2].replies = false;  // silent
    }
    FakeCore core;
};

TEST_F(Batch, GroupsByMaskAndGatewayAndReportsEachLine) {
    const CliRun run = runWith(core, {"batch", "-", "--json"},
                               "mac,ip,mask,gateway\n"
                               "02-51-56-00-00-01,203.0.113.50\n"
                               "02:51:56:00:00:04,198.51.100.50,255.255.255.0,198.51.100.1\n"
                               "02-51-56-00-00-02,203.0.113.51,,\n"
                               "02-51-56-00-00-03,203.0.113.52\n");
    EXPECT_EQ(run.code, code(ExitCode::NotConfirmed)) << run.err;
    ASSERT_GE(core.assignCalls.size(), 2u);
    EXPECT_EQ(core.assignCalls[0].second.params->gateway, ip("203.0.113.1"));
    ASSERT_EQ(core.assignCalls[0].first.size(), 3u);
    EXPECT_EQ(core.assignCalls[0].first[1].mac, *MacAddress::parse("02-51-56-00-00-02"));
    ASSERT_TRUE(core.assignCalls[1].second.params);
    EXPECT_EQ(core.assignCalls[1].second.params->gateway, ip("198.51.100.1"));
    EXPECT_EQ(core.assignCalls[1].first[0].mac, *MacAddress::parse("02-51-56-00-00-04"));

    const json body = json::parse(run.out);
    EXPECT_EQ(body["confirmed"], 2);
    EXPECT_EQ(body["total"], 4);
    std::vector<std::pair<int, std::string>> statuses;
    for (const json& row : body["results"])
        statuses.push_back({row["line"], row["status"]});
    EXPECT_EQ(statuses,
              (std::vector<std::pair<int, std::string>>{
                  {2, "confirmed"}, {3, "confirmed"}, {4, "replied_not_confirmed"}, {5, "no_answer"}}));
    EXPECT_EQ(body["results"][1]["mask"], "255.255.255.0");
    EXPECT_EQ(body["results"][2]["reply"], "02-51-56-00-00-02 ADDRESS SET 203.0.113.51");
    EXPECT_EQ(body["results"][3]["reply"], nullptr);
}

TEST_F(Batch, AllConfirmedIsSuccessAndTheTableShowsLines) {
    const CliRun run =
        runWith(core, {"batch", "-"}, "02-51-56-00-00-01,203.0.113.50\n\n02-51-56-00-00-04,203.0.113.51\n");
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out,
              "LINE  MAC                ADDRESS       STATUS     REPLY\n"
              "1     02-51-56-00-00-01  203.0.113.50  confirmed  02-51-56-00-00-01 ADDRESS SET 203.0.113.50\n"
              "3     02-51-56-00-00-04  203.0.113.51  confirmed  02-51-56-00-00-04 ADDRESS SET 203.0.113.51\n"
              "2 of 2 confirmed\n");
}

TEST_F(Batch, RepliesInGbkAreShownEscapedAndCarriedExactlyInJson) {
    core.printers[0].reply = "02-51-56-00-00-01 \xC9\xE8\xD6\xC3\xB3\xC9\xB9\xA6";  // 设置成功
    core.printers[3].reply = "02-51-56-00-00-04 \xFF\xFE";
    const std::string csv = "02-51-56-00-00-01,203.0.113.50\n02-51-56-00-00-04,203.0.113.51\n";
    const CliRun table = runWith(core, {"batch", "-"}, csv);
    EXPECT_NE(table.out.find("02-51-56-00-00-01 \\xC9\\xE8\\xD6\\xC3\\xB3\\xC9\\xB9\\xA6"),
              std::string::npos);

    const CliRun asJson = runWith(core, {"batch", "-", "--json"}, csv);
    const json body = json::parse(asJson.out);
    EXPECT_EQ(body["results"][0]["reply_hex"], "30322D35312D35362D30302D30302D303120C9E8D6C3B3C9B9A6");
    EXPECT_EQ(body["results"][1]["reply_hex"], "30322D35312D35362D30302D30302D303420FFFE");
    EXPECT_EQ(body["results"][1]["reply"], "02-51-56-00-00-04 \\xFF\\xFE");
}

// Another host sprays a rejection naming printer 1 and a text naming nobody at the reply port.
TEST_F(Batch, RepliesAreFiledByTheMacTheyNameAndATextNamingNoneIsAnOtherReply) {
    const std::string rejection = "02-51-56-00-00-01 ERROR: REJECTED, NOT SET";
    core.sprayedReplies = {rejection, "STRAY TEXT"};
    const CliRun run = runWith(core, {"batch", "-", "--json"},
                               "02-51-56-00-00-01,203.0.113.50\n02-51-56-00-00-04,203.0.113.51\n");
    EXPECT_EQ(run.code, 0) << run.err;
    const json body = json::parse(run.out);
    const auto texts = [](const json& list) {
        std::vector<std::string> out;
        for (const json& reply : list)
            out.push_back(reply["reply"]);
        return out;
    };
    EXPECT_EQ(texts(body["results"][0]["replies"]),
              (std::vector<std::string>{"02-51-56-00-00-01 ADDRESS SET 203.0.113.50", rejection}));
    EXPECT_EQ(texts(body["results"][1]["replies"]),
              std::vector<std::string>{"02-51-56-00-00-04 ADDRESS SET 203.0.113.51"});
    EXPECT_EQ(texts(body["other_replies"]), std::vector<std::string>{"STRAY TEXT"});

    // one printer sent: still not its reply; the table shows every reply it sent
    const CliRun one = runWith(core, {"assign", "02-51-56-00-00-04", "203.0.113.52"});
    EXPECT_EQ(one.code, 0) << one.err;
    EXPECT_EQ(one.outLines()[1], "reply: 02-51-56-00-00-04 ADDRESS SET 203.0.113.52");
    EXPECT_EQ(one.out.find("STRAY"), std::string::npos) << one.out;
    const CliRun table = runWith(core, {"batch", "-"}, "02-51-56-00-00-01,203.0.113.53\n");
    EXPECT_NE(table.out.find("02-51-56-00-00-01 ADDRESS SET 203.0.113.53 | " + rejection), std::string::npos)
        << table.out;
    EXPECT_NE(table.out.find("other reply: STRAY TEXT\n"), std::string::npos) << table.out;
}

TEST(SuspiciousArp, ForAnUnforcedTargetRefusesItAsHeld) {
    FakeCore core;
    core.printers = {printer(1, "203.0.113.20")};
    core.forgedArp[ip("203.0.113.50")] = *MacAddress::parse("02-51-56-00-00-01");
    const CliRun run = runWith(core, {"assign", "02-51-56-00-00-01", "203.0.113.50"});
    EXPECT_EQ(run.code, code(ExitCode::AddressInUse)) << run.out;
    EXPECT_NE(
        run.err.find("3 ARP frames for 203.0.113.50 came from another Ethernet source than the sender they "
                     "name (02-51-56-00-00-01): suspicious, not counted"),
        std::string::npos)
        << run.err;
    EXPECT_TRUE(core.sentNothing());
}

TEST_F(Batch, ASendFailureStopsTheBatchAndNamesIt) {
    core.assignStatus = Status::BindFailed;
    core.assignError = std::make_error_code(std::errc::address_in_use);
    const CliRun run = runWith(core, {"batch", "-", "--json"}, "02-51-56-00-00-01,203.0.113.50\n");
    EXPECT_EQ(run.code, code(ExitCode::NetworkFailure));
    EXPECT_EQ(run.err, "quorvex-cli: could not bind local port 9110: another assignment is running\n");
    const json body = json::parse(run.out);
    EXPECT_EQ(body["results"][0]["status"], "not_sent");
}

struct PairingCase {
    int printers;
    int freeAddresses;
    int moves;     ///< printers given an address
    int exitCode;  ///< with --yes
};

class OneKeyPairing : public ::testing::TestWithParam<PairingCase> {};

TEST_P(OneKeyPairing, GivesPrinterIFreeAddressIAndListsTheRest) {
    FakeCore core;
    for (int n = 1; n <= GetParam().printers; ++n)
        core.printers.push_back(printer(n, "203.0.113." + std::to_string(19 + n)));
    for (int n = 0; n < GetParam().freeAddresses; ++n)
        core.freeAddresses.push_back(ip("203.0.113." + std::to_string(200 - n)));
    const CliRun run = runWith(core, {"onekey", "--yes", "--json"});
    EXPECT_EQ(run.code, GetParam().exitCode) << run.err;
    const json body = json::parse(run.out);
    ASSERT_EQ(body["plan"].size(), static_cast<std::size_t>(GetParam().moves));
    for (int i = 0; i < GetParam().moves; ++i) {
        EXPECT_EQ(body["plan"][i]["mac"], core.printers[i].mac);
        EXPECT_EQ(body["plan"][i]["new_address"], "203.0.113." + std::to_string(200 - i));
    }
    ASSERT_EQ(body["unassigned"].size(), static_cast<std::size_t>(GetParam().printers - GetParam().moves));
    for (const json& left : body["unassigned"])
        EXPECT_EQ(left["reason"], "no free address left");
    std::size_t entries = 0;
    for (const auto& call : core.assignCalls) {
        EXPECT_EQ(call.second.params->gateway, ip("203.0.113.1"));  // the PC's adapter's
        for (const AssignEntry& entry : call.first)
            EXPECT_FALSE(entry.address.isZero());
        entries += call.first.size();
    }
    EXPECT_EQ(entries, static_cast<std::size_t>(GetParam().moves));
}

INSTANTIATE_TEST_SUITE_P(Table, OneKeyPairing,
                         ::testing::Values(PairingCase{3, 200, 3, 0}, PairingCase{3, 3, 3, 0},
                                           PairingCase{4, 2, 2, code(ExitCode::NotConfirmed)},
                                           PairingCase{2, 0, 0, code(ExitCode::NotApplied)},
                                           PairingCase{0, 5, 0, 0}));

struct ConsentCase {
    bool terminal;
    std::string answer;
    bool applied;
};

class OneKeyConsent : public ::testing::TestWithParam<ConsentCase> {};

TEST_P(OneKeyConsent, AppliesOnlyAfterAYesAtATerminal) {
    FakeCore core;
    core.printers = {printer(1, "203.0.113.20"), printer(2, "203.0.113.21")};
    core.freeAddresses = {ip("203.0.113.100"), ip("203.0.113.101")};
    const CliRun run = runWith(core, {"onekey"}, GetParam().answer, GetParam().terminal);
    EXPECT_EQ(core.assignCalls.empty(), !GetParam().applied);
    EXPECT_EQ(run.code, GetParam().applied ? 0 : code(ExitCode::NotApplied)) << run.err;
    EXPECT_NE(run.out.find("QVL0000002  02-51-56-00-00-02  203.0.113.21  203.0.113.101"), std::string::npos)
        << run.out;
    EXPECT_EQ(run.err.find("[y/N]") != std::string::npos, GetParam().terminal);
}

INSTANTIATE_TEST_SUITE_P(Table, OneKeyConsent,
                         ::testing::Values(ConsentCase{false, "y\n", false}, ConsentCase{true, "y\n", true},
                                           ConsentCase{true, " YES \n", true},
                                           ConsentCase{true, "n\n", false}, ConsentCase{true, "", false},
                                           ConsentCase{true, "yes please\n", false}));

TEST(OneKey, WithoutYesOffATerminalSaysHowToApply) {
    FakeCore core;
    core.printers = {printer(1, "203.0.113.20")};
    core.freeAddresses = {ip("203.0.113.100")};
    const CliRun run = runWith(core, {"onekey"});
    EXPECT_EQ(run.errLines(),
              std::vector<std::string>{"quorvex-cli: plan not applied: standard input is not a "
                                       "terminal; pass --yes to assign"});
    EXPECT_EQ(run.out,
              "plan: 1 of 1 printers, 1 free addresses\n"
              "SERIAL      MAC                ADDRESS       NEW ADDRESS\n"
              "QVL0000001  02-51-56-00-00-01  203.0.113.20  203.0.113.100\n");
}

// --- standard output that cannot be written, signals once sending began ------------------------

TEST(Output, AFailedWriteIsSaidAndEndsWithItsOwnCode) {
    const struct {
        std::vector<std::string> args;
        std::string input;
        bool sends;
    } cases[] = {
        {{"discover"}, "", false},
        {{"discover", "--json"}, "", false},
        {{"discover", "--csv"}, "", false},
        {{"free"}, "", false},
        {{"batch", "-", "--json"}, "02-51-56-00-00-01,203.0.113.50\n", true},
        {{"assign", "02-51-56-00-00-01", "203.0.113.50"}, "", true},
        // the plan could not be shown: nothing is sent
        {{"onekey", "--yes"}, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
        FakeCore core;
        core.printers = {printer(1, "203.0.113.20")};
        core.freeAddresses = {ip("203.0.113.60")};
        const CliRun run = runWithFullOutput(core, c.args, c.input);
        EXPECT_EQ(run.code, code(ExitCode::OutputFailed)) << run.err;
        EXPECT_NE(run.err.find("quorvex-cli: cannot write to standard output"), std::string::npos) << run.err;
        EXPECT_EQ(core.sentNothing(), !c.sends);
        if (c.sends) {
            // what was sent is on record all the same
            EXPECT_NE(run.err.find("the report follows on standard error"), std::string::npos) << run.err;
            EXPECT_NE(run.err.find("02-51-56-00-00-01"), std::string::npos) << run.err;
            EXPECT_NE(run.err.find("confirmed"), std::string::npos) << run.err;
        }
    }
}

TEST(Signals, OnceSendingBeganTheReportOfWhatWasSentIsPrintedThenTheSignalsCode) {
    const struct {
        int signal;
        ExitCode exit;
        const char* name;
    } cases[] = {{SIGINT, ExitCode::Interrupted, "SIGINT"}, {SIGTERM, ExitCode::Terminated, "SIGTERM"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeCore core;
        ScriptedStop stop;
        core.printers = {printer(1, "203.0.113.20"), printer(2, "203.0.113.21"), printer(4, "198.51.100.20")};
        core.stop = &stop;
        core.signalDuringAssign = 1;
        core.signal = c.signal;
        // two request batches (two gateways): the signal comes during the first
        const CliRun run = runWith(core, {"batch", "-"},
                                   "02-51-56-00-00-01,203.0.113.50\n02-51-56-00-00-02,203.0.113.51\n"
                                   "02-51-56-00-00-04,198.51.100.50,255.255.255.0,198.51.100.1\n");
        EXPECT_EQ(run.code, code(c.exit)) << run.err;
        EXPECT_TRUE(stop.armed);
        EXPECT_EQ(core.assignCalls.size(), 1u) << "no further request after the signal";
        EXPECT_EQ(core.discoverCalls, 1) << "no confirmation after the signal";
        EXPECT_EQ(run.outLines().at(1),
                  "1     02-51-56-00-00-01  203.0.113.50   replied but not confirmed  "
                  "02-51-56-00-00-01 ADDRESS SET 203.0.113.50");
        EXPECT_EQ(run.outLines().at(3).substr(0, 48), "3     02-51-56-00-00-04  198.51.100.50  not sent");
        EXPECT_NE(run.out.find("1: not confirmed: interrupted before it was confirmed"), std::string::npos)
            << run.out;
        EXPECT_NE(run.out.find("0 of 3 confirmed"), std::string::npos);
        EXPECT_NE(run.err.find(std::string("interrupted by ") + c.name + " after 2 of 3 printers were sent"),
                  std::string::npos)
            << run.err;
        FakeCore again;
        ScriptedStop another;
        again.printers = {printer(1, "203.0.113.20")};
        again.stop = &another;
        again.signalDuringAssign = 1;
        again.signal = c.signal;
        const json body =
            json::parse(runWith(again, {"batch", "-", "--json"}, "02-51-56-00-00-01,203.0.113.50\n").out);
        EXPECT_EQ(body["interrupted"], c.name);
    }
}

TEST(Signals, ASignalBeforeTheFirstRequestSendsNothing) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"batch", "-"}, std::vector<std::string>{"onekey", "--yes"}}) {
        SCOPED_TRACE(args[0]);
        FakeCore core;
        ScriptedStop stop;
        stop.signal = SIGINT;  // caught between the arming and the first request
        core.stop = &stop;
        core.printers = {printer(1, "203.0.113.20")};
        core.freeAddresses = {ip("203.0.113.60")};
        const CliRun run = runWith(core, args, "02-51-56-00-00-01,203.0.113.50\n");
        EXPECT_EQ(run.code, code(ExitCode::Interrupted));
        EXPECT_TRUE(core.sentNothing());
        EXPECT_NE(run.err.find("quorvex-cli: interrupted: nothing sent"), std::string::npos) << run.err;
        std::vector<std::string> asJson = args;
        asJson.push_back("--json");
        const json body = json::parse(runWith(core, asJson, "02-51-56-00-00-01,203.0.113.50\n").out);
        EXPECT_EQ(body["errors"][0]["message"], "interrupted by SIGINT");
    }
}

TEST(Signals, CommandsThatSendNothingNeverCatchThem) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"discover"}, std::vector<std::string>{"free"},
          std::vector<std::string>{"onekey"}}) {
        FakeCore core;
        ScriptedStop stop;
        core.stop = &stop;
        core.printers = {printer(1, "203.0.113.20")};
        core.freeAddresses = {ip("203.0.113.60")};
        runWith(core, args);
        EXPECT_FALSE(stop.armed) << args[0];
    }
}

// --- the machine-wide assignment lock --------------------------------------------------------------

TEST(AssignmentLock, CommandsThatAssignTakeItBeforeTheyPlanAndRefuseWithoutIt) {
    const std::vector<std::vector<std::string>> commands = {
        {"assign", "02-51-56-00-00-01", "203.0.113.50"}, {"batch", "-"}, {"onekey", "--yes"}};
    for (const std::vector<std::string>& args : commands) {
        SCOPED_TRACE(args[0]);
        FakeCore core;
        core.printers = {printer(1, "203.0.113.20")};
        core.freeAddresses = {ip("203.0.113.60")};
        const std::string input = "02-51-56-00-00-01,203.0.113.50\n";
        const CliRun done = runWith(core, args, input);
        EXPECT_EQ(done.code, 0) << done.err;
        EXPECT_EQ(core.discoveriesBeforeLock, 0) << "the lock comes before the discovery the plan uses";

        for (const auto state : {AssignmentLock::State::Busy, AssignmentLock::State::Failed}) {
            FakeCore refused;
            refused.printers = core.printers;
            refused.freeAddresses = core.freeAddresses;
            refused.lockState = state;
            const CliRun run = runWith(refused, args, input);
            EXPECT_EQ(run.code, code(ExitCode::NetworkFailure));
            EXPECT_TRUE(refused.sentNothing());
            EXPECT_EQ(refused.discoverCalls, 0);
            EXPECT_EQ(run.err, state == AssignmentLock::State::Busy
                                   ? "quorvex-cli: another assignment is running on this PC: nothing sent\n"
                                   : "quorvex-cli: could not take the machine-wide assignment lock: " +
                                         std::make_error_code(std::errc::permission_denied).message() +
                                         ": nothing sent\n");
            std::vector<std::string> asJson = args;
            asJson.push_back("--json");
            const json body = json::parse(runWith(refused, asJson, input).out);
            EXPECT_EQ(body["errors"][0]["message"].get<std::string>().substr(0, 5),
                      state == AssignmentLock::State::Busy ? "anoth" : "could");
        }
    }
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"discover"}, std::vector<std::string>{"free"}}) {
        FakeCore core;
        runWith(core, args);
        EXPECT_EQ(core.discoveriesBeforeLock, -1) << args[0] << " assigns nothing: no lock";
    }
}

}  // namespace
}  // namespace quorvex::cli::testing
