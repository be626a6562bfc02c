// Files the lab's programs leave for lab.sh: their pid and the word that they are ready.
#pragma once

#include <string>

namespace quorvex::sim {

/// Replaces the file's content with `text`; false when it could not be written.
bool writeFile(const std::string& path, const std::string& text);

}  // namespace quorvex::sim
