// free over the scripted core: the scan's addresses, its progress, its failures, --range and --rate,
// and the addresses the record keeps, listed apart.
#include <gtest/gtest.h>

#include <cstdlib>

#include "address_map_text.h"
#include "fake_core.h"
#include "reserved_journal.h"

namespace quorvex::cli::testing {
namespace {

using nlohmann::json;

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

// .60 is free to ARP but kept for printer 2, .70 is kept for printer 3 (which answers there),
// 198.51.100.5 is kept outside the range scanned.
std::vector<JournalRow> freeCaseRows() {
    std::vector<JournalRow> rows;
    for (const auto& [n, address] : std::vector<std::pair<int, std::string>>{
             {2, "203.0.113.60"}, {3, "203.0.113.70"}, {4, "198.51.100.5"}}) {
        const std::vector<JournalRow> moved = movedRows(n, address);
        rows.insert(rows.end(), moved.begin(), moved.end());
    }
    return rows;
}

TEST(FreeReserved, ListsTheReservedAddressesOfTheRangeApartNeverAsFree) {
    TempJournal journal;
    journal.write(freeCaseRows());
    FakeCore core;
    core.freeAddresses = {ip("203.0.113.7"), ip("203.0.113.60"), ip("203.0.113.200")};
    const CliRun text = runWith(core, {"--journal", journal.file(), "free"});
    EXPECT_EQ(text.code, 0) << text.err;
    EXPECT_EQ(text.out, "203.0.113.7\n203.0.113.200\n");
    EXPECT_EQ(text.errLines(),
              (std::vector<std::string>{"quorvex-cli: note: 203.0.113.60 reserved for " + holderText(2),
                                        "quorvex-cli: note: 203.0.113.70 reserved for " + holderText(3),
                                        "quorvex-cli: note: scanned 203.0.113.0/24, 254 hosts: 2 free, 2 "
                                        "reserved (not listed as free)"}));

    const CliRun asJson = runWith(core, {"--journal", journal.file(), "free", "--json"});
    EXPECT_EQ(asJson.code, 0) << asJson.err;
    const json body = json::parse(asJson.out);
    EXPECT_EQ(body["free"], (json{"203.0.113.7", "203.0.113.200"}));
    EXPECT_EQ(body["reserved"], (json{{{"address", "203.0.113.60"},
                                       {"mac", "02-51-56-00-00-02"},
                                       {"serial", "QVL0000002"},
                                       {"since", kReservedSince}},
                                      {{"address", "203.0.113.70"},
                                       {"mac", "02-51-56-00-00-03"},
                                       {"serial", "QVL0000003"},
                                       {"since", kReservedSince}}}));

    // A range that leaves .60 out: only .70 is of it.
    const CliRun ranged = runWith(
        core, {"--journal", journal.file(), "free", "--range", "203.0.113.65-203.0.113.80", "--json"});
    EXPECT_EQ(json::parse(ranged.out)["reserved"].size(), 1u);
    EXPECT_EQ(json::parse(ranged.out)["reserved"][0]["address"], "203.0.113.70");
    // free reads the record; it writes nothing.
    EXPECT_EQ(journal.rows().size(), freeCaseRows().size());
}

TEST(FreeReserved, NamesTwentyReservationsAndCountsTheRest) {
    TempJournal journal;
    std::vector<JournalRow> rows;
    for (int n = 1; n <= 25; ++n) {
        const std::vector<JournalRow> moved = movedRows(n, "203.0.113." + std::to_string(100 + n));
        rows.insert(rows.end(), moved.begin(), moved.end());
    }
    journal.write(rows);
    FakeCore core;
    for (int n = 1; n <= 30; ++n)
        core.freeAddresses.push_back(ip("203.0.113." + std::to_string(100 + n)));
    const CliRun run = runWith(core, {"--journal", journal.file(), "free"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.outLines(), (std::vector<std::string>{"203.0.113.126", "203.0.113.127", "203.0.113.128",
                                                        "203.0.113.129", "203.0.113.130"}));
    const std::vector<std::string> notes = run.errLines();
    ASSERT_EQ(notes.size(), 22u);
    EXPECT_EQ(notes[0], "quorvex-cli: note: 203.0.113.101 reserved for " + holderText(1));
    EXPECT_EQ(notes[20], "quorvex-cli: note: ... and 5 more reserved");
    EXPECT_EQ(
        notes[21],
        "quorvex-cli: note: scanned 203.0.113.0/24, 254 hosts: 5 free, 25 reserved (not listed as free)");
    EXPECT_EQ(
        json::parse(runWith(core, {"--journal", journal.file(), "free", "--json"}).out)["reserved"].size(),
        25u);
}

TEST(FreeReserved, AJournalThatCannotBeReadListsNothing) {
    TempJournal journal;
    std::filesystem::create_directory(journal.file());  // a folder where the file should be
    FakeCore core;
    core.freeAddresses = {ip("203.0.113.7")};
    const CliRun run = runWith(core, {"--journal", journal.file(), "free"});
    EXPECT_EQ(run.code, code(ExitCode::JournalFailure)) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("cannot read the journal " + journal.file()), std::string::npos) << run.err;
    EXPECT_EQ(core.scanCalls, 0);
}

/// A /27 after a scan: .5 and .6 answer ARP (.5 heard with its MAC), printer 12 answers discovery
/// at .12, the record keeps .20 for printer 2 (off), the rest is free.
FakeCore smallSubnet() {
    FakeCore core;
    core.local = LocalInterface{"eth0", 2, ip("203.0.113.10"), ip("255.255.255.224"), ip("203.0.113.1")};
    for (int host = 2; host <= 30; ++host)
        if (host != 5 && host != 6 && host != 10 && host != 12)
            core.freeAddresses.push_back(Ipv4Address{{203, 0, 113, static_cast<std::uint8_t>(host)}});
    core.held = {{ip("203.0.113.5"), MacAddress::parse("02-AA-00-00-00-05")},
                 {ip("203.0.113.6"), std::nullopt},
                 {ip("203.0.113.12"), std::nullopt}};
    core.printers = {printer(12, "203.0.113.12")};
    return core;
}

TEST(FreeMap, OneCharacterPerAddressWithTheRowsFirstAddressAndALegend) {
    TempJournal journal;
    journal.write(movedRows(2, "203.0.113.20"));
    FakeCore core = smallSubnet();
    const CliRun run = runWith(core, {"--journal", journal.file(), "free", "--map"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(
        run.out,
        "203.0.113.0/27, 32 addresses\n"
        "203.0.113.0     #G...hh. ..@.P... ....R... .......#\n"
        "\n"
        "# network/broadcast 2  @ this PC 1  G gateway 1  P printer 1  R reserved 1  . free 24  h host 2\n");
    EXPECT_EQ(core.discoverCalls, 1);
    EXPECT_EQ(run.out.find('\033'), std::string::npos);  // no terminal, no colour

    const json body =
        json::parse(runWith(core, {"--journal", journal.file(), "free", "--map", "--json"}).out);
    const json& cells = body["map"]["addresses"];
    EXPECT_EQ(body["map"]["subnet"], "203.0.113.0/27");
    ASSERT_EQ(cells.size(), 32u);
    EXPECT_EQ(cells[5], (json{{"address", "203.0.113.5"}, {"state", "host"}, {"mac", "02-AA-00-00-00-05"}}));
    EXPECT_EQ(cells[6], (json{{"address", "203.0.113.6"}, {"state", "host"}}));
    EXPECT_EQ(cells[12], (json{{"address", "203.0.113.12"},
                               {"state", "printer"},
                               {"mac", "02-51-56-00-00-0C"},
                               {"serial", "QVL0000012"}}));
    EXPECT_EQ(cells[20], (json{{"address", "203.0.113.20"},
                               {"state", "reserved"},
                               {"mac", "02-51-56-00-00-02"},
                               {"serial", "QVL0000002"},
                               {"since", kReservedSince}}));
    EXPECT_EQ(cells[0]["state"], "network-or-broadcast");
    EXPECT_EQ(cells[1]["state"], "gateway");
    EXPECT_EQ(cells[10]["state"], "pc");
    EXPECT_EQ(body["free"].size(), 24u);  // the list itself leaves the reserved address out
    // without --map neither a discovery nor a map
    EXPECT_FALSE(
        json::parse(runWith(core, {"--journal", journal.file(), "free", "--json"}).out).contains("map"));
}

/// NO_COLOR set to `value`, or removed for "".
void setNoColor(const char* value) {
#ifdef _WIN32
    _putenv_s("NO_COLOR", value);
#else
    if (*value == '\0')
        unsetenv("NO_COLOR");
    else
        setenv("NO_COLOR", value, 1);
#endif
}

TEST(FreeMap, ColoursOnlyOnATerminalAndNeverWithNoColor) {
    TempJournal journal;
    FakeCore core = smallSubnet();
    const CliRun terminal = runWith(core, {"--journal", journal.file(), "free", "--map"}, "", true);
    EXPECT_NE(terminal.out.find("\033[32m."), std::string::npos) << terminal.out;
    EXPECT_NE(terminal.out.find("\033[1;36mP"), std::string::npos);
    EXPECT_TRUE(mapInColour(true, ""));
    for (const char* noColor : {"1", "yes"})
        EXPECT_FALSE(mapInColour(true, noColor)) << noColor;
    EXPECT_FALSE(mapInColour(false, nullptr));

    setNoColor("1");
    const CliRun plain = runWith(core, {"--journal", journal.file(), "free", "--map"}, "", true);
    setNoColor("");
    EXPECT_EQ(plain.out.find('\033'), std::string::npos) << plain.out;
    EXPECT_NE(plain.out.find("#G...hh. ..@.P..."), std::string::npos);
}

TEST(FreeMap, AFailedDiscoveryIsAWarningAndTheMapShowsNoPrinters) {
    TempJournal journal;
    FakeCore core = smallSubnet();
    core.discoverStatus = Status::BindFailed;
    const CliRun run = runWith(core, {"--journal", journal.file(), "free", "--map"});
    EXPECT_EQ(run.code, 0);
    EXPECT_NE(run.out.find("#G...hh. ..@.h..."), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("quorvex-cli: warning: the map shows no printers: "), std::string::npos)
        << run.err;
}

}  // namespace
}  // namespace quorvex::cli::testing
