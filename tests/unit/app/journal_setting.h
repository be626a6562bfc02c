// The journal a test's moves go to: QUORVEX_JOURNAL, set for this process.
#pragma once

#include <cstdlib>
#include <string>

inline void setJournal(const std::string& path) {
#ifdef _WIN32
    _putenv_s("QUORVEX_JOURNAL", path.c_str());
#else
    setenv("QUORVEX_JOURNAL", path.c_str(), 1);
#endif
}
