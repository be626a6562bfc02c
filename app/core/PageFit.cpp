#include "core/PageFit.h"

#include <algorithm>

namespace qvx::core {

int fitRight(int left, int right, int pageWidth, int margin) {
    return std::max(left, std::min(right, pageWidth - margin));
}

namespace {

std::string_view charactersOf(char placeholder) {
    switch (placeholder) {
        case '#':
            return "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
        case 'h':
            return "0123456789ABCDEFabcdef";
        case 'd':
            return "0123456789";
        default:
            return {};
    }
}

}  // namespace

std::string widestText(std::string_view shape, const TextWidth& width) {
    std::string text(shape);
    for (const char placeholder : {'#', 'h', 'd'}) {
        const auto places = static_cast<std::size_t>(std::count(shape.begin(), shape.end(), placeholder));
        if (places == 0) continue;
        // Advances have fractions: the widest single character need not make the widest text,
        // so each candidate is measured as many times as the shape holds it.
        char widest = 0;
        int widestWidth = -1;
        for (const char candidate : charactersOf(placeholder)) {
            const int candidateWidth = width(std::string(places, candidate));
            if (candidateWidth > widestWidth) {
                widest = candidate;
                widestWidth = candidateWidth;
            }
        }
        std::replace(text.begin(), text.end(), placeholder, widest);
    }
    return text;
}

PrinterColumnWidths printerColumnWidths(int listWidth, int scrollBarWidth, int cellMargin,
                                        const TextWidth& width) {
    const auto least = [&](std::string_view shape) { return width(widestText(shape, width)) + cellMargin; };
    PrinterColumnWidths columns;
    columns.serial = std::max(listWidth / 6, least(kSerialShape));
    columns.mac = std::max(listWidth / 3, least(kMacShape));
    const int room = listWidth - scrollBarWidth - columns.serial - columns.mac;
    columns.address = std::max(least(kAddressShape), std::min(listWidth / 3, room));
    return columns;
}

}  // namespace qvx::core
