// The trace's file: a regular file is appended to; a FIFO (whose open would block until a reader
// comes), a device or a directory is refused at once.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/native.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace quorvex::platform {
namespace {

namespace fs = std::filesystem;

class TraceFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_folder = fs::temp_directory_path() /
                   ("quorvex-trace-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                    "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
    }
    void TearDown() override { fs::remove_all(m_folder); }
    fs::path m_folder;
};

TEST_F(TraceFileTest, RegularFileIsCreatedAndAppendedTo) {
    const std::string path = (m_folder / "trace.log").string();
    for (const char* line : {"one\n", "two\n"}) {
        std::FILE* file = openRegularFileToAppend(path.c_str());
        ASSERT_NE(file, nullptr);
        std::fputs(line, file);
        std::fclose(file);
    }
    EXPECT_EQ(fs::file_size(path), 8u);
}

TEST_F(TraceFileTest, DirectoryIsRefused) {
    EXPECT_EQ(openRegularFileToAppend(m_folder.string().c_str()), nullptr);
}

#ifndef _WIN32
TEST_F(TraceFileTest, FifoAndDeviceAreRefusedWithoutBlocking) {
    const std::string fifo = (m_folder / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(openRegularFileToAppend(fifo.c_str()), nullptr);  // no reader: would block for good
    EXPECT_EQ(openRegularFileToAppend("/dev/null"), nullptr);
}
#endif

}  // namespace
}  // namespace quorvex::platform
