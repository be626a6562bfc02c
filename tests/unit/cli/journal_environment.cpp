// Every command of these tests journals into a file of the test run's own, never the user's.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace {

class JournalEnvironment final : public ::testing::Environment {
  public:
    void SetUp() override {
        m_folder = std::filesystem::temp_directory_path() / ("qvx-cli-journal-" + std::to_string(getpid()));
        std::filesystem::create_directories(m_folder);
        setenv("QUORVEX_JOURNAL", (m_folder / "journal.csv").c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

  private:
    std::filesystem::path m_folder;
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new JournalEnvironment);

}  // namespace
