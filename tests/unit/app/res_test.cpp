// The program's data: the templates' IDs and texts, the string table, the icon.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <vector>

#include "res/CModifyDlg_res.h"
#include "res/COtherSetIp_res.h"
#include "res/CQuorvexDlg_res.h"
#include "res/Icon_res.h"
#include "res/SetIp_res.h"
#include "res/WaitPopup_res.h"
#include "res/resource.h"

namespace res = qvx::res;

TEST(Templates, ControlIdsAreUniqueInEachDialog) {
    for (const qvx::DialogTemplate* dialog :
         {&res::kMainDialog, &res::kAboutDialog, &res::kLocalPage, &res::kOtherPage,
          &res::kManualParamsDialog, &res::kWaitPopup, &res::kJournalDialog}) {
        std::set<int> ids;
        for (const qvx::ControlTemplate& c : dialog->controls) {
            if (c.id == IDC_STATIC) continue;
            EXPECT_TRUE(ids.insert(c.id).second) << "dialog " << dialog->id << " control " << c.id;
        }
    }
}

TEST(Templates, StringsAreFoundByIdAndAMissingOneIsNull) {
    EXPECT_STREQ(qvx::findString(res::kStrings, IDS_ABOUT_ITEM), "关于 Quorvex(&A)...");
    EXPECT_EQ(qvx::findString(res::kStrings, 9999), nullptr);
}

TEST(Icon, TheCommittedIcoFileIsTheDrawnPicture) {
    std::ifstream in(QUORVEX_ICON_FILE, std::ios::binary);
    ASSERT_TRUE(in) << QUORVEX_ICON_FILE;
    const std::vector<std::uint8_t> committed{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(committed, res::mainIconFile()) << "regenerate it: quorvex_write_icon app/res/icon/quorvex.ico";
}
