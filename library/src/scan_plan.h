// What a scan's plan takes from the adapter, shared by the core scan's plan and the exported
// class's scan of the PC's /24.
#pragma once

#include "quorvex/address_rules.h"
#include "quorvex/local_side.h"

namespace quorvex {

/// The adapter's subnet; a /24 when the adapter reports no usable mask.
Subnet adapterSubnet(const LocalInterface& local);

}  // namespace quorvex
