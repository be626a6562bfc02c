// Options for a busy LAN: an empty value is a usage error naming the option, and --patience sets
// how late an ARP answer to the conflict probe and the confirmation may come.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "fake_core.h"
#include "quorvex/arp_patience.h"

namespace quorvex::cli::testing {
namespace {

using namespace std::chrono_literals;

TEST(EmptyValue, IsAUsageErrorNamingTheOptionAndNothingIsSent) {
    struct Case {
        std::vector<std::string> args;
        std::string option;
    };
    const Case cases[] = {
        {{"watch", "--pool", "203.0.113.100-203.0.113.109", "--once", "--only-mac", ""}, "--only-mac"},
        {{"watch", "--pool", "203.0.113.100-203.0.113.109", "--once", "--only-serial", ""}, "--only-serial"},
        {{"watch", "--plan", ""}, "--plan"},
        {{"history", "--run", ""}, "--run"},
        {{"history", "--since", ""}, "--since"},
        {{"--interface", "", "discover"}, "--interface"},
        {{"--journal", "", "assign", "02-51-56-00-00-01", "203.0.113.50"}, "--journal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        FakeCore core;
        core.printers = {printer(1, "198.51.100.150")};
        const CliRun run = runWith(core, c.args);
        EXPECT_EQ(run.code, code(ExitCode::Usage)) << run.err;
        EXPECT_NE(run.err.find(c.option), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("wants a value"), std::string::npos) << run.err;
        EXPECT_TRUE(core.sentNothing());
        EXPECT_EQ(core.discoverCalls, 0);
    }
}

TEST(Patience, SetsHowLongTheProbeAndTheConfirmationWaitForLateAnswers) {
    struct Case {
        std::vector<std::string> patience;
        std::chrono::milliseconds wait;
    };
    const Case cases[] = {
        {{}, arpWaitFor(kArpAnswerPatience)},
        {{"--patience", "4"}, 4100ms},
        {{"--patience", "0.5"}, 600ms},
        {{"--patience", "10"}, 10100ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.patience.empty() ? "default" : c.patience[1]);
        FakeCore core;
        core.printers = {printer(1, "198.51.100.150")};
        std::vector<std::string> args = c.patience;
        args.insert(args.end(), {"assign", "02-51-56-00-00-01", "203.0.113.50", "--no-journal"});
        const CliRun run = runWith(core, args);
        EXPECT_EQ(run.code, 0) << run.err;
        ASSERT_FALSE(core.probeWaits.empty());
        EXPECT_EQ(core.probeWaits.front(), c.wait);
        ASSERT_FALSE(core.confirmPatience.empty());
        EXPECT_EQ(core.confirmPatience.front(), c.wait);
    }
    EXPECT_EQ(arpWaitFor(kArpAnswerPatience), 1300ms) << "the documented 1.2 s and its margin";
    for (const char* bad : {"0.4", "10.5", "-1", "x", ""}) {
        SCOPED_TRACE(bad);
        FakeCore core;
        const CliRun run = runWith(core, {"--patience", bad, "assign", "02-51-56-00-00-01", "203.0.113.50"});
        EXPECT_EQ(run.code, code(ExitCode::Usage)) << run.err;
        EXPECT_NE(run.err.find("--patience"), std::string::npos) << run.err;
        EXPECT_TRUE(core.sentNothing());
    }
}

}  // namespace
}  // namespace quorvex::cli::testing
