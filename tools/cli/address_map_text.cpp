#include "address_map_text.h"

#include <sstream>

#include "output.h"

namespace quorvex::cli {

namespace {

/// The state's SGR parameters: quiet for what no printer can take, loud for printers.
const char* stateColour(AddressState state) {
    switch (state) {
        case AddressState::Free:
            return "32";
        case AddressState::Host:
            return "33";
        case AddressState::Printer:
            return "1;36";
        case AddressState::Reserved:
            return "35";
        case AddressState::ThisPc:
            return "1;34";
        case AddressState::Gateway:
            return "34";
        case AddressState::NetworkOrBroadcast:
        case AddressState::OutsideRange:
        case AddressState::Unknown:
            return "2";
    }
    return "0";
}

const char* legendText(AddressState state) {
    switch (state) {
        case AddressState::Free:
            return "free";
        case AddressState::Host:
            return "host";
        case AddressState::Printer:
            return "printer";
        case AddressState::Reserved:
            return "reserved";
        case AddressState::ThisPc:
            return "this PC";
        case AddressState::Gateway:
            return "gateway";
        case AddressState::NetworkOrBroadcast:
            return "network/broadcast";
        case AddressState::OutsideRange:
            return "outside --range";
        case AddressState::Unknown:
            return "not scanned";
    }
    return "";
}

std::string coloured(const std::string& text, AddressState state, bool colour) {
    if (!colour) return text;
    return std::string("\033[") + stateColour(state) + "m" + text + "\033[0m";
}

void printRow(std::ostream& out, const AddressMap& map, std::size_t first, bool colour) {
    std::string label = map.cells[first].address.toString();
    label.resize(16, ' ');
    out << label;
    std::optional<AddressState> shown;
    for (std::size_t i = first; i < map.cells.size() && i < first + kMapRowLength; ++i) {
        if (i > first && (i - first) % 8 == 0) out << ' ';
        const AddressState state = map.cells[i].state;
        if (colour && shown != state) out << "\033[" << stateColour(state) << "m";
        shown = state;
        out << addressStateLetter(state);
    }
    if (colour) out << "\033[0m";
    out << "\n";
}

}  // namespace

char addressStateLetter(AddressState state) {
    switch (state) {
        case AddressState::Free:
            return '.';
        case AddressState::Host:
            return 'h';
        case AddressState::Printer:
            return 'P';
        case AddressState::Reserved:
            return 'R';
        case AddressState::ThisPc:
            return '@';
        case AddressState::Gateway:
            return 'G';
        case AddressState::NetworkOrBroadcast:
            return '#';
        case AddressState::OutsideRange:
            return '-';
        case AddressState::Unknown:
            return '?';
    }
    return '?';
}

std::string addressMapText(const AddressMap& map, bool colour) {
    std::ostringstream out;
    out << map.subnet.toString() << ", " << map.cells.size() << " addresses\n";
    for (std::size_t first = 0; first < map.cells.size(); first += kMapRowLength)
        printRow(out, map, first, colour);
    out << "\n";
    std::string legend;
    for (std::size_t i = 0; i < kAddressStateCount; ++i) {
        const AddressState state = allAddressStates()[i];
        const std::size_t count = map.count(state);
        if (count == 0) continue;
        if (!legend.empty()) legend += "  ";
        legend += coloured(std::string(1, addressStateLetter(state)), state, colour) + " " +
                  legendText(state) + " " + std::to_string(count);
    }
    out << legend << "\n";
    return out.str();
}

bool mapInColour(bool outIsTerminal, const char* noColor) {
    return outIsTerminal && (noColor == nullptr || *noColor == '\0');
}

nlohmann::json addressMapJson(const AddressMap& map) {
    nlohmann::json addresses = nlohmann::json::array();
    for (const AddressCell& cell : map.cells) {
        nlohmann::json entry = {{"address", cell.address.toString()},
                                {"state", addressStateName(cell.state)}};
        if (cell.state == AddressState::Printer)
            entry["mac"] = printable(cell.macText);
        else if (cell.mac)
            entry["mac"] = cell.mac->toString();
        if (cell.state == AddressState::Printer || cell.state == AddressState::Reserved)
            entry["serial"] = printable(cell.serial);
        if (cell.state == AddressState::Reserved) entry["since"] = cell.since;
        addresses.push_back(std::move(entry));
    }
    return {{"subnet", map.subnet.toString()}, {"addresses", addresses}};
}

}  // namespace quorvex::cli
