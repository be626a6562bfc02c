// Every move these tests make journals into a file of the test run's own, never the user's.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

class JournalEnvironment final : public ::testing::Environment {
  public:
    void SetUp() override {
        m_folder = std::filesystem::temp_directory_path() / ("qvx-cli-journal-" + std::to_string(getpid()));
        std::filesystem::create_directories(m_folder);
        const std::string file = (m_folder / "journal.csv").string();
#ifdef _WIN32
        _putenv_s("QUORVEX_JOURNAL", file.c_str());
#else
        setenv("QUORVEX_JOURNAL", file.c_str(), 1);
#endif
    }
    void TearDown() override {
        std::filesystem::remove_all(m_folder);
    }

  private:
    std::filesystem::path m_folder;
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new JournalEnvironment);

}  // namespace
