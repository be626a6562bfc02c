// Assignment against the scripted transport: the requests per entry, mask and gateway, the reply
// collection and the failing steps.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "datagrams.h"
#include "fake_network.h"
#include "quorvex/assignment.h"

namespace quorvex {
namespace {

using namespace quorvex::testing;
using namespace std::string_literals;

AssignEntry entry(const char* mac, const char* address) {
    return {*MacAddress::parse(mac), *Ipv4Address::parse(address)};
}

std::string requestBytes(const char* mac, const char* address, Ipv4Address mask, Ipv4Address gateway) {
    wire::SetAddressRequest request;
    request.mac = MacAddress::parse(mac)->bytes;
    request.address = Ipv4Address::parse(address)->octets;
    request.mask = mask;
    request.gateway = gateway;
    const wire::SetAddressDatagram datagram = wire::encodeSetAddressRequest(request);
    return {datagram.begin(), datagram.end()};
}

constexpr Ipv4Address kAdapterMask{{255, 255, 255, 0}};
constexpr Ipv4Address kAdapterGateway{{203, 0, 113, 1}};

class Assignment : public ::testing::Test {
  protected:
    AssignmentResult run(const std::vector<AssignEntry>& entries, AssignmentOptions options = {}) {
        return assignAddresses(net.services(), entries, options);
    }
    FakeNetwork net;
};

TEST_F(Assignment, FiveCopiesPerEntryWithTheAdaptersMaskAndGateway) {
    const AssignmentResult result =
        run({entry("00-1A-2B-3C-4D-01", "10.0.0.100"), entry("00-1A-2B-3C-4D-02", "10.0.0.99")});
    ASSERT_EQ(result.status, Status::Ok);
    ASSERT_EQ(net.state.sent.size(), 10u);
    const std::string first = requestBytes("00-1A-2B-3C-4D-01", "10.0.0.100", kAdapterMask, kAdapterGateway);
    const std::string second = requestBytes("00-1A-2B-3C-4D-02", "10.0.0.99", kAdapterMask, kAdapterGateway);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(net.state.sent[i].bytes, i < 5 ? first : second) << i;
        EXPECT_EQ(net.state.sent[i].to, kLimitedBroadcast);
        EXPECT_EQ(net.state.sent[i].port, 3289);
    }
    EXPECT_EQ(first.substr(11, 4), "\x0A\x00\x00\x64"s);
    EXPECT_EQ(second.substr(11, 4), "\x0A\x00\x00\x63"s);
    EXPECT_EQ(net.state.bound->second, 9110);
    EXPECT_EQ(result.sent.mask, kAdapterMask);
    EXPECT_EQ(result.sent.gateway, kAdapterGateway);
    EXPECT_EQ(result.entriesSent, 2u);
}

// Every copy of every entry has its own slot under the bound, the first at once; the listening
// window runs from the first send and lasts at least kLastReplyWait past the last.
TEST_F(Assignment, SendsArePacedEvenlyUnderTheBound) {
    struct Case {
        int perSecond;
        std::chrono::microseconds spacing;
    };
    // 2 % above 1 s / rate, so that a datagram that leaves late cannot crowd any 100 ms.
    for (const Case c : {Case{200, 5100us}, Case{1000, 1020us}, Case{20, 51000us}, Case{0, 0us}}) {
        FakeNetwork fresh;
        AssignmentOptions options;
        options.maxRequestsPerSecond = c.perSecond;
        std::vector<AssignEntry> entries;
        for (int n = 1; n <= 3; ++n)
            entries.push_back({MacAddress{{0x02, 0x51, 0x56, 0, 0, static_cast<std::uint8_t>(n)}},
                               Ipv4Address{{203, 0, 113, static_cast<std::uint8_t>(40 + n)}}});
        const AssignmentResult result = assignAddresses(fresh.services(), entries, options);
        ASSERT_EQ(result.status, Status::Ok) << c.perSecond;
        ASSERT_EQ(fresh.state.sent.size(), 15u) << c.perSecond;
        for (std::size_t i = 0; i < fresh.state.sent.size(); ++i)
            EXPECT_EQ(fresh.state.sent[i].at, c.spacing * static_cast<int>(i))
                << c.perSecond << " send " << i;
        const auto lastSend =
            std::chrono::duration_cast<std::chrono::milliseconds>(fresh.state.sent.back().at);
        EXPECT_EQ(fresh.clock.elapsed(),
                  std::max<std::chrono::milliseconds>(500ms, lastSend + kLastReplyWait))
            << c.perSecond;
    }
    EXPECT_EQ(AssignmentOptions{}.maxRequestsPerSecond, 200);
}

TEST_F(Assignment, GivenMaskAndGatewayAreSentAsGiven) {
    AssignmentOptions options;
    options.params = NetParams{Ipv4Address{{255, 255, 0, 0}}, Ipv4Address{{198, 51, 100, 1}}};
    run({entry("00-1A-2B-3C-4D-01", "198.51.100.40")}, options);
    ASSERT_EQ(net.state.sent.size(), 5u);
    EXPECT_EQ(net.state.sent[0].bytes.substr(15, 8), "\xFF\xFF\x00\x00\xC6\x33\x64\x01"s);
}

TEST_F(Assignment, WithoutAdapterValuesZeroesAreSent) {
    net.state.local->mask = {};
    net.state.local->gateway = {};
    run({entry("00-1A-2B-3C-4D-01", "203.0.113.40")});
    ASSERT_EQ(net.state.sent.size(), 5u);
    EXPECT_EQ(net.state.sent[0].bytes.substr(15, 8), std::string(8, '\0'));
}

TEST_F(Assignment, AnEmptyBatchSendsNothingAndStillListens) {
    net.state.arrivals.push_back(datagramAt(100ms, "00-1A-2B-3C-4D-01 ok"));
    const AssignmentResult result = run({});
    EXPECT_EQ(result.status, Status::Ok);
    EXPECT_TRUE(net.state.sent.empty());
    EXPECT_EQ(result.replies, std::vector<std::string>{"00-1A-2B-3C-4D-01 ok"});
    EXPECT_GE(net.clock.elapsed(), 500ms);
}

// The record made before each request decides whether it leaves: a refused entry and the ones
// after it are not sent, and the replies of those sent are still listened for.
TEST_F(Assignment, AnEntryWhoseRecordFailsStopsTheBatchThere) {
    struct Case {
        std::size_t refusedAt;
        std::size_t sent;
        bool listens;
    };
    for (const Case c : {Case{0, 0, false}, Case{1, 1, true}, Case{2, 2, true}}) {
        FakeNetwork fresh;
        fresh.state.arrivals.push_back(datagramAt(100ms, "00-1A-2B-3C-4D-01 ok"));
        AssignmentOptions options;
        options.copies = 1;
        std::vector<std::size_t> asked;
        options.beforeSend = [&](std::size_t at) {
            asked.push_back(at);
            return at != c.refusedAt;
        };
        const AssignmentResult result = assignAddresses(
            fresh.services(),
            {entry("00-1A-2B-3C-4D-01", "203.0.113.40"), entry("00-1A-2B-3C-4D-02", "203.0.113.41")},
            options);
        EXPECT_EQ(result.status, Status::Ok) << c.refusedAt;
        EXPECT_EQ(result.entriesSent, c.sent) << c.refusedAt;
        EXPECT_EQ(fresh.state.sent.size(), c.sent) << c.refusedAt;
        EXPECT_EQ(result.stoppedBeforeSend, c.refusedAt < 2) << c.refusedAt;
        EXPECT_EQ(asked.size(), std::min<std::size_t>(c.refusedAt + 1, 2)) << c.refusedAt;
        EXPECT_EQ(result.replies.size(), c.listens ? 1u : 0u) << c.refusedAt;
        EXPECT_EQ(result.attributed.byEntry.size(), 2u);
    }
}

TEST_F(Assignment, RepliesAreKeyedOnTheirFirstSeventeenCharacters) {
    for (int copy = 0; copy < 5; ++copy)
        net.state.arrivals.push_back(datagramAt(40ms, "00-1A-2B-3C-4D-01 set ok"));
    net.state.arrivals.push_back(datagramAt(50ms, "00-1A-2B-3C-4D-01 again, other tail"));  // same key
    net.state.arrivals.push_back(
        datagramAt(60ms, "00-1A-2B-3C-4D"));  // a substring of the first, not its key
    net.state.arrivals.push_back(datagramAt(70ms, std::string("00-1A-2B-3C-4D-02\0binary", 24)));
    const AssignmentResult result = run({entry("00-1A-2B-3C-4D-01", "203.0.113.40")});
    EXPECT_THAT(result.replies,
                ::testing::ElementsAre("00-1A-2B-3C-4D-01 set ok", "00-1A-2B-3C-4D", "00-1A-2B-3C-4D-02"));
}

// Every distinct reply is filed under the entries whose MAC it names, whatever the exported
// class's first-17-characters rule keeps; a reply that names no entry is nobody's.
TEST(AssignmentReplies, AreAttributedByTheMacTheyName) {
    struct Case {
        const char* name;
        std::vector<const char*> macs;
        std::vector<std::string> arrivals;
        std::vector<std::vector<std::string>> byEntry;
        std::vector<std::string> other;
        std::vector<std::string> exported;
    };
    const std::string rejectA = "00-1A-2B-3C-4D-01 ERROR: REJECTED, NOT SET";
    const std::string setA = "00-1A-2B-3C-4D-01 ADDRESS SET 203.0.113.40";
    const std::string setB = "00-1A-2B-3C-4D-02 ADDRESS SET 203.0.113.41";
    const std::vector<Case> cases = {
        {"a sprayed rejection before and after the real reply",
         {"00-1A-2B-3C-4D-01", "00-1A-2B-3C-4D-02"},
         {rejectA, setA, rejectA, setB, rejectA},
         {{rejectA, setA}, {setB}},
         {},
         {rejectA, setB}},
        {"one printer sent: a text naming no MAC is not its reply",
         {"00-1A-2B-3C-4D-01"},
         {"GARBAGE FROM SOMEWHERE", setA},
         {{setA}},
         {"GARBAGE FROM SOMEWHERE"},
         {"GARBAGE FROM SOMEWHERE", setA}},
        {"the MAC in another written form, later in the text",
         {"00-1A-2B-3C-4D-01"},
         {"ok for 00:1a:2b:3c:4d:01"},
         {{"ok for 00:1a:2b:3c:4d:01"}},
         {},
         {"ok for 00:1a:2b:3c:4d:01"}},
        {"a reply naming a printer not in the batch", {"00-1A-2B-3C-4D-01"}, {setB}, {{}}, {setB}, {setB}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeNetwork net;
        for (std::size_t i = 0; i < c.arrivals.size(); ++i)
            net.state.arrivals.push_back(datagramAt(std::chrono::milliseconds(10 + 10 * i), c.arrivals[i]));
        std::vector<AssignEntry> entries;
        for (std::size_t i = 0; i < c.macs.size(); ++i)
            entries.push_back({*MacAddress::parse(c.macs[i]),
                               Ipv4Address{{203, 0, 113, static_cast<std::uint8_t>(40 + i)}}});
        const AssignmentResult result = assignAddresses(net.services(), entries, {});
        EXPECT_EQ(result.attributed.byEntry, c.byEntry);
        EXPECT_EQ(result.attributed.other, c.other);
        EXPECT_EQ(result.replies, c.exported);
    }
}

TEST(AssignmentReplies, AreBoundedPerPrinterAndTheRestCounted) {
    FakeNetwork net;
    const std::size_t sent = AttributedReplies::kPerEntry + 3;
    for (std::size_t i = 0; i < sent; ++i)
        net.state.arrivals.push_back(
            datagramAt(std::chrono::milliseconds(10 + i), "00-1A-2B-3C-4D-01 text " + std::to_string(i)));
    const AssignmentResult result =
        assignAddresses(net.services(), {entry("00-1A-2B-3C-4D-01", "203.0.113.40")}, {});
    ASSERT_EQ(result.attributed.byEntry.size(), 1u);
    EXPECT_EQ(result.attributed.byEntry[0].size(), AttributedReplies::kPerEntry);
    EXPECT_EQ(result.attributed.byEntry[0].front(), "00-1A-2B-3C-4D-01 text 0");
    EXPECT_EQ(result.attributed.dropped, 3u);
}

TEST_F(Assignment, CapacityCapsTheReplies) {
    net.state.arrivals.push_back(datagramAt(40ms, "00-1A-2B-3C-4D-01 ok"));
    net.state.arrivals.push_back(datagramAt(41ms, "00-1A-2B-3C-4D-02 ok"));
    AssignmentOptions options;
    options.capacity = 1;
    EXPECT_EQ(run({}, options).replies.size(), 1u);
}

TEST_F(Assignment, EmptyAndOversizeDatagramsAreSkippedNotTheEnd) {
    for (const std::string& odd : {std::string(), std::string(1025, 'r')}) {
        FakeNetwork fresh;
        fresh.state.arrivals.push_back(datagramAt(10ms, "00-1A-2B-3C-4D-01 ok"));
        fresh.state.arrivals.push_back(datagramAt(50ms, odd, {{203, 0, 113, 200}}));
        fresh.state.arrivals.push_back(datagramAt(60ms, "00-1A-2B-3C-4D-02 ok"));
        const AssignmentResult result = assignAddresses(fresh.services(), {}, {});
        EXPECT_EQ(result.status, Status::Ok) << odd.size();
        EXPECT_EQ(result.replies.size(), 2u) << odd.size();
        ASSERT_EQ(result.listening.skipped.size(), 1u) << odd.size();
        EXPECT_EQ(result.listening.skipped[0].source, (Ipv4Address{{203, 0, 113, 200}}));
        EXPECT_GE(fresh.clock.elapsed(), 500ms) << odd.size();
    }
}

TEST(AssignmentFailures, EachStepReturnsItsCodeAndStopsTheBatch) {
    struct Case {
        const char* name;
        void (*arrange)(FakeState&);
        Status status;
        std::size_t sends;
        std::size_t entriesSent;
    };
    const std::vector<Case> cases = {
        {"startup", [](FakeState& s) { s.failStartup = true; }, Status::StartupFailed, 0, 0},
        {"socket", [](FakeState& s) { s.failSocket = true; }, Status::SocketFailed, 0, 0},
        {"broadcast", [](FakeState& s) { s.failBroadcast = true; }, Status::BroadcastFailed, 0, 0},
        {"no address", [](FakeState& s) { s.local.reset(); }, Status::NoLocalAddress, 0, 0},
        {"bind", [](FakeState& s) { s.failBind = true; }, Status::BindFailed, 0, 0},
        // The fifth copy of the second entry fails: the third entry is never sent.
        {"last copy", [](FakeState& s) { s.failSends = {9}; }, Status::SendFailed, 9, 1},
        {"earlier copies", [](FakeState& s) { s.failSends = {0, 1, 2, 3, 5, 13}; }, Status::Ok, 9, 3},
    };
    const std::vector<AssignEntry> batch = {entry("00-1A-2B-3C-4D-01", "203.0.113.41"),
                                            entry("00-1A-2B-3C-4D-02", "203.0.113.42"),
                                            entry("00-1A-2B-3C-4D-03", "203.0.113.43")};
    for (const Case& c : cases) {
        FakeNetwork net;
        c.arrange(net.state);
        net.state.arrivals.push_back(datagramAt(10ms, "00-1A-2B-3C-4D-01 ok"));
        const AssignmentResult result = assignAddresses(net.services(), batch, {});
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(net.state.sent.size(), c.sends) << c.name;
        EXPECT_EQ(result.entriesSent, c.entriesSent) << c.name;
        EXPECT_EQ(result.replies.size(), c.status == Status::Ok ? 1u : 0u) << c.name;
        EXPECT_TRUE(net.balanced()) << c.name;
    }
}

}  // namespace
}  // namespace quorvex
