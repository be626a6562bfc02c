// The diagnostic trace. Silent unless the developer sets QUORVEX_TRACE: "-" or "stderr" writes
// to standard error, any other value names a regular file the lines are appended to (a FIFO, a
// device or a directory is refused: opening one could block or write where nobody meant). The
// file is opened when an operation starts, before it sends anything. Where the platform has a
// debugger output channel, every line goes there too while the trace is on.
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/interfaces.h"
#include "platform/native.h"

namespace quorvex::platform {
namespace {

struct TraceChannel {
    bool on = false;
    std::FILE* file = nullptr;
};

const TraceChannel& traceChannel() {
    static const TraceChannel channel = [] {
        TraceChannel opened;
        const char* target = std::getenv("QUORVEX_TRACE");
        if (!target || !*target) return opened;
        opened.on = true;
        const std::string name = target;
        opened.file = (name == "-" || name == "stderr") ? stderr : openRegularFileToAppend(target);
        return opened;
    }();
    return channel;
}

}  // namespace

void openTrace() {
    traceChannel();
}

void debugTrace(std::string_view line) {
    static std::mutex mutex;
    const TraceChannel& channel = traceChannel();
    if (!channel.on) return;
    const std::lock_guard<std::mutex> lock(mutex);
    toDebugger(line);
    if (!channel.file) return;
    std::fwrite(line.data(), 1, line.size(), channel.file);
    std::fflush(channel.file);
}

}  // namespace quorvex::platform
