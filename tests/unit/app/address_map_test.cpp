// 地址分布图 of the local page: the map from the page's lists and the record, the grid that keeps a
// /22 on the screen, what a cell says, and which cells a click takes.
#include <gtest/gtest.h>

#include "core/AddressMap.h"
#include "quorvex/journal.h"

namespace qvx::core {
namespace {

using quorvex::AddressState;
using quorvex::Ipv4Address;

Ipv4Address ip(const char* text) {
    return *Ipv4Address::parse(text);
}

quorvex::JournalRow reservingRow(const char* serial, const char* mac, const char* address) {
    quorvex::JournalRow row;
    row.time = "2026-12-17T14:44:33+00:00";
    row.run = "20261217T144433Z-000001";
    row.face = "desktop";
    row.command = "batch";
    row.serial = serial;
    row.mac = mac;
    row.newAddress = address;
    row.outcome = quorvex::JournalOutcome::Confirmed;
    return row;
}

PageMapInput labPage() {
    PageMapInput page;
    page.local =
        quorvex::LocalInterface{"lab0", 2, ip("203.0.113.10"), ip("255.255.255.0"), ip("203.0.113.1")};
    page.ownAddresses = {ip("203.0.113.10")};
    page.freeListed = true;
    for (int host = 100; host < 200; ++host)
        page.freeList.push_back("203.0.113." + std::to_string(host));
    page.printers = {{"QV0040", "02-51-56-00-00-40", "203.0.113.40"}};
    return page;
}

TEST(PageAddressMap, TheListsAndTheRecordGiveEachCellItsState) {
    const quorvex::Reservations reservations =
        quorvex::Reservations::of({reservingRow("QV0150", "02-51-56-00-01-50", "203.0.113.150")});
    const quorvex::AddressMap map = *pageAddressMap(labPage(), reservations);
    struct Case {
        const char* address;
        AddressState state;
        std::string text;
    };
    const Case cases[] = {
        {"203.0.113.100", AddressState::Free, "203.0.113.100：空闲"},
        {"203.0.113.99", AddressState::Host, "203.0.113.99：主机占用"},
        {"203.0.113.40", AddressState::Printer, "203.0.113.40：打印机 QV0040（02-51-56-00-00-40）"},
        {"203.0.113.1", AddressState::Gateway, "203.0.113.1：网关"},
        {"203.0.113.10", AddressState::ThisPc, "203.0.113.10：本机"},
        {"203.0.113.255", AddressState::NetworkOrBroadcast, "203.0.113.255：网络/广播地址"},
        {"203.0.113.150", AddressState::Reserved,
         "203.0.113.150：已保留给打印机 QV0150（02-51-56-00-01-50，自 " +
             quorvex::journalTimeForPeople("2026-12-17T14:44:33+00:00") + " 起）"},
    };
    for (const Case& c : cases) {
        const quorvex::AddressCell* cell = map.find(ip(c.address));
        ASSERT_NE(cell, nullptr) << c.address;
        EXPECT_EQ(cell->state, c.state) << c.address;
        std::string text;
        for (const TextPart& part : cellText(*cell))
            text += part.text;
        EXPECT_EQ(text, c.text);
    }
    EXPECT_EQ(mapSummary(map),
              "203.0.113.0/24：网络/广播地址 2，本机 1，网关 1，打印机 1，已保留 1，空闲 99，主机占用 151");
    // a click on a free cell gives its address; any other cell gives nothing
    EXPECT_EQ(chosenAddress(map, 100), "203.0.113.100");
    EXPECT_EQ(chosenAddress(map, 150), std::nullopt);
    EXPECT_EQ(chosenAddress(map, 40), std::nullopt);
    EXPECT_EQ(chosenAddress(map, 4096), std::nullopt);
}

TEST(PageAddressMap, BeforeAFreeSearchTheUnsettledAddressesAreNotScanned) {
    PageMapInput page = labPage();
    page.freeListed = false;
    const quorvex::AddressMap map = *pageAddressMap(page, {});
    EXPECT_EQ(map.find(ip("203.0.113.100"))->state, AddressState::Unknown);
    EXPECT_EQ(chosenAddress(map, 100), std::nullopt);
    page.local.reset();
    EXPECT_FALSE(pageAddressMap(page, {}));
}

TEST(PageAddressMap, TheGridKeepsA22OnTheScreen) {
    struct Case {
        std::size_t cells;
        int columns, rows;
    };
    for (const Case& c :
         {Case{4, 16, 1}, Case{256, 16, 16}, Case{512, 32, 16}, Case{1024, 32, 32}, Case{4096, 32, 128}}) {
        const MapGrid grid = mapGrid(c.cells);
        EXPECT_EQ(grid.columns, c.columns) << c.cells;
        EXPECT_EQ(grid.rows, c.rows) << c.cells;
        if (c.cells <= 1024) {
            EXPECT_LE(grid.rows * grid.cellPixels, 450) << c.cells;
        }
    }
}

}  // namespace
}  // namespace qvx::core
