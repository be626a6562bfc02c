// What lab_state.h reads of printers plugged in and out while the test runs: the rows `lab.sh add`
// writes are parsed like those of `up`, and reload() sees them come and go.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "lab_state.h"

namespace lab = quorvex::lab;

namespace {

int labScript(const std::string& arguments) {
    return std::system((std::string(QUORVEX_LAB_SCRIPT) + " " + arguments + " >/dev/null").c_str());
}

struct Added {
    std::string arguments;  ///< of `lab.sh add`
    lab::Printer expected;  ///< ns and log relative to the lab's prefix and folder
};

TEST(PlugState, AddedPrintersAreReadAndGoAgain) {
    const std::string prefix = lab::current().value("LAB_PREFIX");
    const std::string folder = lab::current().folder;
    const std::size_t before = lab::current().printers.size();
    ASSERT_NE(lab::current().printer("p1"), nullptr);

    const std::vector<Added> cases = {
        {"n1",
         {"n1", "an1", "02-51-56-04-00-01", "QVA0000001", "198.51.100.150", 24, "added", "normal", "n1"}},
        {"late2 --address 198.18.3.7/22 --mac 02:aa:00:00:00:0f --serial 'S P 2' --fault late:300",
         {"late2", "alate2", "02-AA-00-00-00-0F", "S P 2", "198.18.3.7", 22, "added", "late:300", "late2"}},
    };
    for (const Added& added : cases) {
        ASSERT_EQ(labScript("add " + added.arguments), 0) << added.arguments;
        const lab::Printer* p = lab::reload().printer(added.expected.name);
        ASSERT_NE(p, nullptr) << added.arguments;
        EXPECT_EQ(p->ns, prefix + added.expected.ns);
        EXPECT_EQ(p->mac, added.expected.mac);
        EXPECT_EQ(p->serial, added.expected.serial);
        EXPECT_EQ(p->address, added.expected.address);
        EXPECT_EQ(p->prefix, added.expected.prefix);
        EXPECT_EQ(p->segment, added.expected.segment);
        EXPECT_EQ(p->fault, added.expected.fault);
        EXPECT_EQ(p->log, folder + "/log/" + added.expected.log + ".log");
        const std::vector<std::string> held = lab::addressesOf(p->ns);
        EXPECT_NE(std::find(held.begin(), held.end(), p->address + "/" + std::to_string(p->prefix)),
                  held.end())
            << p->ns << " holds no " << p->address;
    }
    EXPECT_EQ(lab::current().printers.size(), before + cases.size());

    ASSERT_EQ(labScript("remove n1"), 0);
    EXPECT_EQ(lab::reload().printer("n1"), nullptr);
    EXPECT_NE(lab::current().printer("late2"), nullptr);
    EXPECT_NE(lab::current().printer("p1"), nullptr);
    EXPECT_EQ(lab::current().printers.size(), before + cases.size() - 1);
}

}  // namespace
