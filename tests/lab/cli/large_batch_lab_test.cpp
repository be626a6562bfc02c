// One batch of 200 printers, every one confirmed.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "cli_lab.h"

namespace {

using namespace quorvex::cli_lab;

// Lab: 200 local printers. One batch moves every one to the other segment: the set requests are
// paced, so none is lost to a burst, and each printer confirms.
TEST(CliLargeBatch, TwoHundredLinesEndWithEveryPrinterConfirmed) {
    auto [csv, targets] = everyPrinterToTheOtherSegment();
    ASSERT_EQ(targets.size(), 200u);
    const Cli run = cli({"batch", "-", "--json"}, csv);
    EXPECT_EQ(run.code, 0) << run.err;
    const json body = parsed(run);
    EXPECT_EQ(body["confirmed"], 200);
    for (const Printer& p : lab::current().printers)
        EXPECT_TRUE(holds(p, targets[p.name])) << p.name;
}

}  // namespace
