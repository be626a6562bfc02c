// The address rules of the manual input: a refusal names the field it is about.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "ScriptedSending.h"
#include "core/AddressCheck.h"

namespace core = qvx::core;
using scripted::contains;

namespace {

struct AddressInputCase {
    const char* name;
    const char* address;
    const char* gateway;
    const char* mask;
    core::InputField field;
    const char* refusal;  ///< a part of the message; nullptr: may be sent
};

class ManualRules : public ::testing::TestWithParam<AddressInputCase> {};

}  // namespace

TEST_P(ManualRules, NameTheField) {
    const AddressInputCase& c = GetParam();
    scripted::Services services;
    const std::vector<quorvex::Ipv4Address> own = services.ownAddresses();
    const auto refusal = core::checkAddressText(c.address, std::string_view(c.mask),
                                                std::string_view(c.gateway), services.local, own);
    if (!c.refusal) {
        EXPECT_FALSE(refusal) << refusal->text;
        return;
    }
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->field, c.field);
    EXPECT_PRED2(contains, refusal->text, c.refusal);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ManualRules,
    ::testing::Values(AddressInputCase{"otherSegment", "198.51.100.20", "198.51.100.1", "255.255.255.0",
                                       core::InputField::Address, nullptr},
                      AddressInputCase{"maskNotContiguous", "198.51.100.20", "198.51.100.1", "255.0.255.0",
                                       core::InputField::Mask, "子网掩码 255.0.255.0 无效"},
                      AddressInputCase{"gatewayOutside", "198.51.100.20", "203.0.113.1", "255.255.255.0",
                                       core::InputField::Gateway, "不在网段 198.51.100.0/24 内"},
                      AddressInputCase{"broadcast", "198.51.100.255", "198.51.100.1", "255.255.255.0",
                                       core::InputField::Address, "广播地址"},
                      AddressInputCase{"notAnAddress", "198.51.100", "198.51.100.1", "255.255.255.0",
                                       core::InputField::Address, "IP地址 198.51.100 无效"}),
    [](const auto& row) { return std::string(row.param.name); });
