// A free-address scan whose link goes away (the adapter down, its address lost) or that meets a
// limit on threads fails and lists nothing, through the CLI and the exported class.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "hostile_lab.h"

namespace {

using namespace quorvex::hostile_lab;

// --- lab: --local 2 --foreign 0 --arp-only 0, three hosts that answer ARP 800 ms late ------------

/// The PC's adapter as the lab set it up; restores it when it goes.
class PcAdapter {
  public:
    PcAdapter() : m_address(lab::current().value("LAB_PC_ADDRESS")) {}
    ~PcAdapter() { restore(); }
    PcAdapter(const PcAdapter&) = delete;
    PcAdapter& operator=(const PcAdapter&) = delete;

    void down() { std::system("ip link set eth0 down"); }
    void dropAddress() { std::system(("ip addr del " + m_address + "/24 dev eth0").c_str()); }
    /// Up, with its address and the default route (which going down removed).
    void restore() {
        std::system("ip link set eth0 up");
        std::system(("ip addr replace " + m_address + "/24 dev eth0").c_str());
        std::system("ip route replace default via 203.0.113.1 dev eth0");
        // until the link is usable again: the gateway answers
        std::system("ping -c 1 -W 2 203.0.113.1 >/dev/null 2>&1");
    }

  private:
    const std::string m_address;
};

/// Frames the PC's adapter has sent so far.
long framesSent() {
    return std::atol(readFile("/sys/class/net/eth0/statistics/tx_packets").c_str());
}

/// The command line as user nobody with every capability dropped: the kernel's resolution.
std::vector<std::string> asNobody(std::vector<std::string> args) {
    // A journal of its own that is not there yet: the lab's, root's, it may not read.
    const std::string journal =
        (std::filesystem::temp_directory_path() / ("qvx-nobody-" + std::to_string(getpid())) / "journal.csv")
            .string();
    std::vector<std::string> argv{"/usr/bin/env",     "QUORVEX_JOURNAL=" + journal,
                                  "/usr/bin/setpriv", "--reuid=65534",
                                  "--regid=65534",    "--clear-groups",
                                  "--inh-caps=-all",  "--bounding-set=-all",
                                  "--no-new-privs",   QUORVEX_CLI};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

TEST(ScanBreaks, ALinkThatGoesAwayMidScanFailsTheScanAndListsNothing) {
    enum class Path { RawCli, KernelCli, ExportedClass };
    struct Case {
        const char* name;
        Path path;
        bool dropAddress;  ///< else the adapter goes down
        std::string said;  ///< part of the CLI's message
    };
    const Case cases[] = {
        {"raw, down", Path::RawCli, false,
         "free-address scan failed: the adapter eth0 went down during the scan"},
        {"kernel, down", Path::KernelCli, false, "the adapter eth0 went down during the scan"},
        {"raw, address lost", Path::RawCli, true,
         "the adapter eth0 lost the address 203.0.113.10 during the scan"},
        {"kernel, address lost", Path::KernelCli, true, "lost the address 203.0.113.10 during the scan"},
        {"the class, down", Path::ExportedClass, false, ""},
        {"the class, address lost", Path::ExportedClass, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PcAdapter adapter;
        // 0.35 s into the probes the link goes away for half a second: the late hosts' answers of
        // that time are lost. The probes have begun once frames leave the adapter (a program
        // that starts slowly, as under a sanitizer, must not see the flap before it).
        const long sentBefore = framesSent();
        std::thread flap([&] {
            for (int i = 0; i < 2000 && framesSent() < sentBefore + 30; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::this_thread::sleep_for(std::chrono::milliseconds(350));
            c.dropAddress ? adapter.dropAddress() : adapter.down();
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            adapter.restore();
        });
        if (c.path == Path::ExportedClass) {
            char slots[FREE_SLOTS][FREE_ADDRESS_SIZE] = {};
            int count = FREE_SLOTS;
            CQuorvexDLL dll;
            const int result = dll.fnGetOfflineAddr(slots, &count);
            flap.join();
            EXPECT_EQ(result, QUORVEX_ERR_HOST_ADDRESS);
            EXPECT_EQ(count, FREE_SLOTS);
            EXPECT_EQ(slots[0][0], 0);
            continue;
        }
        const Outcome scan = c.path == Path::RawCli ? cli({"free"}) : run(asNobody({"free"}));
        flap.join();
        EXPECT_EQ(scan.code, 5) << scan.err;
        EXPECT_EQ(scan.out, "") << "nothing is listed";
        EXPECT_NE(scan.err.find(c.said), std::string::npos) << scan.err;
    }
    // With the link left alone the late hosts are held, as ever.
    const Outcome calm = cli({"free"});
    EXPECT_EQ(calm.code, 0) << calm.err;
    for (const char* late : {"203.0.113.100\n", "203.0.113.101\n", "203.0.113.102\n"})
        EXPECT_EQ(calm.out.find(late), std::string::npos) << late;
}

TEST(ScanBreaks, ALimitOnThreadsFailsTheScanAndListsNothing) {
    // A process without privilege, so that the limit holds (root passes it) and the kernel's
    // resolution runs on worker threads.
    std::vector<std::string> limited = asNobody({"free"});
    limited.insert(limited.end() - 2, {"/usr/bin/prlimit", "--nproc=40"});
    // A sanitizer build's leak check needs a thread of its own at exit, which the limit denies.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    limited.insert(limited.begin(),
                   {"/usr/bin/env", std::string("ASAN_OPTIONS=") +
                                        (sanitizer ? std::string(sanitizer) + ":" : "") + "detect_leaks=0"});
    const Outcome scan = run(limited);
    EXPECT_EQ(scan.code, 5) << scan.err;
    EXPECT_EQ(scan.out, "") << "nothing is listed";
    EXPECT_NE(scan.err.find("probe threads could not be started (a limit on threads or processes?)"),
              std::string::npos)
        << scan.err;

    // The exported class, one thread per host number, under the same limit.
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        const rlimit threads{40, 40};
        if (setrlimit(RLIMIT_NPROC, &threads) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(127);
        char slots[FREE_SLOTS][FREE_ADDRESS_SIZE] = {};
        int count = FREE_SLOTS;
        CQuorvexDLL dll;
        const int said[2] = {dll.fnGetOfflineAddr(slots, &count), count};
        const bool written = write(pipeEnds[1], said, sizeof said) == static_cast<ssize_t>(sizeof said);
        _exit(written ? 0 : 126);
    }
    close(pipeEnds[1]);
    int said[2] = {1, -1};
    const ssize_t got = read(pipeEnds[0], said, sizeof said);
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof said)) << "child status " << status;
    EXPECT_EQ(said[0], QUORVEX_ERR_STARTUP) << "the failure, not a short list";
    EXPECT_EQ(said[1], FREE_SLOTS) << "the count stays as it was";
}

}  // namespace
