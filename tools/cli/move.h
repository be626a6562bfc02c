// The common path of assign, batch and undo: every check first, then sending, then confirming.
#pragma once

#include <vector>

#include "apply.h"
#include "context.h"
#include "targets.h"

namespace quorvex::cli {

/// How the report shows: the lines of one printer (assign), or a table with the batch lines.
enum class Style { Single, Batch };

/// A plan's target whose address is in use ends the whole command (nothing is sent). An undo
/// leaves that printer alone and moves the others, and sends only to printers that answer.
enum class MoveKind { Plan, Undo };

/// Moves `targets` under the machine-wide assignment lock. A target the address check refuses is
/// named and not sent; the others go on. `refusedBefore` are targets the caller refused already
/// (an undo's, by the journal): said, journaled and reported with the others. A plan's target whose
/// MAC did not answer the discovery is refused unless `sendToUnseen` (--unseen).
ExitCode moveTargets(Context& context, const std::vector<Target>& targets, bool force, bool asJson,
                     Style style, MoveKind kind = MoveKind::Plan, const CheckedTargets& refusedBefore = {},
                     bool sendToUnseen = false);

}  // namespace quorvex::cli
