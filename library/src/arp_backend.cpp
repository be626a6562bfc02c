#include "quorvex/arp_backend.h"

namespace quorvex {

std::string_view backendName(ArpBackend backend) {
    switch (backend) {
        case ArpBackend::RawSocket:
            return "raw";
        case ArpBackend::KernelNeighbour:
            return "kernel";
        case ArpBackend::Automatic:
            break;
    }
    return "auto";
}

}  // namespace quorvex
