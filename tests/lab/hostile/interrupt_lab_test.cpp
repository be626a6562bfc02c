// Ctrl-C while printers move, and two one-keys at once on the same PC: the report is printed and
// the exit says so; the second assignment waits for the lock and refuses.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>

#include "hostile_lab.h"

namespace {

using namespace quorvex::hostile_lab;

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
    // The refusal names the lock's holder and its file: "... on this PC (process 4242 holds
    // /run/quorvex/...): nothing sent".
    const auto refuses = [](const std::string& err) {
        return err.starts_with("quorvex-cli: another assignment is running on this PC (process ") &&
               err.ends_with("): nothing sent\n");
    };
    const bool aRefused = refuses(a.err);
    const bool bRefused = refuses(b.err);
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

}  // namespace
