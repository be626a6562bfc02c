// One-key: every printer found is given a free address, in the orders the library returned them,
// after the user has seen the plan.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "core/PageServices.h"

namespace qvx::core {

/// Printer i takes free address i, both in the orders the library returned them. A printer past
/// the last free address gets none; one that `addressable` refuses is left out and keeps its index.
enum class Pairing { Paired, NoFreeAddress, NotAddressable };
std::vector<Pairing> pairInOrder(std::size_t printerCount, std::size_t freeCount,
                                 const std::function<bool(std::size_t printer)>& addressable);

/// One-key: with the lock held (so the plan is made from what the last sending left), behind the
/// popup the free scan and the printer search; then the plan (serial, MAC,
/// current -> new address, what is left out and why) is shown and nothing is sent unless the
/// user chooses 确定. True when the user chose to send (the lists are then to be refreshed);
/// `given` (when given) gets the new addresses of the printers sent.
bool runOneKey(PageUi& ui, PageServices& services, std::vector<std::string>* given = nullptr);

}  // namespace qvx::core
