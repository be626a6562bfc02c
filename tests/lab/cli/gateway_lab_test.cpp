// A gateway that answers no ARP is never handed out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "cli_lab.h"

namespace {

using namespace quorvex::cli_lab;

// Lab: 3 local printers, 1 ARP-only host. While a test runs the gateway answers no ARP, so a
// free-address scan finds its address free: only the address check keeps it back.
class GatewayArpOff {
  public:
    GatewayArpOff() { m_on = inGateway("ip link set dev eth0 arp off") == 0; }
    ~GatewayArpOff() { inGateway("ip link set dev eth0 arp on"); }
    GatewayArpOff(const GatewayArpOff&) = delete;
    GatewayArpOff& operator=(const GatewayArpOff&) = delete;
    bool on() const { return m_on; }

  private:
    static int inGateway(const std::string& command) {
        return std::system(("ip netns exec " + lab::current().value("LAB_PREFIX") + "gw " + command).c_str());
    }
    bool m_on = false;
};

TEST(CliGateway, AGatewayThatAnswersNoArpIsNeverHandedOut) {
    const GatewayArpOff off;
    ASSERT_TRUE(off.on());
    const std::string gateway = lab::current().value("LAB_GATEWAY");
    const bool scanFindsItFree = lab::listWords(cli({"free"}).out).count(gateway) > 0;

    const int before = assignRequestsSeen();
    const Cli assign = cli({"assign", lab::printerNamed("p1").mac, gateway});
    EXPECT_EQ(assign.code, 3);
    EXPECT_EQ(assign.err, "quorvex-cli: " + gateway + " is the PC's gateway (not sent)\n");
    EXPECT_EQ(assignRequestsSeen(), before);

    const Cli onekey = cli({"onekey", "--yes", "--json"});
    EXPECT_EQ(onekey.code, 0) << onekey.err;
    const json body = parsed(onekey);
    ASSERT_EQ(body["plan"].size(), lab::current().printers.size());
    for (const json& move : body["plan"]) {
        EXPECT_NE(move["new_address"], gateway);
        EXPECT_EQ(move["gateway"], gateway);
    }
    EXPECT_EQ(body["confirmed"], lab::current().printers.size());
    bool passedOver = false;
    for (const json& skipped : body["skipped"])
        passedOver |= skipped["address"] == gateway && skipped["reason"] == gateway + " is the PC's gateway";
    EXPECT_EQ(passedOver, scanFindsItFree) << body["skipped"];
    for (const Printer& p : lab::current().printers)
        EXPECT_FALSE(holds(p, gateway)) << p.name;
}

}  // namespace
