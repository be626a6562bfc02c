// What the pages' sending sequences ask of the system and of the user. The front-ends give the
// library (LibraryServices) and their own dialogs; the tests script both.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "QuorvexDLL.h"
#include "core/Texts.h"
#include "quorvex/assignment_lock.h"
#include "quorvex/confirmation.h"
#include "quorvex/conflict.h"
#include "quorvex/discovery.h"
#include "quorvex/local_side.h"

namespace qvx::core {

class PageServices {
  public:
    virtual ~PageServices() = default;
    /// The adapter the library works on now (the chosen one, else its own rule); none when none is.
    virtual std::optional<quorvex::LocalInterface> localInterface() = 0;
    /// Every address of this PC (an address must never be given to a printer).
    virtual std::vector<quorvex::Ipv4Address> ownAddresses() = 0;
    /// Who holds each of `targets`, all asked at once, on the adapter the library works on.
    virtual quorvex::ConflictProbeResult probeConflicts(const std::vector<quorvex::Ipv4Address>& targets,
                                                        quorvex::ArpQuestion question) = 0;
    /// The core's confirmation of a batch just sent, on the adapter the library works on.
    virtual quorvex::ConfirmationResult confirm(const std::vector<quorvex::ConfirmTarget>& targets) = 0;
    /// The page's library object.
    virtual int getPrinterInfo(PrinterRecord* records, int* count) = 0;
    virtual int getOfflineAddr(FreeAddress* addresses, int* count) = 0;
    /// Whether this thread's last getOfflineAddr failed because no ARP question could be asked.
    virtual bool lastScanLackedArp() { return false; }
    /// What broke off this thread's last getOfflineAddr, if anything.
    virtual quorvex::ScanBreak lastScanBreak() { return quorvex::ScanBreak::None; }
    virtual int batchSetAddr(BatchEntry* entries, int* count, ReplyRecord* replies, char* gateway,
                             char* mask) = 0;
    /// The machine-wide assignment lock (quorvex::lockAssignments), taken before a sending plans.
    virtual quorvex::AssignmentLock lockAssignments() = 0;
};

class PageUi {
  public:
    virtual ~PageUi() = default;
    /// Runs `work` on a worker thread while the modal wait popup counts the seconds; returns once
    /// the work has ended and the popup has closed. False when no worker could be started: the
    /// work has not run and the user has been told.
    virtual bool behindPopup(const std::function<void()>& work) = 0;
    /// Asks with 确定/取消; true for 确定.
    virtual bool askOkCancel(const UserText& question) = 0;
    /// A message box with OK.
    virtual void show(const UserText& message) = 0;
    /// The plan of a sending of several printers, asked with 确定/取消 (取消 the default) in a box
    /// that shows each of its lines whole.
    virtual bool askPlan(const UserText& plan) { return askOkCancel(plan); }
    /// A message that says what was refused and not sent: the box carries the warning icon.
    virtual void refuse(const UserText& message) { show(message); }
};

}  // namespace qvx::core
