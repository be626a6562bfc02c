// Watch mode over the scripted core: printers plugged in by the fake clock's time, the pool
// handed out in order, held and earlier-given addresses passed over, filters, plans, retries, a
// signal in the middle of a move, and the bounds that a flood of answers meets.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>

#include "cli_watch_run.h"
#include "quorvex/journal.h"

namespace quorvex::cli::testing::watch_testing {
namespace {

using namespace std::chrono_literals;

TEST(Watch, PrintersPluggedInOneAfterAnotherGetThePoolInOrderOfAppearance) {
    FakeCore core;
    const WatchRun w = watch(core, kPool,
                             {{0ms, printer(3, "198.51.100.150")},
                              {4s, printer(1, "198.51.100.151")},
                              {8s, printer(2, "198.51.100.152")}},
                             14s);
    EXPECT_EQ(w.run.code, 0) << w.run.err;
    EXPECT_EQ(w.outline("confirmed", "to"),
              (std::vector<std::string>{"203.0.113.100", "203.0.113.101", "203.0.113.102"}));
    EXPECT_EQ(w.outline("confirmed", "mac"),
              (std::vector<std::string>{"02-51-56-04-00-03", "02-51-56-04-00-01", "02-51-56-04-00-02"}));
    EXPECT_EQ(w.outline("seen", "address"),
              (std::vector<std::string>{"198.51.100.150", "198.51.100.151", "198.51.100.152"}));
    ASSERT_EQ(core.printers.size(), 3u);
    EXPECT_EQ(core.printers[2].address, ip("203.0.113.102"));
    // Once moved they answer from the pool: nothing more is sent to them.
    EXPECT_EQ(core.assignCalls.size(), 3u);
    // Each round's discovery asks once (the confirmation's own discoveries ask as they do).
    EXPECT_EQ(core.discoverOptions.front().copies, 1);
    ASSERT_FALSE(w.events.empty());
    EXPECT_EQ(w.events.front()["event"], "started");
    EXPECT_EQ(w.events.front()["free"], 10);
    const json& last = w.events.back();
    EXPECT_EQ(last["event"], "stopped");
    EXPECT_EQ(last["signal"], "SIGINT");
    EXPECT_EQ(last["moved"], 3);
    EXPECT_EQ(last["pool_left"], 7);
}

TEST(Watch, AddressesHeldOnTheNetworkOrByAPrinterAreSkippedOnceAndSaid) {
    FakeCore core;
    core.liveHosts = {ip("203.0.113.100")};
    core.printers = {printer(9, "203.0.113.101")};  // already in the pool: left as it is
    const WatchRun w =
        watch(core, kPool, {{0ms, printer(1, "198.51.100.150")}, {4s, printer(2, "198.51.100.151")}}, 8s);
    EXPECT_EQ(w.run.code, 0) << w.run.err;
    EXPECT_EQ(w.outline("confirmed", "to"), (std::vector<std::string>{"203.0.113.102", "203.0.113.103"}));
    std::vector<json> skipped = w.of("address_skipped");
    std::sort(skipped.begin(), skipped.end(),
              [](const json& a, const json& b) { return a["address"] < b["address"]; });
    ASSERT_EQ(skipped.size(), 2u);
    EXPECT_EQ(skipped[0]["address"], "203.0.113.100");
    EXPECT_NE(skipped[0]["reason"].get<std::string>().find("held by a live host"), std::string::npos);
    EXPECT_EQ(skipped[1]["address"], "203.0.113.101");
    EXPECT_NE(skipped[1]["reason"].get<std::string>().find("held by printer"), std::string::npos);
    EXPECT_EQ(std::count(core.checked.begin(), core.checked.end(), ip("203.0.113.100")), 1);
    EXPECT_EQ(w.outline("left_alone", "reason"), (std::vector<std::string>{"answers from a pool address"}));
}

TEST(Watch, ARunOfHeldAddressesIsProbedAFewAtATimeUntilAFreeOneIsFound) {
    FakeCore core;
    for (int host = 100; host <= 110; ++host)
        core.liveHosts.insert(ip("203.0.113." + std::to_string(host)));
    const WatchRun w = watch(core, {"--pool", "203.0.113.100-203.0.113.120", "--once"},
                             {{0ms, printer(1, "198.51.100.150")}});
    EXPECT_EQ(w.run.code, 0) << w.run.err;
    EXPECT_EQ(w.outline("confirmed", "to"), (std::vector<std::string>{"203.0.113.111"}));
    EXPECT_EQ(w.of("address_skipped").size(), 11u);
    EXPECT_TRUE(w.of("pool_used_up").empty());
    EXPECT_EQ(core.probeRounds.size(), 3u);  // 4 addresses each: the one needed and 3 spare
}

TEST(Watch, FilteredPrintersAreLeftAloneAndNeverSentTo) {
    struct Case {
        std::vector<std::string> filter;
        bool moved;
    };
    const Case cases[] = {
        {{"--only-mac", "02-51-56-04"}, true}, {{"--only-mac", "02:51:56:04:00:0"}, true},
        {{"--only-mac", "0251560400"}, true},  {{"--only-mac", "02-51-57"}, false},
        {{"--only-serial", "QVA"}, true},      {{"--only-serial", "QVB"}, false},
        {{"--only-serial", "qva"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter[0] + " " + c.filter[1]);
        FakeCore core;
        std::vector<std::string> args = kPool;
        args.insert(args.end(), c.filter.begin(), c.filter.end());
        const WatchRun w = watch(core, args, {{0ms, printer(1, "198.51.100.150")}}, 6s);
        EXPECT_EQ(w.run.code, 0) << w.run.err;
        EXPECT_EQ(w.of("confirmed").size(), c.moved ? 1u : 0u);
        EXPECT_EQ(core.sentNothing(), !c.moved);
        if (!c.moved) {
            ASSERT_EQ(w.of("left_alone").size(), 1u);  // said once, not every round
            EXPECT_NE(w.of("left_alone")[0]["reason"].get<std::string>().find("filtered by " + c.filter[0]),
                      std::string::npos);
        }
    }
}

TEST(Watch, APlanGivesItsPrintersTheirAddressesByMacOrSerialAndLeavesTheOthersAlone) {
    FakeCore core;
    const std::string plan =
        "mac,serial,ip\n,QVA1000002,203.0.113.150\n"
        "02-51-56-04-00-03,,203.0.113.151\n";
    const WatchRun w = watch(core, {"--plan", "-"},
                             {{0ms, printer(1, "198.51.100.150")},
                              {0ms, printer(2, "198.51.100.151")},
                              {4s, printer(3, "198.51.100.152")}},
                             8s, plan);
    EXPECT_EQ(w.run.code, 0) << w.run.err;
    EXPECT_EQ(w.outline("confirmed", "to"), (std::vector<std::string>{"203.0.113.150", "203.0.113.151"}));
    EXPECT_EQ(w.outline("confirmed", "serial"), (std::vector<std::string>{"QVA1000002", "QVA1000003"}));
    ASSERT_EQ(w.of("left_alone").size(), 1u);
    EXPECT_EQ(w.of("left_alone")[0]["mac"], "02-51-56-04-00-01");
    EXPECT_EQ(w.of("left_alone")[0]["reason"], "not in the plan");
    EXPECT_EQ(core.printers[0].address, ip("198.51.100.150"));
}

TEST(Watch, APlanLineOfMacAndSerialMovesOnlyThePrinterThatAnswersWithBoth) {
    FakeCore core;
    const std::string plan =
        "mac,serial,ip\n02-51-56-04-00-01,QVA1000001,203.0.113.150\n"
        "02-51-56-04-00-02,QVA1000003,203.0.113.151\n";
    const WatchRun w = watch(core, {"--plan", "-"},
                             {{0ms, printer(1, "198.51.100.150")},
                              {0ms, printer(2, "198.51.100.151")},
                              {0ms, printer(3, "198.51.100.152")}},
                             8s, plan);
    EXPECT_EQ(w.run.code, 0) << w.run.err;
    EXPECT_EQ(w.outline("confirmed", "serial"), (std::vector<std::string>{"QVA1000001"}));
    EXPECT_EQ(
        w.outline("left_alone", "reason"),
        (std::vector<std::string>{
            "the plan's line 3 names 02-51-56-04-00-02 with serial \"QVA1000003\"; this printer answers "
            "with serial \"QVA1000002\"",
            "the plan's line 3 names 02-51-56-04-00-02 with serial \"QVA1000003\"; this printer answers "
            "with MAC 02-51-56-04-00-03"}));
    EXPECT_EQ(core.printers[1].address, ip("198.51.100.151"));
    EXPECT_EQ(core.printers[2].address, ip("198.51.100.152"));
}

TEST(Watch, APlanAddressInUseLeavesItsPrinterAloneAndTheOthersMove) {
    FakeCore core;
    core.liveHosts = {ip("203.0.113.150")};
    const WatchRun w = watch(core, {"--plan", "-"},
                             {{0ms, printer(1, "198.51.100.150")}, {0ms, printer(2, "198.51.100.151")}}, 6s,
                             "mac,ip\n02-51-56-04-00-01,203.0.113.150\n02-51-56-04-00-02,203.0.113.151\n");
    EXPECT_EQ(w.outline("confirmed", "to"), (std::vector<std::string>{"203.0.113.151"}));
    ASSERT_EQ(w.of("given_up").size(), 1u);
    EXPECT_NE(w.of("given_up")[0]["reason"].get<std::string>().find("held by a live host"),
              std::string::npos);
    // Left alone for good: its address is not probed every round.
    EXPECT_EQ(std::count(core.checked.begin(), core.checked.end(), ip("203.0.113.150")), 1);
}

TEST(Watch, APrinterThatNeverConfirmsIsTriedThreeTimesThenLeftAlone) {
    FakeCore core;
    FakeCore::Printer stubborn = printer(1, "198.51.100.150");
    stubborn.moves = false;
    const WatchRun w = watch(core, kPool, {{0ms, stubborn}}, 30s);
    EXPECT_EQ(w.run.code, 0) << w.run.err;
    const std::vector<json> moving = w.of("moving");
    ASSERT_EQ(moving.size(), 3u);
    for (std::size_t i = 0; i < moving.size(); ++i) {
        EXPECT_EQ(moving[i]["attempt"], static_cast<int>(i) + 1);
        EXPECT_EQ(moving[i]["to"], "203.0.113.100");  // the same address each time
    }
    const std::vector<json> failed = w.of("not_confirmed");
    ASSERT_EQ(failed.size(), 3u);
    EXPECT_EQ(failed[0]["status"], "replied_not_confirmed");
    EXPECT_TRUE(failed[1]["retry"].get<bool>());
    EXPECT_FALSE(failed[2]["retry"].get<bool>());
    ASSERT_EQ(w.of("given_up").size(), 1u);
    EXPECT_EQ(w.of("given_up")[0]["attempts"], 3);
    // Its address stays its own while it is tried; given up and seen at its old address in the
    // rounds that follow, it holds it no more.
    EXPECT_EQ(w.events.back()["pool_left"], 10);
    EXPECT_EQ(core.assignCalls.size(), 3u);
}

TEST(Watch, APrinterThatTakesNoRequestLeavesItsAddressFree) {
    FakeCore core;
    FakeCore::Printer deaf = printer(1, "198.51.100.150");
    deaf.moves = false;
    deaf.replies = false;
    const WatchRun w = watch(core, kPool, {{0ms, deaf}, {20s, printer(2, "198.51.100.151")}}, 24s);
    ASSERT_EQ(w.of("given_up").size(), 1u);
    // Each attempt sends once more at most twice between its rounds of confirmation.
    EXPECT_LE(core.assignCalls.size(), 3u * 3u + 1u);
    EXPECT_EQ(w.outline("confirmed", "to"), (std::vector<std::string>{"203.0.113.100"}));
}

TEST(Watch, APrinterWhoseOwnAddressIsNowHeldGetsASpareAddressWithItsMaskAndGateway) {
    TempFolder folder;
    const std::string journal = folder.file("journal.csv");
    const std::vector<std::string> args{"--journal", journal, "--pool", "203.0.113.100-203.0.113.109",
                                        "--once"};
    FakeCore earlier;
    earlier.printers = {printer(1, "198.51.100.150")};
    ASSERT_EQ(watch(earlier, args).outline("confirmed", "to"), (std::vector<std::string>{"203.0.113.100"}));

    // Printer 1 is back at its factory address, and a host now holds its address: it needs a
    // pool address of the probe's spares, the second probe of the round asks none.
    FakeCore core;
    core.liveHosts = {ip("203.0.113.100")};
    const WatchRun w =
        watch(core, args, {{0ms, printer(1, "198.51.100.150")}, {0ms, printer(2, "198.51.100.151")}});
    EXPECT_EQ(w.run.code, 0) << w.run.err;
    EXPECT_EQ(w.outline("confirmed", "to"), (std::vector<std::string>{"203.0.113.102", "203.0.113.101"}));
    for (const json& moving : w.of("moving")) {
        EXPECT_EQ(moving["mask"], "255.255.255.0");
        EXPECT_EQ(moving["gateway"], "203.0.113.1");
    }
    ASSERT_FALSE(core.assignCalls.empty());
    for (const auto& [entries, options] : core.assignCalls) {
        ASSERT_TRUE(options.params);
        EXPECT_EQ(options.params->mask, ip("255.255.255.0"));
        EXPECT_EQ(options.params->gateway, ip("203.0.113.1"));
    }
}

TEST(Watch, ASignalDuringAMoveEndsTheWatchOnceTheMoveIsConfirmedAndJournaled) {
    TempFolder folder;
    const std::string journal = folder.file("journal.csv");
    FakeCore core;
    ScriptedStop stop;
    core.stop = &stop;
    core.signal = SIGTERM;
    core.signalDuringAssign = 1;
    core.printers = {printer(1, "198.51.100.150"), printer(2, "198.51.100.151")};
    const CliRun run = runWith(
        core, {"--journal", journal, "watch", "--any-printer", "--pool", "203.0.113.100-203.0.113.109"});
    EXPECT_EQ(run.code, 0) << run.err;
    const std::vector<std::string> lines = run.outLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("stopped by SIGTERM: 2 seen, 2 moved, 8 pool addresses left"),
              std::string::npos)
        << run.out;
    // No round after the signal, and nothing half-done: each sent row has its outcome.
    EXPECT_EQ(core.assignCalls.size(), 1u);
    std::vector<std::string> steps;
    for (const JournalRow& row : readJournal(journal).rows)
        steps.push_back(row.mac + " " + std::string(journalOutcomeText(row.outcome)));
    EXPECT_EQ(steps,
              (std::vector<std::string>{"02-51-56-04-00-01 sent", "02-51-56-04-00-02 sent",
                                        "02-51-56-04-00-01 confirmed", "02-51-56-04-00-02 confirmed"}));
}

TEST(Watch, AUsedUpPoolIsSaidOnceAndTheWatchGoesOn) {
    FakeCore core;
    const WatchRun w = watch(core, {"--pool", "203.0.113.100-203.0.113.101"},
                             {{0ms, printer(1, "198.51.100.150")},
                              {0ms, printer(2, "198.51.100.151")},
                              {0ms, printer(3, "198.51.100.152")}},
                             20s);
    EXPECT_EQ(w.run.code, 0) << w.run.err;
    EXPECT_EQ(w.of("confirmed").size(), 2u);
    ASSERT_EQ(w.of("pool_used_up").size(), 1u) << w.run.out;
    EXPECT_EQ(w.of("pool_used_up")[0]["waiting"], 1);
    EXPECT_EQ(core.assignCalls.size(), 1u);
    EXPECT_EQ(w.events.back()["pool_left"], 0);
    EXPECT_GE(core.discoverCalls, 10);  // it kept watching
}

TEST(Watch, AFloodOfPrintersIsFollowedOnlyUpToItsBoundAndMovedAFewAtATime) {
    FakeCore core;
    for (int n = 1; n <= static_cast<int>(kWatchTrackedPrinters) + 100; ++n)
        core.printers.push_back(printer(n, "198.51.100." + std::to_string(1 + n % 200)));
    // Two rounds: a printer moves at its second sighting.
    const WatchRun w = watch(core, {"--pool", "203.0.113.0/24"}, {}, 3s);
    EXPECT_EQ(w.run.code, 0) << w.run.err;
    EXPECT_EQ(w.of("seen").size(), kWatchTrackedPrinters);
    ASSERT_EQ(w.of("dropped").size(), 1u);
    EXPECT_EQ(w.of("dropped")[0]["printers"], 100);
    ASSERT_EQ(core.assignCalls.size(), 1u);
    EXPECT_EQ(core.assignCalls[0].first.size(), kWatchMovesPerRound);
}

TEST(Watch, OneHostAnsweringForEverNewMacsCannotHideAPrinterPluggedInMeanwhile) {
    FakeCore core;
    // More made-up MACs than the watch follows, all from one address, ahead of the real printer's
    // answer in every round.
    for (int n = 0; n < static_cast<int>(kWatchTrackedPrinters) + 200; ++n)
        core.printers.push_back(printer(10000 + n, "198.51.100.66"));
    const WatchRun w =
        watch(core, {"--pool", "203.0.113.100-203.0.113.109", "--only-mac", "02-51-56-04-00-01"},
              {{3s, printer(1, "198.51.100.150")}}, 8s);
    EXPECT_EQ(w.run.code, 0) << w.run.err;
    EXPECT_EQ(w.outline("confirmed", "mac"), std::vector<std::string>{"02-51-56-04-00-01"});
    EXPECT_LE(w.of("seen").size(), kWatchPrintersPerAddress + 1) << "the flood's share";
    EXPECT_FALSE(w.of("dropped").empty());
}

TEST(Watch, OnceEndsAfterOneRoundAndSaysWhetherEveryMoveWasConfirmed) {
    FakeCore core;
    core.printers = {printer(1, "198.51.100.150")};
    const WatchRun done = watch(core, {"--pool", "203.0.113.100-203.0.113.109", "--once"});
    EXPECT_EQ(done.run.code, 0) << done.run.err;
    EXPECT_EQ(done.events.back()["signal"], nullptr);

    FakeCore broken;
    broken.discoverStatus = Status::SendFailed;
    const WatchRun unreachable = watch(broken, {"--pool", "203.0.113.100-203.0.113.109", "--once"});
    EXPECT_EQ(unreachable.run.code, code(ExitCode::NetworkFailure));
    EXPECT_EQ(unreachable.of("failure").size(), 1u);

    FakeCore stubborn;
    stubborn.printers = {printer(1, "198.51.100.150")};
    stubborn.printers[0].moves = false;
    const WatchRun failed = watch(stubborn, {"--pool", "203.0.113.100-203.0.113.109", "--once"});
    EXPECT_EQ(failed.run.code, code(ExitCode::NotConfirmed));
    EXPECT_FALSE(failed.of("not_confirmed").at(0)["retry"].get<bool>());
}

TEST(Watch, EventsThatCannotBeWrittenEndTheWatch) {
    FakeCore core;
    core.printers = {printer(1, "198.51.100.150")};
    const CliRun run = runWithFullOutput(
        core, {"--no-journal", "watch", "--any-printer", "--pool", "203.0.113.100-203.0.113.109"});
    EXPECT_EQ(run.code, code(ExitCode::OutputFailed));
    EXPECT_NE(run.err.find("cannot write to standard output"), std::string::npos) << run.err;
    EXPECT_TRUE(core.sentNothing());  // the move is not made unseen
}

TEST(Watch, BadArgumentsAreRefusedBeforeAnythingIsSent) {
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string message;
    };
    const Case cases[] = {
        {{}, code(ExitCode::Usage), "give --pool A-B or --plan FILE"},
        {{"--pool", "203.0.113.109-203.0.113.100"}, code(ExitCode::InvalidInput), "--pool wants a range"},
        {{"--pool", "198.18.0.0/16"}, code(ExitCode::InvalidInput), "at most 4096"},
        {{"--pool", "198.51.100.1-198.51.100.9"}, code(ExitCode::InvalidInput), "can be given to a printer"},
        {{"--pool", "203.0.113.100-203.0.113.109", "--every", "0"}, code(ExitCode::InvalidInput), "--every"},
        {{"--pool", "203.0.113.100-203.0.113.109", "--only-mac", "zz"},
         code(ExitCode::InvalidInput),
         "bad --only-mac"},
        {{"--pool", "203.0.113.100-203.0.113.109", "--gateway", "1.2.3"},
         code(ExitCode::InvalidInput),
         "bad gateway"},
        {{"--pool", "203.0.113.100-203.0.113.101", "--plan", "-"},
         code(ExitCode::InvalidInput),
         "lies outside the pool"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        FakeCore core;
        core.printers = {printer(1, "198.51.100.150")};
        std::vector<std::string> argv{"--no-journal", "watch", "--any-printer"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const CliRun run = runWith(core, argv, "mac,ip\n02-51-56-04-00-01,203.0.113.150\n");
        EXPECT_EQ(run.code, c.code) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(core.discoverCalls, 0);
        EXPECT_TRUE(core.sentNothing());
    }
}

TEST(Watch, APoolWithoutFilterOrPlanStartsOnlyWithAnyPrinter) {
    struct Case {
        std::vector<std::string> args;
        int code;
    };
    const std::string pool = "203.0.113.100-203.0.113.109";
    const Case cases[] = {
        {{"--pool", pool, "--once"}, code(ExitCode::Usage)},
        {{"--pool", pool, "--once", "--any-printer"}, 0},
        {{"--pool", pool, "--once", "--only-mac", "02-51-56"}, 0},
        {{"--pool", pool, "--once", "--only-serial", "QVA"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        FakeCore core;
        core.printers = {printer(1, "198.51.100.150")};
        std::vector<std::string> argv{"--no-journal", "watch"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const CliRun run = runWith(core, argv);
        EXPECT_EQ(run.code, c.code) << run.err;
        if (c.code == 0) {
            EXPECT_FALSE(core.sentNothing());
            continue;
        }
        for (const char* said : {"--only-mac", "--only-serial", "--plan", "--any-printer", "nothing sent"})
            EXPECT_NE(run.err.find(said), std::string::npos) << said << "\n" << run.err;
        EXPECT_EQ(core.discoverCalls, 0);
        EXPECT_TRUE(core.sentNothing());
    }
}

TEST(Watch, PoolAddressesNoPrinterMayHaveAreSkippedFromTheStart) {
    FakeCore core;  // the PC is 203.0.113.10, its gateway 203.0.113.1
    const WatchRun w =
        watch(core, {"--pool", "203.0.113.0-203.0.113.3", "--once"}, {{0ms, printer(1, "198.51.100.150")}});
    EXPECT_EQ(w.run.code, 0) << w.run.err;
    EXPECT_EQ(w.outline("address_skipped", "address"),
              (std::vector<std::string>{"203.0.113.0", "203.0.113.1"}));
    EXPECT_EQ(w.outline("confirmed", "to"), (std::vector<std::string>{"203.0.113.2"}));
}

TEST(Watch, TextEventsAreOneLineEachWithTheTime) {
    FakeCore core;
    core.printers = {printer(1, "198.51.100.150")};
    const CliRun run = runWith(
        core, {"--no-journal", "watch", "--any-printer", "--pool", "203.0.113.100-203.0.113.109", "--once"});
    EXPECT_EQ(run.code, 0) << run.err;
    const std::vector<std::string> lines = run.outLines();
    ASSERT_GE(lines.size(), 5u);
    const std::vector<std::string> words = {"watching pool", "warning: no journal", "seen 02-51-56-04-00-01",
                                            "moving 02-51-56-04-00-01", "confirmed 02-51-56-04-00-01"};
    for (std::size_t i = 0; i < words.size(); ++i) {
        EXPECT_TRUE(parseJournalTime(lines[i].substr(0, lines[i].find(' ')))) << lines[i];
        EXPECT_NE(lines[i].find(words[i]), std::string::npos) << lines[i];
    }
    EXPECT_NE(lines[3].find("198.51.100.150 -> 203.0.113.100 (mask 255.255.255.0, gateway 203.0.113.1)"),
              std::string::npos);
}

}  // namespace
}  // namespace quorvex::cli::testing::watch_testing
