// Batch files that no one should write, read by the command line's reader: peak memory and time
// of each, in a process of its own (the peak of a process never falls).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <istream>
#include <random>
#include <streambuf>
#include <string>

#include "targets.h"

namespace {

/// `size` bytes made by `next`, produced as they are read: the input never sits in memory.
template <typename Next>
class Generated : public std::streambuf {
  public:
    Generated(std::size_t size, Next next) : m_left(size), m_next(next) {}

  protected:
    int_type underflow() override {
        if (m_left == 0) return traits_type::eof();
        const std::size_t n = std::min(m_left, sizeof m_chunk);
        for (std::size_t i = 0; i < n; ++i)
            m_chunk[i] = m_next();
        m_left -= n;
        setg(m_chunk, m_chunk, m_chunk + n);
        return traits_type::to_int_type(m_chunk[0]);
    }

  private:
    std::size_t m_left;
    Next m_next;
    char m_chunk[1 << 16];
};

template <typename Next>
void measure(const char* name, std::size_t size, Next next) {
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        Generated<Next> source(size, next);
        std::istream in(&source);
        const auto start = std::chrono::steady_clock::now();
        const quorvex::cli::BatchFile file = quorvex::cli::readBatchFile(in);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("%-34s %10.1f MB %8.1f MB %8.2f s %6zu %8zu\n", name, static_cast<double>(size) / 1e6,
                    static_cast<double>(usage.ru_maxrss) / 1024.0, seconds, file.errors.size(),
                    file.moreErrors);
        std::fflush(stdout);
        _exit(0);
    }
    waitpid(child, nullptr, 0);
}

}  // namespace

int main() {
    constexpr std::size_t kGigabyte = std::size_t{1} << 30;
    std::printf("%-34s %13s %11s %10s %6s %8s\n", "input", "size", "peak RSS", "time", "listed", "more");
    std::mt19937 random(42);
    measure("random bytes", kGigabyte, [&] { return static_cast<char>(random()); });
    measure("one line without end (commas)", kGigabyte, [] { return ','; });
    std::size_t at = 0;
    measure("a 10 MB line, then a good row", 10 * 1024 * 1024 + 32, [&] {
        static const std::string tail = "\n02-51-56-00-00-01,203.0.113.50\n";
        const std::size_t i = at++;
        return i < 10 * 1024 * 1024 ? 'x' : tail[(i - 10 * 1024 * 1024) % tail.size()];
    });
    std::size_t row = 0;
    measure("bad rows (\"x,1.2.3.4\")", kGigabyte, [&] { return "x,1.2.3.4\n"[row++ % 10]; });
    return 0;
}
