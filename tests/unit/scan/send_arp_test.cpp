// The Windows probe through its seam: what each SendARP result means, how often a probe asks,
// and that a system whose SendARP cannot ask (as under wine) fails the scan in words.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <map>

#include "fake_network.h"
#include "platform/interfaces.h"
#include "platform/win32/arp_win32.h"
#include "quorvex/free_scan.h"
#include "scripted_arp.h"

namespace quorvex {
namespace {

using namespace quorvex::testing;
using platform::ArpResult;

TEST(SendArp, EachResultMeansAnAnswerNoAnswerOrAProbeThatCouldNotBeCarriedOut) {
    const std::map<std::uint32_t, ArpResult> table = {
        {NO_ERROR, ArpResult::Answered},
        {ERROR_BAD_NET_NAME, ArpResult::NoAnswer},  // no reply, current Windows
        {ERROR_GEN_FAILURE, ArpResult::NoAnswer},   // no reply, older Windows
        {ERROR_NOT_SUPPORTED, ArpResult::Failed},   // the system cannot ask (wine)
        {ERROR_NOT_FOUND, ArpResult::Failed},       // the source is no address of this PC
        {ERROR_INVALID_PARAMETER, ArpResult::Failed},
        {ERROR_BUFFER_OVERFLOW, ArpResult::Failed},
        {ERROR_INVALID_USER_BUFFER, ArpResult::Failed},
        {12345, ArpResult::Failed},
    };
    for (const auto& [code, meaning] : table)
        EXPECT_EQ(platform::sendArpResult(code), meaning) << "SendARP result " << code;
}

TEST(SendArp, SilenceIsAskedAgainAndAnAnswerOrAFailureEndsTheProbe) {
    struct Case {
        std::vector<std::uint32_t> results;  ///< what the calls return, in turn
        ArpResult result;
        int calls;
    };
    const std::vector<Case> cases = {
        {{NO_ERROR}, ArpResult::Answered, 1},
        {{ERROR_BAD_NET_NAME, NO_ERROR}, ArpResult::Answered, 2},  // the late host is caught
        {{ERROR_BAD_NET_NAME, ERROR_BAD_NET_NAME, NO_ERROR}, ArpResult::NoAnswer, platform::kSendArpCalls},
        {{ERROR_NOT_SUPPORTED}, ArpResult::Failed, 1},
        {{ERROR_BAD_NET_NAME, ERROR_NOT_SUPPORTED}, ArpResult::Failed, 2},
    };
    LocalInterface local;
    local.address = host(10);
    FakeClock clock;
    for (const Case& c : cases) {
        int calls = 0;
        Ipv4Address source;
        const auto session = platform::openSendArpSession(
            local,
            [&](Ipv4Address, Ipv4Address from, MacAddress& hardware) {
                source = from;
                hardware = MacAddress{{2, 0, 0, 0, 0, 40}};
                const std::size_t turn = static_cast<std::size_t>(calls++);
                return turn < c.results.size() ? c.results[turn] : ERROR_BAD_NET_NAME;
            },
            clock);
        EXPECT_EQ(session->sendArp(host(40)), c.result) << c.results.size() << " results";
        EXPECT_EQ(calls, c.calls) << c.results.size() << " results";
        EXPECT_EQ(source, host(10)) << "asked on the chosen adapter";
        const bool answered = c.result == ArpResult::Answered;
        EXPECT_EQ(session->heard(host(40)), answered);
        // The hardware address SendARP gave is the host that claims the address.
        EXPECT_EQ(session->claims(host(40)).size(), answered ? 1u : 0u);
    }
}

/// The system's ARP service with a scripted SendARP in place of the real one.
class ScriptedSendArp final : public platform::ArpService {
  public:
    explicit ScriptedSendArp(std::uint32_t result) : m_result(result) {}
    std::unique_ptr<platform::ArpSession> open(const LocalInterface& local, ArpBackend,
                                               Clock& clock) override {
        return platform::openSendArpSession(
            local,
            [this](Ipv4Address, Ipv4Address, MacAddress&) {
                ++calls;
                return m_result;
            },
            clock);
    }
    std::vector<Ipv4Address> ownAddresses() override { return {host(10)}; }
    std::vector<Ipv4Address> reachableNeighbours(const LocalInterface&) override { return {}; }
    std::atomic<int> calls{0};

  private:
    const std::uint32_t m_result;
};

class SendArpScan : public ScriptedArpTest {};

TEST_F(SendArpScan, ASystemThatCannotAskFailsTheScanInWordsListingNothing) {
    ScriptedSendArp sendArp(ERROR_NOT_SUPPORTED);
    useArp(sendArp);
    const FreeScanResult scan = scanFreeAddresses({});
    EXPECT_EQ(scan.status, Status::StartupFailed);
    EXPECT_TRUE(scan.freeAddresses.empty());
    EXPECT_EQ(scan.systemError, std::errc::not_supported);
    EXPECT_FALSE(scan.systemError.message().empty());
}

TEST_F(SendArpScan, SilentAddressesAreListedOnlyAfterEveryCallOfTheirProbe) {
    ScriptedSendArp sendArp(ERROR_BAD_NET_NAME);
    useArp(sendArp);
    const FreeScanResult scan = scanFreeAddresses({});
    ASSERT_EQ(scan.status, Status::Ok);
    EXPECT_EQ(scan.freeAddresses.size(), 252u);  // all but the PC's own and the gateway
    EXPECT_EQ(sendArp.calls, 252 * platform::kSendArpCalls);
}

}  // namespace
}  // namespace quorvex
