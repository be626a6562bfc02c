// onekey shows its plan without --yes and applies it with; printers left without a free address
// are listed and keep theirs.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "cli_lab.h"

namespace {

using namespace quorvex::cli_lab;

// Lab: 4 local, 2 foreign printers, 2 ARP-only hosts.
TEST(CliOneKey, WithoutYesShowsThePlanAndSendsNothing) {
    const Cli run = cli({"onekey", "--json"});
    EXPECT_EQ(run.code, 7);
    EXPECT_EQ(run.err,
              "quorvex-cli: plan not applied: standard input is not a terminal; pass --yes to assign\n");
    const json body = parsed(run);
    EXPECT_EQ(body["applied"], false);
    EXPECT_EQ(body["plan"].size(), lab::current().printers.size());
    EXPECT_EQ(assignRequestsSeen(), 0);
    for (const Printer& p : lab::current().printers)
        EXPECT_TRUE(holds(p, p.address)) << p.name;
}

TEST(CliOneKey, WithYesGivesEveryPrinterItsFreeAddress) {
    const Cli run = cli({"onekey", "--yes", "--json"});
    ASSERT_EQ(run.code, 0) << run.err;
    const json body = parsed(run);
    const std::set<std::string> silent = lab::listWords(lab::current().value("LAB_SILENT"));
    std::set<std::string> given;
    ASSERT_EQ(body["plan"].size(), lab::current().printers.size());
    ASSERT_EQ(body["results"].size(), lab::current().printers.size());
    for (std::size_t i = 0; i < body["plan"].size(); ++i) {
        const json& move = body["plan"][i];
        EXPECT_TRUE(silent.count(move["new_address"])) << move;
        given.insert(move["new_address"]);
        EXPECT_EQ(body["results"][i]["address"], move["new_address"]);
        EXPECT_EQ(body["results"][i]["status"], "confirmed");
    }
    EXPECT_EQ(given.size(), lab::current().printers.size());
    EXPECT_TRUE(body["unassigned"].empty());

    // A discovery of its own shows every printer at its new address.
    const json again = parsed(cli({"discover", "--json"}));
    std::map<std::string, std::string> now;
    for (const json& p : again["printers"])
        now[p["mac"]] = p["address"];
    for (const json& move : body["plan"])
        EXPECT_EQ(now[move["mac"]], move["new_address"]);
}

// Lab: more printers than free addresses.
TEST(CliOneKeyCrowded, PrintersLeftWithoutAFreeAddressAreListedAndKeepTheirs) {
    const std::size_t freeCount = lab::listWords(lab::current().value("LAB_SILENT")).size();
    ASSERT_LT(freeCount, lab::current().printers.size());
    const Cli run = cli({"onekey", "--yes", "--json"});
    EXPECT_EQ(run.code, 6) << run.err;
    const json body = parsed(run);
    EXPECT_EQ(body["plan"].size(), freeCount);
    EXPECT_EQ(body["unassigned"].size(), lab::current().printers.size() - freeCount);
    for (const json& left : body["unassigned"]) {
        EXPECT_EQ(left["reason"], "no free address left");
        const Printer* p = nullptr;
        for (const Printer& candidate : lab::current().printers)
            if (candidate.mac == left["mac"]) p = &candidate;
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(holds(*p, p->address)) << p->name;
    }
    EXPECT_EQ(body["confirmed"], freeCount);
}

}  // namespace
