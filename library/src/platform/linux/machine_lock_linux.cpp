// The machine-wide lock on Linux: flock on a regular file in the system's lock folder. Any user
// may have to wait for any other, so the file is opened read-only (flock needs no more), created
// once with mode 0644, and never followed through a link or taken when it is not a regular file.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

#include "platform/native.h"

namespace quorvex::platform {
namespace {

constexpr std::chrono::milliseconds kRetry{50};

// The same network is the same machine to the printers: each network namespace (a lab's PC,
// a container) has a lock of its own; the host's programs all share one.
std::string lockPath(std::string_view name) {
    struct stat folder {};
    const std::string dir = stat("/run/lock", &folder) == 0 && S_ISDIR(folder.st_mode) ? "/run/lock" : "/tmp";
    std::string path = dir + "/" + std::string(name);
    struct stat net {};
    if (stat("/proc/self/ns/net", &net) == 0) path += "-net" + std::to_string(net.st_ino);
    return path + ".lock";
}

// Opened without O_CREAT first: a sticky folder's protection refuses O_CREAT on another user's file.
int openLockFile(const std::string& path) {
    constexpr int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd = open(path.c_str(), flags);
        if (fd >= 0 || errno != ENOENT) return fd;
        fd = open(path.c_str(), flags | O_CREAT | O_EXCL, 0644);
        if (fd >= 0) {
            fchmod(fd, 0644);  // whatever the umask: every user must be able to open it
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

}  // namespace

std::shared_ptr<void> lockMachineWide(std::string_view name, std::chrono::milliseconds wait, bool& busy,
                                      std::error_code& error) {
    busy = false;
    const int fd = openLockFile(lockPath(name));
    if (fd < 0) {
        error = systemErrorCode(errno);
        return nullptr;
    }
    struct stat file {};
    if (fstat(fd, &file) != 0 || !S_ISREG(file.st_mode)) {
        error = systemErrorCode(EINVAL);
        close(fd);
        return nullptr;
    }
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
            busy = errno == EWOULDBLOCK;
            if (!busy) error = systemErrorCode(errno);
            close(fd);
            return nullptr;
        }
        std::this_thread::sleep_for(kRetry);
    }
    // Closing the file releases the lock; so does the end of the process.
    return std::shared_ptr<void>(new int(fd), [](void* held) {
        const int* lockFd = static_cast<int*>(held);
        close(*lockFd);
        delete lockFd;
    });
}

}  // namespace quorvex::platform
