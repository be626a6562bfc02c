// What the record keeps binds the watch: an address another command gave stays that printer's
// while the printer is switched off.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../shell_run.h"
#include "quorvex/journal.h"
#include "watch_lab.h"

namespace {

using namespace quorvex::watch_lab;

/// `quorvex-cli --journal J ARGS` from this namespace; its exit status and what it printed.
std::pair<int, std::string> cli(const std::string& journal, const std::string& args) {
    return quorvex::lab::runShell(std::string(QUORVEX_CLI) + " --journal " + journal + " " + args + " 2>&1");
}

// Lab: no printers. `assign` moves printer A to 203.0.113.60, then A is switched off: .60 is
// silent on the wire, and only the journal says it is A's. One round of the watch gives the
// next printer .61, and no row gives .60 to another printer.
TEST(WatchRecord, AnAddressAssignGaveIsNotGivenToAnotherPrinterWhileItsPrinterIsOff) {
    const std::string journal = freshJournal("record-assign");
    std::string macA, serialA;
    {
        PluggedIn a("ka");
        macA = a->mac;
        serialA = a->serial;
        const auto [status, output] = cli(journal, "assign " + a->mac + " 203.0.113.60");
        ASSERT_EQ(status, 0) << output;
        EXPECT_TRUE(lab::holdsAddress(a->ns, "203.0.113.60")) << output;
        a.unplug();
    }
    // The PC's kernel would still take .60 as reachable for half a minute.
    ASSERT_EQ(std::system("ip neigh flush all"), 0);

    const PluggedIn b("kb");
    Watch watch(journal, {"--pool", "203.0.113.60-203.0.113.62", "--once"});
    const std::optional<int> status = watch.exitStatus(seconds(60));
    ASSERT_TRUE(status) << "still running after 60 s\n" << watch.transcript();
    EXPECT_EQ(*status, 0) << watch.transcript();
    const std::optional<json> started = watch.await("started", {}, seconds(0));
    ASSERT_TRUE(started) << watch.transcript();
    EXPECT_EQ((*started)["free"], 2) << watch.transcript();
    const std::optional<json> skipped =
        watch.await("address_skipped", {{"address", "203.0.113.60"}}, seconds(0));
    ASSERT_TRUE(skipped) << watch.transcript();
    EXPECT_TRUE(
        (*skipped)["reason"].get<std::string>().starts_with("reserved for " + serialA + " (" + macA + ")"))
        << watch.transcript();
    const std::optional<json> confirmed = watch.await("confirmed", {{"mac", b->mac}}, seconds(0));
    ASSERT_TRUE(confirmed) << watch.transcript();
    EXPECT_EQ((*confirmed)["to"], "203.0.113.61");
    EXPECT_TRUE(lab::holdsAddress(b->ns, "203.0.113.61"));
    EXPECT_FALSE(watch.await("moving", {{"to", "203.0.113.60"}}, seconds(0))) << watch.transcript();

    std::size_t sentToA = 0;
    for (const quorvex::JournalRow& row : quorvex::readJournal(journal).rows) {
        if (row.newAddress != "203.0.113.60" || !quorvex::journalOutcomeSent(row.outcome)) continue;
        EXPECT_EQ(row.mac, macA) << row.command << " " << row.run;
        sentToA += row.mac == macA;
    }
    EXPECT_GE(sentToA, 1u);  // assign's own rows
}

}  // namespace
