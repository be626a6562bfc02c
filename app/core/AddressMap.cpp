#include "core/AddressMap.h"

#include "core/Reserved.h"
#include "quorvex/journal.h"

namespace qvx::core {

namespace {

using quorvex::AddressState;
using quorvex::Ipv4Address;

/// Rows of the grid and the cell size that keeps them on a screen: 16 rows of 22 pixels, up to
/// 32 rows of 13 (a /22), smaller beyond (a /21 and a /20 scroll).
constexpr struct {
    std::size_t upTo;
    int columns;
    int cellPixels;
} kGridSizes[] = {{256, 16, 22}, {512, 32, 16}, {1024, 32, 13}, {static_cast<std::size_t>(-1), 32, 10}};

}  // namespace

std::optional<quorvex::AddressMap> pageAddressMap(const PageMapInput& page,
                                                  const quorvex::Reservations& reservations) {
    if (!page.local) return std::nullopt;
    quorvex::AddressMapInput input;
    input.local = *page.local;
    input.ownAddresses = page.ownAddresses;
    if (page.freeListed) {
        // the page's search scans what the core's plan covers
        input.scanned = quorvex::planFreeScan(*page.local, std::nullopt).targets;
        for (const std::string& text : page.freeList)
            if (const std::optional<Ipv4Address> address = Ipv4Address::parse(text))
                input.freeAddresses.push_back(*address);
    }
    for (const PrinterFields& printer : page.printers)
        if (const std::optional<Ipv4Address> address = Ipv4Address::parse(printer.address))
            input.printers.push_back({printer.mac, printer.serial, *address});
    input.reservations = &reservations;
    return quorvex::mapAddresses(input);
}

std::optional<quorvex::AddressMap> pageAddressMap(const PageMapInput& page) {
    const quorvex::ReservationsRead read = readPageReservations();
    return pageAddressMap(page, read.error ? quorvex::Reservations{} : read.reservations);
}

MapGrid mapGrid(std::size_t cells) {
    for (const auto& size : kGridSizes) {
        if (cells > size.upTo) continue;
        const int columns = size.columns;
        return {columns, size.cellPixels, static_cast<int>((cells + columns - 1) / columns)};
    }
    return {};
}

const char* stateLabel(AddressState state) {
    switch (state) {
        case AddressState::Free:
            return "空闲";
        case AddressState::Host:
            return "主机占用";
        case AddressState::Printer:
            return "打印机";
        case AddressState::Reserved:
            return "已保留";
        case AddressState::ThisPc:
            return "本机";
        case AddressState::Gateway:
            return "网关";
        case AddressState::NetworkOrBroadcast:
            return "网络/广播地址";
        case AddressState::OutsideRange:
            return "不在扫描范围";
        case AddressState::Unknown:
            return "未扫描";
    }
    return "";
}

UserText cellText(const quorvex::AddressCell& cell) {
    UserText text = programText(cell.address.toString() + "：" + stateLabel(cell.state));
    switch (cell.state) {
        case AddressState::Printer:
            text.push_back({" ", false});
            text.push_back(deviceText(cell.serial));
            text.push_back({"（", false});
            text.push_back(deviceText(cell.macText));
            text.push_back({"）", false});
            break;
        case AddressState::Reserved:
            text.push_back({"给打印机 ", false});
            text.push_back(deviceText(cell.serial));
            text.push_back(
                {"（" + cell.macText + "，自 " + quorvex::journalTimeForPeople(cell.since) + " 起）", false});
            break;
        case AddressState::Host:
            if (cell.mac) text.push_back({"（" + cell.mac->toString() + "）", false});
            break;
        default:
            break;
    }
    return text;
}

std::string mapSummary(const quorvex::AddressMap& map) {
    std::string summary = map.subnet.toString() + "：";
    bool first = true;
    for (std::size_t i = 0; i < quorvex::kAddressStateCount; ++i) {
        const AddressState state = quorvex::allAddressStates()[i];
        const std::size_t count = map.count(state);
        if (count == 0) continue;
        summary += (first ? "" : "，") + std::string(stateLabel(state)) + " " + std::to_string(count);
        first = false;
    }
    return summary;
}

std::optional<std::string> chosenAddress(const quorvex::AddressMap& map, std::size_t index) {
    if (index >= map.cells.size() || map.cells[index].state != AddressState::Free) return std::nullopt;
    return map.cells[index].address.toString();
}

}  // namespace qvx::core
