#include "operations.h"

#include "quorvex/address_rules.h"
#include "quorvex/services.h"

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
    ConflictProbeResult probeConflicts(const std::vector<Ipv4Address>& targets,
                                       const ConflictProbeOptions& options) override {
        return probeAddressConflicts(targets, options);
    }
    ConfirmationResult confirm(const std::vector<ConfirmTarget>& targets,
                               const ConfirmationOptions& options) override {
        return confirmAssignments(targets, options);
    }
    std::optional<LocalInterface> localInterface(const LocalSide& side) override {
        return findLocalInterface(side);
    }
    std::vector<Ipv4Address> ownAddresses() override { return pcOwnAddresses(); }
    Clock& clock() override { return systemServices().clock; }
    AssignmentLock lockAssignments() override { return quorvex::lockAssignments(); }
};

}  // namespace

CoreOperations& libraryOperations() {
    static LibraryOperations operations;
    return operations;
}

}  // namespace quorvex::cli
