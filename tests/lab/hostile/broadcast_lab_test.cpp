// Printers that can only answer by broadcast are heard, in discovery and in assignment, through
// the exported class and through the CLI.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "hostile_lab.h"

namespace {

using namespace quorvex::hostile_lab;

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

}  // namespace
