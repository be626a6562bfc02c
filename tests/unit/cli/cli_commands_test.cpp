// What every command shares, over the scripted core: texts from the network shown harmless,
// network failures in words, output that cannot be written, signals once sending began, and the
// machine-wide assignment lock.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>

#include "fake_core.h"
#include "output.h"
#include "quorvex/shown_text.h"

namespace quorvex::cli::testing {
namespace {

using nlohmann::json;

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
