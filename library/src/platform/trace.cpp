// The diagnostic trace. Silent unless the developer sets QUORVEX_TRACE: "-" or "stderr" writes
// to standard error, any other value names a file the lines are appended to.
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/interfaces.h"

namespace quorvex::platform {

void debugTrace(std::string_view line) {
    static std::mutex mutex;
    static std::FILE* const channel = [] {
        const char* target = std::getenv("QUORVEX_TRACE");
        if (!target || !*target) return static_cast<std::FILE*>(nullptr);
        const std::string name = target;
        if (name == "-" || name == "stderr") return stderr;
        return std::fopen(target, "a");
    }();
    if (!channel) return;
    const std::lock_guard<std::mutex> lock(mutex);
    std::fwrite(line.data(), 1, line.size(), channel);
    std::fflush(channel);
}

}  // namespace quorvex::platform
