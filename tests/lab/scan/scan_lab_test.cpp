// The free-address scan end to end in the lab's PC namespace, with both ARP backends, under
// ARP loss and with two scans at once. The lab describes which addresses are live and silent.
#include <gtest/gtest.h>
#include <linux/if_ether.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <sstream>
#include <thread>

#include "QuorvexDLL.h"
#include "lab_scan_fixture.h"
#include "lab_state.h"
#include "quorvex/free_scan.h"

namespace quorvex {
namespace {

class LabScan : public testing::LabScanFixture {
  protected:
    void SetUp() override {
        LabScanFixture::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(live.size() + silent.size(), 254u);
    }

    /// Every silent address exactly once, no live one (the PC's own among them).
    void expectCorrect(const FreeScanResult& result, const std::string& what) {
        ASSERT_EQ(result.status, Status::Ok) << what;
        std::multiset<Ipv4Address> listed(result.freeAddresses.begin(), result.freeAddresses.end());
        for (const Ipv4Address& a : live)
            EXPECT_EQ(listed.count(a), 0u) << what << ": live " << a.toString();
        for (const Ipv4Address& a : silent)
            EXPECT_EQ(listed.count(a), 1u) << what << ": silent " << a.toString();
        EXPECT_EQ(result.freeAddresses.size(), silent.size()) << what;
    }

    static FreeScanResult scan(ArpBackend backend) {
        FreeScanOptions options;
        options.backend = backend;
        return scanFreeAddresses(options);
    }
};

TEST_F(LabScan, BothBackendsListEverySilentAddressOnceAndNoLiveHost) {
    for (ArpBackend backend : {ArpBackend::RawSocket, ArpBackend::KernelNeighbour}) {
        const FreeScanResult result = scan(backend);
        EXPECT_EQ(result.backendUsed, backend);
        EXPECT_EQ(result.local.address, pc);
        expectCorrect(result, backend == ArpBackend::RawSocket ? "raw" : "kernel");
    }
}

TEST_F(LabScan, TwoScansAtOnceBothComplete) {
    FreeScanResult first, second;
    std::thread a([&] { first = scan(ArpBackend::RawSocket); });
    std::thread b([&] { second = scan(ArpBackend::RawSocket); });
    a.join();
    b.join();
    expectCorrect(first, "first");
    expectCorrect(second, "second");
}

TEST_F(LabScan, TheExportedClassListsEverySilentAddressOnceAndNoLiveHost) {
    CQuorvexDLL library;
    char slots[FREE_SLOTS][16] = {};
    int count = FREE_SLOTS;
    ASSERT_EQ(library.fnGetOfflineAddr(slots, &count), 0);
    FreeScanResult result;
    for (int i = 0; i < count; ++i)
        if (const auto address = Ipv4Address::parse(slots[i])) result.freeAddresses.push_back(*address);
    EXPECT_EQ(result.freeAddresses.size(), static_cast<std::size_t>(count)) << "every slot an address";
    expectCorrect(result, "exported");
}

/// A lab whose hosts answer ARP 0, 0.3, 0.8 and 1.2 s late (the last two numbers of the /24 too,
/// so the last probes of a scan meet them): never listed, in any run.
TEST_F(LabScan, HostsThatAnswerLateAreNeverListed) {
    ASSERT_FALSE(state->value("LAB_LATE_ARP").empty()) << "a lab with late hosts";
    for (int run = 1; run <= 3; ++run)
        expectCorrect(scan(ArpBackend::RawSocket), "raw scan " + std::to_string(run));
    expectCorrect(scan(ArpBackend::KernelNeighbour), "kernel scan");
}

/// 20 % of the ARP frames the switch forwards are dropped while it runs.
class LabScanLoss : public LabScan {
  protected:
    void SetUp() override {
        LabScan::SetUp();
        ASSERT_EQ(std::system(QUORVEX_LAB_SCRIPT " loss 20 --arp"), 0);
    }
    void TearDown() override { std::system(QUORVEX_LAB_SCRIPT " loss off"); }
};

TEST_F(LabScanLoss, NoLiveHostListedInTwentyRawScans) {
    for (int run = 1; run <= 20; ++run)
        expectCorrect(scan(ArpBackend::RawSocket), "scan " + std::to_string(run));
}

TEST_F(LabScan, UnprivilegedProcessUsesTheKernelsResolution) {
    const int packet = socket(AF_PACKET, SOCK_DGRAM, htons(ETH_P_ARP));
    if (packet >= 0) {
        close(packet);
        GTEST_SKIP() << "this process may open packet sockets; run it without CAP_NET_RAW";
    }
    const FreeScanResult result = scan(ArpBackend::Automatic);
    EXPECT_EQ(result.backendUsed, ArpBackend::KernelNeighbour);
    expectCorrect(result, "unprivileged");
    EXPECT_EQ(scan(ArpBackend::RawSocket).status, Status::StartupFailed);
}

}  // namespace
}  // namespace quorvex
