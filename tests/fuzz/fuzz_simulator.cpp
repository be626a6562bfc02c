// The printer simulator's request handler under any datagram, for printers of every fault mode,
// and its printer description parser under any text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "printer.h"

using namespace quorvex;
using namespace quorvex::sim;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const char* kModes[] = {"normal", "silent",   "late:5",    "twice",
                                   "zero",   "oversize", "truncated", "broadcast"};
    std::string error;
    const std::string description =
        std::string("name=p1,mac=02-51-56-00-00-01,serial=QVL0000001,address=203.0.113.20/24,fault=") +
        kModes[data[0] % std::size(kModes)];
    const std::optional<PrinterConfig> printer = parsePrinterConfig(description, error);
    if (!printer) std::abort();
    const Response response = respond(*printer, std::span<const std::uint8_t>(data + 1, size - 1));
    if (response.move && !isLabAddress(response.move->address)) std::abort();
    (void)parsePrinterConfig(std::string(reinterpret_cast<const char*>(data + 1), size - 1), error);
    return 0;
}
