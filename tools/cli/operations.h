// The core operations the commands use, behind one seam: the library's own on the running
// system, a scripted fake in the unit tests.
#pragma once

#include <optional>
#include <vector>

#include "quorvex/assignment.h"
#include "quorvex/assignment_lock.h"
#include "quorvex/confirmation.h"
#include "quorvex/conflict.h"
#include "quorvex/discovery.h"
#include "quorvex/free_scan.h"
#include "quorvex/local_side.h"

namespace quorvex::cli {

class CoreOperations {
  public:
    virtual ~CoreOperations() = default;
    virtual DiscoveryResult discover(const DiscoveryOptions& options) = 0;
    virtual AssignmentResult assign(const std::vector<AssignEntry>& entries,
                                    const AssignmentOptions& options) = 0;
    virtual FreeScanResult scanFree(const FreeScanOptions& options) = 0;
    virtual ConflictProbeResult probeConflicts(const std::vector<Ipv4Address>& targets,
                                               const ConflictProbeOptions& options) = 0;
    virtual ConfirmationResult confirm(const std::vector<ConfirmTarget>& targets,
                                       const ConfirmationOptions& options) = 0;
    virtual std::optional<LocalInterface> localInterface(const LocalSide& side) = 0;
    /// The PC's own addresses, every adapter's: never handed to a printer.
    virtual std::vector<Ipv4Address> ownAddresses() = 0;
    /// The clock the commands wait with (retries of a busy port).
    virtual Clock& clock() = 0;
    /// The machine-wide assignment lock, taken before anything is planned (quorvex::lockAssignments).
    virtual AssignmentLock lockAssignments() = 0;
};

/// The library's operations on the running system.
CoreOperations& libraryOperations();

}  // namespace quorvex::cli
