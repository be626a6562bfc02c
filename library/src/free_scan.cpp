// Placeholder until the ARP scan lands.
#include "quorvex/free_scan.h"

namespace quorvex {

FreeScanResult scanFreeAddresses(const FreeScanOptions&) {
    return {Status::NoLocalAddress, {}, {}, {}};
}

AddressCheck checkAddressInUse(Ipv4Address, const FreeScanOptions&) {
    return {Status::NoLocalAddress, true};
}

}  // namespace quorvex
