// undo end to end: printers that arrived with one factory address and were moved apart are never
// sent back to it together.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cli_lab.h"

namespace {

using namespace quorvex::cli_lab;

/// The moves a printer's simulator made.
int movesOf(const Printer& p) {
    int moves = 0;
    for (const std::string& line : lab::logLines(p))
        moves += line.starts_with("moved ");
    return moves;
}

/// Printers plugged in for one test, unplugged again at its end.
class PluggedIn {
  public:
    ~PluggedIn() {
        for (const std::string& name : m_names)
            EXPECT_EQ(labScript("remove " + name).first, 0) << name;
    }
    bool add(const std::string& name, const std::string& options) {
        const auto [status, output] = labScript("add " + name + " " + options);
        EXPECT_EQ(status, 0) << output;
        if (status == 0) m_names.push_back(name);
        return status == 0;
    }

  private:
    std::vector<std::string> m_names;
};

// Lab: 1 local printer; three more plugged in at 203.0.113.50, the production line's case.
TEST(CliUndo, PrintersFromOneFactoryAddressMovedApartOnlyTheFirstGoesBack) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("qvx-undo-lab-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string journal = folder / "journal.csv";
    PluggedIn plugged;
    const std::vector<std::string> names = {"line1", "line2", "line3"};
    for (const std::string& name : names)
        ASSERT_TRUE(plugged.add(name, "--address 203.0.113.50/24"));
    lab::reload();
    std::vector<Printer> line;
    for (const std::string& name : names)
        line.push_back(lab::printerNamed(name));

    std::string csv = "mac,ip\n";
    for (std::size_t i = 0; i < line.size(); ++i)
        csv += line[i].mac + ",203.0.113." + std::to_string(71 + i) + "\n";
    const Cli batch = cli({"--journal", journal, "batch", "-"}, csv);
    ASSERT_EQ(batch.code, 0) << batch.err;
    for (std::size_t i = 0; i < line.size(); ++i)
        ASSERT_TRUE(holds(line[i], "203.0.113." + std::to_string(71 + i))) << line[i].name;

    // As an undo minutes later finds it: the confirmations' ARP answers gone from the cache.
    ASSERT_EQ(std::system("ip neigh flush all"), 0);
    const Cli undo = cli({"--journal", journal, "undo", "--last", "--json"});
    EXPECT_EQ(undo.code, 9) << undo.err;  // sent in part
    const json report = parsed(undo);
    ASSERT_EQ(report["results"].size(), 1u) << undo.out;
    EXPECT_EQ(report["results"][0]["mac"], line[0].mac);
    EXPECT_EQ(report["results"][0]["status"], "confirmed");
    ASSERT_EQ(report["refused"].size(), 2u) << undo.out;
    for (std::size_t i = 1; i < line.size(); ++i) {
        EXPECT_EQ(report["refused"][i - 1]["message"],
                  "printer " + line[i].mac + ": 203.0.113.50 is also the old address of " + line[0].mac +
                      "; only the first goes back: left alone");
        EXPECT_NE(undo.err.find("printer " + line[i].mac + ": 203.0.113.50 is also"), std::string::npos)
            << undo.err;
    }

    EXPECT_TRUE(holds(line[0], "203.0.113.50"));
    EXPECT_FALSE(holds(line[0], "203.0.113.71"));
    EXPECT_EQ(movesOf(line[0]), 2);
    for (std::size_t i = 1; i < line.size(); ++i) {
        EXPECT_TRUE(holds(line[i], "203.0.113." + std::to_string(71 + i))) << line[i].name;
        EXPECT_FALSE(holds(line[i], "203.0.113.50")) << line[i].name;
        EXPECT_EQ(movesOf(line[i]), 1) << line[i].name << ": moved by the batch only";
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
