#include "core/LibraryServices.h"

#include "quorvex/address_rules.h"
#include "quorvex/exported_choice.h"

namespace qvx::core {

std::optional<quorvex::LocalInterface> LibraryServices::localInterface() {
    return quorvex::findLocalInterface(quorvex::exportedLocalSide());
}

std::vector<quorvex::Ipv4Address> LibraryServices::ownAddresses() {
    return quorvex::pcOwnAddresses();
}

quorvex::ConflictProbeResult LibraryServices::probeConflicts(const std::vector<quorvex::Ipv4Address>& targets,
                                                             quorvex::ArpQuestion question) {
    quorvex::ConflictProbeOptions options;
    options.local = quorvex::exportedLocalSide();
    options.question = question;
    return quorvex::probeAddressConflicts(targets, options);
}

quorvex::ConfirmationResult LibraryServices::confirm(const std::vector<quorvex::ConfirmTarget>& targets) {
    quorvex::ConfirmationOptions options;
    options.local = quorvex::exportedLocalSide();
    return quorvex::confirmAssignments(targets, options);
}

int LibraryServices::getPrinterInfo(PrinterRecord* records, int* count) {
    return m_library.fnGetPrinterInfo(records, count);
}

int LibraryServices::getOfflineAddr(FreeAddress* addresses, int* count) {
    return m_library.fnGetOfflineAddr(addresses, count);
}

bool LibraryServices::lastScanLackedArp() {
    return quorvex::lastExportedScanLackedArp();
}

quorvex::ScanBreak LibraryServices::lastScanBreak() {
    return quorvex::lastExportedScanBreak();
}

int LibraryServices::batchSetAddr(BatchEntry* entries, int* count, ReplyRecord* replies, char* gateway,
                                  char* mask) {
    return m_library.fnBatchSetAddr(entries, count, replies, gateway, mask);
}

quorvex::AssignmentLock LibraryServices::lockAssignments() {
    return quorvex::lockAssignments();
}

}  // namespace qvx::core
