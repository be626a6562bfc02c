// batch: invalid lines and held targets refuse the whole batch before anything is sent; a valid
// file gives every line its status.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli_lab.h"

namespace {

using namespace quorvex::cli_lab;

// Lab: 4 local printers (p4 silent), 1 foreign, 1 ARP-only host.
TEST(CliBatch, InvalidLinesAreReportedWithTheirNumbersAndNothingIsSent) {
    const int before = assignRequestsSeen();
    const std::string csv = "mac,ip,mask,gateway\n" + lab::printerNamed("p1").mac + ",203.0.113.70\n" +
                            "02-51-56-00-00-zz,203.0.113.71\n" + lab::printerNamed("p2").mac +
                            ",203.0.113.70\n" + lower(colons(lab::printerNamed("p1").mac)) +
                            ",203.0.113.72\n" + lab::printerNamed("p3").mac + ",203.0.113.256\n" +
                            lab::printerNamed("f1").mac + ",198.51.100.70,255.255.255.0\n";
    const Cli run = cli({"batch", "-"}, csv);
    EXPECT_EQ(run.code, 3);
    EXPECT_EQ(run.errLines(),
              (std::vector<std::string>{
                  "quorvex-cli: line 3: bad MAC address \"02-51-56-00-00-zz\" (six hexadecimal pairs joined "
                  "by - or :) (not sent)",
                  "quorvex-cli: line 4: address 203.0.113.70 repeats line 2 (not sent)",
                  "quorvex-cli: line 5: MAC " + lab::printerNamed("p1").mac + " repeats line 2 (not sent)",
                  "quorvex-cli: line 6: bad address \"203.0.113.256\" (not sent)",
              }));
    // one bad line stops the whole file: none of its six lines went out
    EXPECT_EQ(run.out, "0 sent, 6 refused (not sent)\n");
    EXPECT_EQ(assignRequestsSeen(), before);
}

TEST(CliBatch, ATargetALiveHostHoldsRefusesTheWholeBatch) {
    const int before = assignRequestsSeen();
    const std::string arpHost = *lab::listWords(lab::current().value("LAB_ARP_ONLY")).begin();
    const Cli run = cli({"batch", "-", "--json"}, lab::printerNamed("p1").mac + ",203.0.113.73\n" +
                                                      lab::printerNamed("p2").mac + "," + arpHost + "\n");
    EXPECT_EQ(run.code, 4);
    EXPECT_TRUE(run.err.starts_with("quorvex-cli: line 2: " + arpHost + " is held by a live host ("))
        << run.err;
    const json body = parsed(run);
    EXPECT_EQ(body["sent"], false);
    EXPECT_EQ(body["errors"][0]["line"], 2);
    EXPECT_EQ(assignRequestsSeen(), before);
    EXPECT_TRUE(holds(lab::printerNamed("p1"), lab::printerNamed("p1").address));
}

TEST(CliBatch, AssignsEveryLineFromAFileAndGivesEachItsStatus) {
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "qvx-cli-batch.csv";
    std::ofstream(file) << "mac,ip,mask,gateway\r\n"
                        << lab::printerNamed("p1").mac << ",203.0.113.80\r\n"
                        << lower(lab::printerNamed("p2").mac) << ",203.0.113.81,,\r\n"
                        << lab::printerNamed("f1").mac << ",198.51.100.80,255.255.255.0,198.51.100.1\r\n"
                        << lab::printerNamed("p4").mac << ",203.0.113.83\r\n";
    // p4 is silent, to discovery too: sent to only with --unseen
    const Cli run = cli({"batch", file.string(), "--json", "--unseen"});
    EXPECT_EQ(run.code, 6) << run.err;
    const json body = parsed(run);
    EXPECT_EQ(body["confirmed"], 3);
    EXPECT_EQ(body["total"], 4);
    std::vector<std::string> statuses;
    for (const json& row : body["results"])
        statuses.push_back(std::to_string(row["line"].get<int>()) + " " + row["status"].get<std::string>());
    EXPECT_EQ(statuses,
              (std::vector<std::string>{"2 confirmed", "3 confirmed", "4 confirmed", "5 no_answer"}));
    EXPECT_EQ(body["results"][1]["mac"], lab::printerNamed("p2").mac);  // the printer's own form
    EXPECT_EQ(body["results"][2]["gateway"], "198.51.100.1");
    EXPECT_TRUE(holds(lab::printerNamed("p1"), "203.0.113.80"));
    EXPECT_TRUE(holds(lab::printerNamed("f1"), "198.51.100.80"));
    EXPECT_TRUE(holds(lab::printerNamed("p4"), lab::printerNamed("p4").address));
    std::filesystem::remove(file);
}

}  // namespace
