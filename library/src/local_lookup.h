// The PC's side as the ARP operations look it up: the socket services are started only for the
// look-up, since ARP needs none of them.
#pragma once

#include <optional>

#include "quorvex/local_side.h"
#include "quorvex/network.h"
#include "quorvex/status.h"

namespace quorvex {

/// The PC's interface; nullopt with `status` set (StartupFailed, NoLocalAddress) when there is none.
std::optional<LocalInterface> lookUpLocalSide(Network& network, const LocalSide& side, Status& status);

}  // namespace quorvex
