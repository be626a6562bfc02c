// What every sending of the pages shares, whatever chose its targets: the machine-wide assignment
// lock first, then the steps of a SendRun behind the popup, the journal, and the report.
#pragma once

#include "core/PageServices.h"
#include "core/SendRun.h"
#include "core/Texts.h"
#include "quorvex/assignment_lock.h"

namespace qvx::core {

/// Every sending first takes the machine-wide assignment lock and keeps it to the end; when another
/// program holds it (or it cannot be had) the user is told and nothing is sent. Held in `lock` to
/// the end of a sending, on the thread that took it; false (the user told) when not had.
bool lockedForSending(PageUi& ui, PageServices& services, quorvex::AssignmentLock& lock);

/// From the probe on: what the rules let through is probed, asked about, sent and confirmed, then
/// the report is shown with `trailer` after it.
void sendChecked(PageUi& ui, PageServices& services, SendRun& run, const char* command, UserText trailer);

/// The whole sending: check, probe behind the popup, ask where ARP could not check, send and
/// confirm behind the popup, show the report. With `command` the failure of the library call is
/// named.
void runSend(PageUi& ui, PageServices& services, SendRun& run, const char* command);

}  // namespace qvx::core
