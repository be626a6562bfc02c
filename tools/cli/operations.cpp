#include "operations.h"

namespace quorvex::cli {

namespace {

class LibraryOperations final : public CoreOperations {
  public:
    DiscoveryResult discover(const DiscoveryOptions& options) override { return discoverPrinters(options); }
    AssignmentResult assign(const std::vector<AssignEntry>& entries,
                            const AssignmentOptions& options) override {
        return assignAddresses(entries, options);
    }
    FreeScanResult scanFree(const FreeScanOptions& options) override { return scanFreeAddresses(options); }
    AddressCheck checkInUse(Ipv4Address target, const FreeScanOptions& options) override {
        return checkAddressInUse(target, options);
    }
    std::optional<LocalInterface> localInterface(const LocalSide& side) override {
        return findLocalInterface(side);
    }
};

}  // namespace

CoreOperations& libraryOperations() {
    static LibraryOperations operations;
    return operations;
}

}  // namespace quorvex::cli
