// The journal a test's moves go to: QUORVEX_JOURNAL, set for this process.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "quorvex/journal.h"

inline void setJournal(const std::string& path) {
#ifdef _WIN32
    _putenv_s("QUORVEX_JOURNAL", path.c_str());
#else
    setenv("QUORVEX_JOURNAL", path.c_str(), 1);
#endif
}

/// A journal of the test's own while alive (`name`, in a folder beside the process's journal),
/// so that what another test reserved does not reach it; the process's journal again after.
class OwnJournal {
  public:
    explicit OwnJournal(const std::string& name)
        : m_saved(quorvex::journalPath().string()),
          m_folder(std::filesystem::path(m_saved).parent_path() / ("own-" + name)) {
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
        setJournal(path().string());
    }
    ~OwnJournal() {
        setJournal(m_saved);
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    OwnJournal(const OwnJournal&) = delete;
    OwnJournal& operator=(const OwnJournal&) = delete;

    std::filesystem::path path() const { return m_folder / "journal.csv"; }
    const std::filesystem::path& folder() const { return m_folder; }

  private:
    std::string m_saved;
    std::filesystem::path m_folder;
};
