// The pages' services over the device library: the page's CQuorvexDLL object and the core API,
// both on the PC's side chosen for every call of the exported class.
#pragma once

#include "core/PageServices.h"

namespace qvx::core {

class LibraryServices : public PageServices {
  public:
    explicit LibraryServices(CQuorvexDLL& library) : m_library(library) {}

    std::optional<quorvex::LocalInterface> localInterface() override;
    std::vector<quorvex::Ipv4Address> ownAddresses() override;
    quorvex::ConflictProbeResult probeConflicts(const std::vector<quorvex::Ipv4Address>& targets,
                                                quorvex::ArpQuestion question) override;
    quorvex::ConfirmationResult confirm(const std::vector<quorvex::ConfirmTarget>& targets) override;
    int getPrinterInfo(PrinterRecord* records, int* count) override;
    int getOfflineAddr(FreeAddress* addresses, int* count) override;
    bool lastScanLackedArp() override;
    quorvex::ScanBreak lastScanBreak() override;
    int batchSetAddr(BatchEntry* entries, int* count, ReplyRecord* replies, char* gateway,
                     char* mask) override;
    quorvex::AssignmentLock lockAssignments() override;

  private:
    CQuorvexDLL& m_library;
};

}  // namespace qvx::core
