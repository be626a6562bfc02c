// The lab as the scan tests see it: its state, the live and silent addresses lab.env lists for
// the PC's scan, and the PC's address.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <set>

#include "lab_state.h"

namespace quorvex::testing {

class LabScanFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        state = lab::loadState();
        ASSERT_TRUE(state) << "not inside a lab";
        live = lab::listAddresses(state->value("LAB_LIVE"));
        silent = lab::listAddresses(state->value("LAB_SILENT"));
        pc = *Ipv4Address::parse(state->value("LAB_PC_ADDRESS"));
        ASSERT_TRUE(live.count(pc)) << "the PC is live";
    }

    std::optional<lab::State> state;
    std::set<Ipv4Address> live, silent;
    Ipv4Address pc;
};

}  // namespace quorvex::testing
