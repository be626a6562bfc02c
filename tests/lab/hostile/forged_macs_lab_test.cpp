// Forged answers with group, zero or respelled MACs: no request is sent to a group or zero MAC,
// and other spellings of a printer's MAC are that one printer, warned about and moved once.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "hostile_lab.h"
#include "quorvex/ipv4.h"

namespace {

using namespace quorvex::hostile_lab;

// --- lab: --local 3 --foreign 0 --arp-only 0; forged answers from namespace fg -----------------

using lab::inSwitch;

/// Counts, in the switch, the set-address requests that carry each MAC, and all of them.
class SetRequestsByMac {
  public:
    explicit SetRequestsByMac(const std::vector<quorvex::MacAddress>& macs) {
        std::string rules;
        for (const quorvex::MacAddress& mac : macs) {
            char hex[13];
            std::snprintf(hex, sizeof hex, "%02x%02x%02x%02x%02x%02x", mac.bytes[0], mac.bytes[1],
                          mac.bytes[2], mac.bytes[3], mac.bytes[4], mac.bytes[5]);
            // the request's MAC field: 5 bytes into the UDP payload, 8 bytes into the UDP header
            rules += std::string("        udp dport 3289 udp length 33 @th,104,48 0x") + hex + " counter\n";
        }
        rules += "        udp dport 3289 udp length 33 counter\n";
        m_on = inSwitch(
                   "nft -f - <<'EOF'\ntable bridge quorvex_set_macs {\n    chain forward {\n"
                   "        type filter hook forward priority 0; policy accept;\n" +
                   rules + "    }\n}\nEOF") == 0;
    }
    ~SetRequestsByMac() { inSwitch("nft delete table bridge quorvex_set_macs"); }
    SetRequestsByMac(const SetRequestsByMac&) = delete;
    SetRequestsByMac& operator=(const SetRequestsByMac&) = delete;
    bool on() const { return m_on; }

    /// The packets each rule counted, in the order of the MACs, then all set requests.
    std::vector<long> counts() const {
        const fs::path listing = scratch() / "set-macs.txt";
        inSwitch("nft list table bridge quorvex_set_macs > " + listing.string());
        std::vector<long> out;
        static const std::regex kPackets("counter packets ([0-9]+)");
        const std::string text = readFile(listing);
        for (std::sregex_iterator at(text.begin(), text.end(), kPackets), end; at != end; ++at)
            out.push_back(std::stol((*at)[1]));
        return out;
    }

  private:
    bool m_on = false;
};

TEST(ForgedMacs, GroupAndZeroMacsAreNeverSentTo) {
    const char* const forged[] = {"FF-FF-FF-FF-FF-FF", "00-00-00-00-00-00", "01-00-5E-00-00-01"};
    std::vector<quorvex::MacAddress> macs;
    for (const char* mac : forged)
        macs.push_back(*quorvex::MacAddress::parse(mac));
    const SetRequestsByMac counter(macs);
    ASSERT_TRUE(counter.on());
    const lab::Forgeries forgeries(QUORVEX_LAB_SCRIPT, {std::string("203.0.113.60=") + forged[0],
                                                        std::string("203.0.113.61=") + forged[1],
                                                        std::string("203.0.113.62=") + forged[2]});
    ASSERT_TRUE(forgeries.on());

    const Outcome plan = cli({"onekey", "--yes", "--json"});
    const json body = json::parse(plan.out, nullptr, false);
    ASSERT_FALSE(body.is_discarded()) << plan.out << plan.err;
    std::set<std::string> planned;
    for (const json& move : body["plan"])
        planned.insert(move["mac"].get<std::string>());
    for (const lab::Printer& p : lab::current().printers)
        EXPECT_EQ(planned.count(p.mac), 1u) << p.name << " is moved: " << plan.out;
    std::set<std::string> leftOut;
    for (const json& left : body["unassigned"])
        leftOut.insert(left["mac"].get<std::string>());
    for (const char* mac : forged)
        EXPECT_EQ(leftOut.count(mac), 1u) << mac << " is left out: " << plan.out;

    // The other commands refuse them before anything is sent.
    for (const char* mac : forged) {
        const Outcome assign = cli({"assign", mac, "203.0.113.70", "--force"});
        EXPECT_EQ(assign.code, 3) << mac << ": " << assign.err;
        const Outcome batch = cli({"batch", "-"}, std::string("mac,ip\n") + mac + ",203.0.113.71\n");
        EXPECT_EQ(batch.code, 3) << mac << ": " << batch.err;
    }

    const std::vector<long> counts = counter.counts();
    ASSERT_EQ(counts.size(), macs.size() + 1);
    for (std::size_t i = 0; i < macs.size(); ++i)
        EXPECT_EQ(counts[i], 0) << forged[i] << " was sent to";
    EXPECT_GT(counts.back(), 0) << "the real printers were sent to";
}

TEST(ForgedMacs, OtherSpellingsOfAMacAreOnePrinterWarnedAboutAndMovedOnce) {
    const lab::Printer& p1 = lab::printerNamed("p1");
    const quorvex::MacAddress mac = *quorvex::MacAddress::parse(p1.mac);
    char digits[13], colons[18];
    std::snprintf(digits, sizeof digits, "%02X%02X%02X%02X%02X%02X", mac.bytes[0], mac.bytes[1], mac.bytes[2],
                  mac.bytes[3], mac.bytes[4], mac.bytes[5]);
    std::snprintf(colons, sizeof colons, "%02x:%02x:%02x:%02x:%02x:%02x", mac.bytes[0], mac.bytes[1],
                  mac.bytes[2], mac.bytes[3], mac.bytes[4], mac.bytes[5]);
    const lab::Forgeries forgeries(
        QUORVEX_LAB_SCRIPT, {std::string("203.0.113.63=") + digits, std::string("203.0.113.64=") + colons});
    ASSERT_TRUE(forgeries.on());

    const Outcome found = cli({"discover", "--json"});
    ASSERT_EQ(found.code, 0) << found.err;
    const json body = json::parse(found.out, nullptr, false);
    ASSERT_FALSE(body.is_discarded()) << found.out;
    EXPECT_EQ(body["printers"].size(), lab::current().printers.size())
        << "no spelling is a printer of its own";
    // Whichever spelling came first is the printer's; the warning names the others and where
    // each came from.
    std::string warning;
    for (std::istringstream lines(found.err); std::getline(lines, warning);)
        if (warning.find("two devices share this MAC") != std::string::npos) break;
    for (const std::string& part : {std::string(digits), std::string(colons), p1.mac,
                                    std::string("203.0.113.63"), std::string("203.0.113.64")})
        EXPECT_NE(warning.find(part), std::string::npos) << part << ": " << found.err;
    // Through the class too: one record per printer.
    const std::map<std::string, std::string> records = discoverThroughTheClass();
    EXPECT_EQ(records.size(), lab::current().printers.size());

    const std::size_t before = movesNow(p1);
    const Outcome moved = cli({"onekey", "--yes", "--json"});
    const json plan = json::parse(moved.out, nullptr, false);
    ASSERT_FALSE(plan.is_discarded()) << moved.out << moved.err;
    int planned = 0;
    for (const json& move : plan["plan"])
        planned += *quorvex::MacAddress::parse(move["mac"].get<std::string>()) == mac;
    EXPECT_EQ(planned, 1) << moved.out;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the log's last lines
    EXPECT_EQ(movesNow(p1), before + 1) << "p1 is moved once";
}

}  // namespace
