// A file system of its own for a test to fill: a small tmpfs mounted in a temporary folder, so
// that a full disk is a real one (the kernel's ENOSPC, short writes at the last page), not a mock.
// Linux, and root to mount: a test that cannot have it skips with the reason.
#pragma once

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace quorvex::testing {

class SmallDisk {
  public:
    /// `name` makes the folder the test's own; `size` as mount(8) takes it ("256k").
    SmallDisk(const std::string& name, const std::string& size)
        : m_folder(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid()))) {
        if (geteuid() != 0) {
            m_skip = "mounting a small tmpfs needs root";
            return;
        }
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
        const std::string options = "size=" + size + ",mode=0755";
        if (mount("tmpfs", m_folder.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            m_skip = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
            return;
        }
        m_mounted = true;
    }
    ~SmallDisk() {
        if (m_mounted) umount2(m_folder.c_str(), MNT_DETACH);
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    /// Empty when the disk is there; else why the test cannot run.
    const std::string& skipReason() const { return m_skip; }
    const std::filesystem::path& path() const { return m_folder; }

    /// Takes every free block: what is left to write is the slack of the last page of each file.
    void fill() {
        const int fd = open((m_folder / "filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0) return;
        static const std::string block(4096, 'x');
        for (std::size_t chunk = block.size(); chunk > 0; chunk /= 2)
            while (write(fd, block.data(), chunk) == static_cast<ssize_t>(chunk)) {
            }
        close(fd);
    }

  private:
    std::filesystem::path m_folder;
    std::string m_skip;
    bool m_mounted = false;
};

}  // namespace quorvex::testing
