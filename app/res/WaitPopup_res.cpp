#include "res/WaitPopup_res.h"

#include "res/resource.h"

namespace qvx::res {

namespace {

constexpr ControlTemplate kWaitPopupControls[] = {
    {IDC_STATIC_ELAPSED, ControlKind::Text, 43, 34, 25, 15, "1/s", 0},
    // the scan's probes ended so far ("已完成 120/254"); empty until the first report
    {IDC_STATIC_PROGRESS, ControlKind::Text, 14, 52, 80, 12, "", 0},
};

}  // namespace

// A caption bar without text, no system menu and no buttons; opened where its owner puts it.
const DialogTemplate kWaitPopup{
    IDD_WAIT_POPUP, 103, 81, Popup | Caption | Transparent, "", "MS Shell Dlg", 10, 0, kWaitPopupControls};

}  // namespace qvx::res
