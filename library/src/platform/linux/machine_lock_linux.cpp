// The machine-wide lock on Linux: flock on a regular file in a folder that only its user can
// write, so that no other user can put something else at its name or hold it: /run/quorvex for
// root, a folder of the user's own for anyone else (see lockAssignments). Nothing is followed
// through a link; a folder or file that is not the user's own plain one is refused, named.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/native.h"

namespace quorvex::platform {
namespace {

constexpr std::chrono::milliseconds kRetry{50};

/// The folder of the lock for this user: root's under /run, else the user's runtime folder.
std::string lockFolder() {
    const uid_t user = geteuid();
    if (user == 0) return "/run/quorvex";
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat folder {};
    if (runtime && runtime[0] == '/' && lstat(runtime, &folder) == 0 && S_ISDIR(folder.st_mode) &&
        folder.st_uid == user)
        return std::string(runtime) + "/quorvex";
    return "/tmp/quorvex-" + std::to_string(user);
}

/// The folder made 0700 when missing; what is wrong with it, or nothing.
std::string prepareFolder(const std::string& folder) {
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return std::string("cannot be made: ") + strerror(errno);
    struct stat seen {};
    if (lstat(folder.c_str(), &seen) != 0) return strerror(errno);
    if (!S_ISDIR(seen.st_mode)) return "is not a folder";
    if (seen.st_uid != geteuid()) return "belongs to another user (uid " + std::to_string(seen.st_uid) + ")";
    if ((seen.st_mode & 022) != 0) return "is writable by other users";
    return {};
}

// The same network is the same machine to the printers: each network namespace (a lab's PC,
// a container) has a lock of its own; the host's programs all share one.
std::string lockFile(const std::string& folder, std::string_view name) {
    std::string path = folder + "/" + std::string(name);
    struct stat net {};
    if (stat("/proc/self/ns/net", &net) == 0) path += "-net" + std::to_string(net.st_ino);
    return path + ".lock";
}

/// The process that holds a flock on the file `inode`, as /proc/locks tells; 0 when it does not.
int lockHolder(ino_t inode) {
    std::ifstream locks("/proc/locks");
    const std::string suffix = ":" + std::to_string(inode);
    for (std::string line; std::getline(locks, line);) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, pid, device;
        if (!(fields >> number >> kind >> mode >> access >> pid >> device)) continue;
        if (kind != "FLOCK" || device.size() < suffix.size() ||
            device.compare(device.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        return std::atoi(pid.c_str());
    }
    return 0;
}

/// The lock file opened (made 0600 when missing); -1 with the report's refusal or error set.
int openLockFile(const std::string& path, MachineLockReport& report) {
    constexpr int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_CREAT;
    const int fd = open(path.c_str(), flags, 0600);
    if (fd < 0) {
        if (errno == ELOOP) report.refusal = "is a symbolic link, not a regular file";
        if (errno == EISDIR) report.refusal = "is not a regular file";
        report.error = systemErrorCode(errno);
        return -1;
    }
    struct stat file {};
    if (fstat(fd, &file) != 0 || !S_ISREG(file.st_mode))
        report.refusal = "is not a regular file";
    else if (file.st_uid != geteuid())
        report.refusal = "belongs to another user (uid " + std::to_string(file.st_uid) + ")";
    if (report.refusal.empty()) return fd;
    report.error = systemErrorCode(EPERM);
    close(fd);
    return -1;
}

}  // namespace

std::shared_ptr<void> lockMachineWide(std::string_view name, std::chrono::milliseconds wait,
                                      MachineLockReport& report) {
    report = {};
    const std::string folder = lockFolder();
    if (const std::string wrong = prepareFolder(folder); !wrong.empty()) {
        report.place = folder;
        report.refusal = wrong;
        report.error = systemErrorCode(EPERM);
        return nullptr;
    }
    report.place = lockFile(folder, name);
    const int fd = openLockFile(report.place, report);
    if (fd < 0) return nullptr;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
            report.busy = errno == EWOULDBLOCK;
            if (!report.busy) report.error = systemErrorCode(errno);
            struct stat file {};
            if (report.busy && fstat(fd, &file) == 0) report.holder = lockHolder(file.st_ino);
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
