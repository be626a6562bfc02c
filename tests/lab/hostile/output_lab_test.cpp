// An output that cannot be written: a full device or a closed standard output is an error with
// its own exit code, after what was sent is done, or before anything is.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "hostile_lab.h"

namespace {

using namespace quorvex::hostile_lab;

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

}  // namespace
