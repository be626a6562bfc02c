// What the journal's tests share: a sample row and a folder of their own for the files.
#pragma once

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <string>

#include "quorvex/journal.h"

namespace quorvex {

namespace fs = std::filesystem;

inline JournalRow sampleRow(int n = 1) {
    JournalRow row;
    row.time = "2026-12-17T14:10:43+08:00";
    row.run = "20261217T061043Z-00abcd";
    row.face = "cli";
    row.command = "batch";
    row.adapter = "eth0";
    row.local = "203.0.113.10/24";
    row.serial = "SN" + std::to_string(n);
    row.mac = "02-4C-00-00-71-64";
    row.oldAddress = "203.0.113.20";
    row.newAddress = "203.0.113.30";
    row.mask = "255.255.255.0";
    row.gateway = "203.0.113.1";
    row.outcome = JournalOutcome::Sent;
    return row;
}

inline std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class TempFolder {
  public:
    explicit TempFolder(const std::string& name = "qvx-journal-")
        : m_path(fs::temp_directory_path() / (name + std::to_string(getpid()))) {
        fs::remove_all(m_path);
        fs::create_directories(m_path);
        // The journal's lock wants a folder that only its owner writes, whatever the umask.
        fs::permissions(m_path, fs::perms::owner_all);
    }
    ~TempFolder() { fs::remove_all(m_path); }
    const fs::path& path() const { return m_path; }

  private:
    fs::path m_path;
};

}  // namespace quorvex
