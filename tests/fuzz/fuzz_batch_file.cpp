// Any file given to `quorvex-cli batch`, and any texts given to `quorvex-cli assign`: the reader
// keeps to its limits whatever it holds, and what the target parser accepts names one printer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "quorvex/address_rules.h"
#include "targets.h"

using namespace quorvex::cli;

namespace {

void readFile(std::string_view text) {
    std::istringstream in{std::string(text)};
    const BatchFile file = readBatchFile(in);
    if (file.targets.size() > kMaxBatchRows || file.errors.size() > kMaxListedErrors + 1) std::abort();
    for (const RowError& error : file.errors)
        if (error.message.size() > 400) std::abort();  // a field is quoted to 40 characters
}

/// Up to five fields split at line feeds, as the command line hands them over.
void parseFields(std::string_view text) {
    std::vector<std::string_view> fields;
    while (fields.size() < 5) {
        const std::size_t cut = text.find('\n');
        fields.push_back(text.substr(0, cut));
        if (cut == std::string_view::npos) break;
        text.remove_prefix(cut + 1);
    }
    Target target;
    if (parseTarget(fields, target)) return;
    // Whatever passes names one printer's MAC.
    if (quorvex::printerMacProblem(target.mac)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] & 1)
        parseFields(text);
    else
        readFile(text);
    return 0;
}
