// assign moves a local or a foreign printer and confirms; a target that is held is refused
// before anything is sent.
#include <gtest/gtest.h>

#include <string>

#include "cli_lab.h"

namespace {

using namespace quorvex::cli_lab;

// Lab: 3 local, 1 foreign printer, 1 ARP-only host.
TEST(CliAssign, MovesALocalPrinterGivenInAnyMacFormAndConfirms) {
    const Printer& p1 = lab::printerNamed("p1");
    const Cli run = cli({"assign", lower(colons(p1.mac)), "203.0.113.60"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, p1.mac + " -> 203.0.113.60 (mask 255.255.255.0, gateway 203.0.113.1)\n" +
                           "reply: " + p1.mac + " ADDRESS SET 203.0.113.60\n" +
                           "confirmed: the printer answers from 203.0.113.60\n");
    EXPECT_TRUE(holds(p1, "203.0.113.60"));
}

TEST(CliAssign, MovesAForeignPrinterWithTheGivenMaskAndGatewayAsJson) {
    const Printer& f1 = lab::printerNamed("f1");
    const Cli run = cli({"assign", f1.mac, "198.51.100.70", "--mask", "255.255.255.128", "--gateway",
                         "198.51.100.1", "--json"});
    EXPECT_EQ(run.code, 0) << run.err;
    const json result = parsed(run)["results"][0];
    EXPECT_EQ(result["status"], "confirmed");
    EXPECT_EQ(result["mac"], f1.mac);
    EXPECT_EQ(result["mask"], "255.255.255.128");
    EXPECT_EQ(result["gateway"], "198.51.100.1");
    EXPECT_EQ(result["reply"], f1.mac + " ADDRESS SET 198.51.100.70");
    EXPECT_TRUE(holds(f1, "198.51.100.70"));
}

TEST(CliAssign, RefusesTargetsThatAreHeldAndSendsNothing) {
    const Printer& p2 = lab::printerNamed("p2");
    const int before = assignRequestsSeen();
    const std::string arpHost = *lab::listWords(lab::current().value("LAB_ARP_ONLY")).begin();

    const Cli live = cli({"assign", p2.mac, arpHost});
    EXPECT_EQ(live.code, 4);
    EXPECT_TRUE(live.err.starts_with("quorvex-cli: " + arpHost + " is held by a live host (")) << live.err;

    const Printer& p3 = lab::printerNamed("p3");
    const Cli other = cli({"assign", p2.mac, p3.address});
    EXPECT_EQ(other.code, 4);
    EXPECT_EQ(other.err, "quorvex-cli: " + p3.address + " is held by printer " + p3.serial + " (" + p3.mac +
                             ") (not sent)\n");

    // The address check refuses the PC's gateway before any ARP is asked.
    const std::string gatewayAddress = lab::current().value("LAB_GATEWAY");
    const Cli gateway = cli({"assign", p2.mac, gatewayAddress, "--json"});
    EXPECT_EQ(gateway.code, 3);
    EXPECT_EQ(gateway.err, "quorvex-cli: " + gatewayAddress + " is the PC's gateway (not sent)\n");
    EXPECT_EQ(parsed(gateway)["sent"], false);

    const Cli bad = cli({"assign", "02-51-56-00-00", "203.0.113.61"});
    EXPECT_EQ(bad.code, 3);
    EXPECT_EQ(bad.errLines().size(), 1u);

    EXPECT_EQ(assignRequestsSeen(), before);
    EXPECT_TRUE(holds(p2, p2.address));
}

}  // namespace
