// A folder of its own for one test process's journal and files, emptied when made and removed at
// the end: tests that run side by side never share a journal.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

namespace quorvex::cli::testing {

class JournalFolder {
  public:
    explicit JournalFolder(const std::string& tag)
        : m_path(std::filesystem::temp_directory_path() / ("qvx-" + tag + "-" + std::to_string(getpid()))) {
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~JournalFolder() { std::filesystem::remove_all(m_path); }
    JournalFolder(const JournalFolder&) = delete;
    JournalFolder& operator=(const JournalFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::string file(const std::string& name = "journal.csv") const { return (m_path / name).string(); }

  private:
    std::filesystem::path m_path;
};

}  // namespace quorvex::cli::testing
