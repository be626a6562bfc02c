// Every test of the pages keeps a record of its own: what one test's sendings reserve in the
// journal (an address given to a printer) must not refuse the next test's.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "journal_setting.h"

namespace {

class JournalPerTest final : public ::testing::EmptyTestEventListener {
  public:
    void OnTestStart(const ::testing::TestInfo& test) override {
        // beside the process's journal (tests/unit/journal_environment.cpp), removed with it
        if (m_root.empty()) m_root = quorvex::journalPath().parent_path() / "per-test";
        std::string name = std::string(test.test_suite_name()) + "." + test.name();
        for (char& c : name)
            if (c == '/') c = '_';
        const std::filesystem::path folder = m_root / name;
        std::filesystem::create_directories(folder);
        setJournal((folder / "journal.csv").string());
    }

  private:
    std::filesystem::path m_root;
};

const bool kRegistered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new JournalPerTest);
    return true;
}();

}  // namespace
