// The one seam of the exported class for in-process tests: its fixed face has no parameter for
// services, so every CQuorvexDLL call takes them from here.
#pragma once

#include "quorvex/services.h"

namespace quorvex {

/// The services every later call of every CQuorvexDLL object runs on: the running system's
/// unless a test has set its own. Thread-safe; a call already running keeps those it started with.
Services exportedServices();
/// Sets them (copied; the objects they name must outlive their use); null: the running system's.
void setExportedServices(const Services* services);

}  // namespace quorvex
