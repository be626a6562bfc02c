#include "local_lookup.h"

namespace quorvex {

std::optional<LocalInterface> lookUpLocalSide(Network& network, const LocalSide& side, Status& status) {
    if (!network.startup()) {
        status = Status::StartupFailed;
        return std::nullopt;
    }
    std::optional<LocalInterface> local = network.localInterface(side);
    network.cleanup();  // the probes use no sockets of the network service
    status = local ? Status::Ok : Status::NoLocalAddress;
    return local;
}

}  // namespace quorvex
