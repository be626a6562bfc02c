#include "res/AddressMap_res.h"

#include "res/resource.h"

namespace qvx::res {

const char* const kAddressMapCaption = "地址分布图";
const char* const kAddressMapHint = "单击绿色的空闲地址，把它填入IP地址框。";
const char* const kAddressMapNoCell = "把鼠标移到一个地址上，查看它的状态。";
const char* const kAddressMapClose = "关闭";
const char* const kAddressMapNone = "本机网卡没有可显示的子网（/31、/32 或无网卡）。";

// Free is the one to look for: green; what holds an address warm, what never can be given grey.
const unsigned kMapStateColour[kMapStateColours] = {
    0x5F6368,  // network/broadcast
    0xD93025,  // this PC
    0x00897B,  // gateway
    0x1A73E8,  // printer
    0x9334E6,  // reserved
    0xDADCE0,  // outside the range
    0x34A853,  // free
    0xF9AB00,  // host
    0xFFFFFF,  // not scanned
};
const unsigned kMapGridLine = 0xBDC1C6;

namespace {

const ControlTemplate kAddressMapControls[] = {
    // id                    kind                    x  y  cx   cy  text  style
    {IDC_STATIC_MAP_SUMMARY, ControlKind::Text, 7, 7, 286, 10, "", 0},
    {IDC_STATIC_MAP_CELL, ControlKind::Text, 7, 160, 286, 10, "", 0},
    {IDC_STATIC_MAP_HINT, ControlKind::Text, 7, 178, 220, 10, kAddressMapHint, 0},
    {IDCANCEL, ControlKind::DefPushButton, 243, 176, 50, 14, kAddressMapClose, TabStop},
};

}  // namespace

const DialogTemplate kAddressMapDialog{
    IDD_ADDRESS_MAP,    300, 196, Popup | Caption | SysMenu | ModalFrame, "地址分布图", "MS Shell Dlg", 9, 0,
    kAddressMapControls};

}  // namespace qvx::res
