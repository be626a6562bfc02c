// The record keeps an address for a printer that is switched off: free names it reserved, assign
// refuses it to another printer, onekey offers it to none, and release hands it back.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "cli_lab.h"

namespace {

using namespace quorvex::cli_lab;

bool listsFree(const json& body, const std::string& address) {
    for (const json& free : body["free"])
        if (free == address) return true;
    return false;
}

// Lab: 2 local printers (p1, p2); the test plugs in printer A of its own and switches it off.
TEST(CliReserved, AnAddressGivenToAPrinterThatIsOffStaysItsUntilReleased) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("qvx-reserved-lab-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string journal = folder / "journal.csv";
    const auto [added, addOutput] = labScript("add resa --address 203.0.113.50/24");
    ASSERT_EQ(added, 0) << addOutput;
    const quorvex::lab::State& state = lab::reload();
    const Printer* listed = state.printer("resa");
    ASSERT_NE(listed, nullptr) << addOutput;
    const Printer a = *listed;
    const Printer& b = lab::printerNamed("p1");

    // A moves to .60, confirmed; then it is switched off.
    const Cli moved = cli({"--journal", journal, "assign", a.mac, "203.0.113.60", "--json"});
    EXPECT_EQ(moved.code, 0) << moved.err;
    EXPECT_EQ(parsed(moved)["results"][0]["status"], "confirmed") << moved.out;
    const auto [removed, removeOutput] = labScript("remove resa");
    ASSERT_EQ(removed, 0) << removeOutput;

    // Nothing answers at .60 now, and free still does not offer it.
    const Cli text = cli({"--journal", journal, "free"});
    EXPECT_EQ(text.code, 0) << text.err;
    EXPECT_EQ(text.out.find("203.0.113.60\n"), std::string::npos) << text.out;
    EXPECT_NE(text.err.find("note: 203.0.113.60 reserved for " + a.serial + " (" + a.mac + ") since "),
              std::string::npos)
        << text.err;
    EXPECT_NE(text.err.find("1 reserved (not listed as free)"), std::string::npos) << text.err;
    const Cli asJson = cli({"--journal", journal, "free", "--json"});
    const json freeBody = parsed(asJson);
    EXPECT_FALSE(listsFree(freeBody, "203.0.113.60")) << asJson.out;
    ASSERT_EQ(freeBody["reserved"].size(), 1u) << asJson.out;
    EXPECT_EQ(freeBody["reserved"][0]["address"], "203.0.113.60");
    EXPECT_EQ(freeBody["reserved"][0]["mac"], a.mac);

    // Another printer may not have it, --force or not; nothing is sent.
    const int requestsBefore = assignRequestsSeen();
    for (const bool force : {false, true}) {
        std::vector<std::string> args = {"--journal", journal, "assign", b.mac, "203.0.113.60"};
        if (force) args.push_back("--force");
        const Cli refused = cli(args);
        EXPECT_EQ(refused.code, 4) << refused.err;
        EXPECT_NE(refused.err.find("203.0.113.60 is reserved for " + a.serial + " (" + a.mac + ")"),
                  std::string::npos)
            << refused.err;
    }
    EXPECT_EQ(assignRequestsSeen(), requestsBefore);
    EXPECT_TRUE(holds(b, b.address));

    // onekey gives it to no one.
    const Cli oneKey = cli({"--journal", journal, "onekey", "--yes", "--json"});
    EXPECT_EQ(oneKey.code, 0) << oneKey.err;
    const json plan = parsed(oneKey);
    EXPECT_EQ(plan["plan"].size(), 2u) << oneKey.out;
    for (const json& move : plan["plan"])
        EXPECT_NE(move["new_address"], "203.0.113.60") << oneKey.out;
    EXPECT_EQ(plan["reserved"][0]["address"], "203.0.113.60") << oneKey.out;

    // Released: free lists it again, and history shows the release.
    const Cli released = cli({"--journal", journal, "release", "203.0.113.60"});
    EXPECT_EQ(released.code, 0) << released.err;
    EXPECT_EQ(released.out.rfind("released 203.0.113.60, reserved for " + a.serial, 0), 0u) << released.out;
    const Cli after = cli({"--journal", journal, "free", "--json"});
    EXPECT_TRUE(listsFree(parsed(after), "203.0.113.60")) << after.out;
    EXPECT_EQ(parsed(after)["reserved"].size(), 2u) << after.out;  // what onekey gave p1 and p2
    const Cli history = cli({"--journal", journal, "history", "--mac", lower(colons(a.mac))});
    EXPECT_NE(history.out.find("released"), std::string::npos) << history.out;
    std::filesystem::remove_all(folder);
}

}  // namespace
