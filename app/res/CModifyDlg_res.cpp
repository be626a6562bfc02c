#include "res/CModifyDlg_res.h"

#include "res/resource.h"

namespace qvx::res {

namespace {

// Rows stand in tab order: OK, Cancel, address, gateway, mask; the MAC box is disabled.
constexpr ControlTemplate kManualParamsControls[] = {
    // id            kind                      x    y    cx   cy  text         style
    {IDOK, ControlKind::DefPushButton, 156, 125, 50, 14, "确定", TabStop},
    {IDCANCEL, ControlKind::PushButton, 219, 125, 50, 14, "取消", TabStop},
    {IDC_STATIC, ControlKind::Text, 57, 41, 26, 8, "IP地址:", 0},
    {IDC_STATIC, ControlKind::Text, 64, 63, 20, 8, "网关:", 0},
    {IDC_STATIC, ControlKind::Text, 48, 86, 36, 8, "子网掩码:", 0},
    {IDC_IP_ADDRESS, ControlKind::IpAddress, 87, 39, 100, 15, "", TabStop},
    {IDC_IP_GATEWAY, ControlKind::IpAddress, 87, 61, 100, 15, "", TabStop},
    {IDC_IP_MASK, ControlKind::IpAddress, 87, 83, 100, 15, "", TabStop},
    {IDC_EDIT_MAC, ControlKind::Edit, 87, 17, 100, 14, "", AutoScroll | Disabled},
    {IDC_STATIC, ControlKind::Text, 49, 20, 34, 8, "MAC地址:", 0},
};

}  // namespace

const DialogTemplate kManualParamsDialog{IDD_MANUAL_PARAMS,
                                         276,
                                         146,
                                         Popup | Caption | SysMenu | ModalFrame,
                                         "其它网段手动输入网络参数",
                                         "MS Shell Dlg",
                                         8,
                                         0,
                                         kManualParamsControls};

}  // namespace qvx::res
