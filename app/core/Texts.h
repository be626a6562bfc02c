// What the pages tell the user. Program texts are in the program's own 8-bit form (the source's
// UTF-8 in the Qt build, GBK in the Windows build); device texts are the printers' bytes. A
// message that mixes both keeps them apart, so each front-end decodes every part the right way.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "quorvex/exported_choice.h"

namespace qvx::core {

struct TextPart {
    std::string text;
    bool fromDevice = false;
};
using UserText = std::vector<TextPart>;

UserText programText(std::string_view text);
/// A printer's text as a part of a message, made harmless as every shown network text is
/// (quorvex::shownDeviceText).
TextPart deviceText(std::string_view bytes);
/// True when no part has any text.
bool isEmpty(const UserText& text);
/// `more` added at the end of `text`.
void append(UserText& text, const UserText& more);

/// Texts the pages show.
inline constexpr const char* kSaveNeedsRow = "请先在打印机信息列表中双击要修改的打印机，再单击保存。";
inline constexpr const char* kSaveNeedsMac = "该打印机没有MAC地址，不能保存。";
inline constexpr const char* kManualNeedsMac = "该打印机没有MAC地址，无法设置。";
inline constexpr const char* kManualInputRefusal = "输入参数不合法";
inline constexpr const char* kListSeparator = "、";
inline constexpr const char* kWorkerStartFailed = "无法启动工作线程。";
inline constexpr const char* kSaveEmptyOctet = "IP地址不完整：第%d段为空。";
inline constexpr const char* kSaveDuplicate = "IP地址 %s 已保存给另一台打印机（%s）。";
/// Appended to a free-list row whose address is saved for a printer.
inline constexpr const char* kSavedMark = "（已保存）";

/// Sending: the probe, the question where it could not check, the outcome report.
inline constexpr const char* kArpUnavailable = "本机无法发送ARP查询，不能检查地址是否已被占用";
inline constexpr const char* kArpOffLink = "这些地址不在本机网络中，无法用ARP检查是否已被占用";
inline constexpr const char* kUncheckedHeading = "未检查的地址：";
inline constexpr const char* kSendUncheckedQuestion =
    "仍要发送吗？确定：不检查直接发送；取消：不发送这些地址。";
inline constexpr const char* kUncheckedNotSent = "无法检查是否已被占用，已取消发送";
inline constexpr const char* kSentUnchecked = "未检查是否已被占用";
inline constexpr const char* kRepliesHeading = "打印机回复：";
inline constexpr const char* kNothingToSend = "没有要设置的打印机。";
inline constexpr const char* kNoFreeAddress = "没有可用空闲IP地址";
inline constexpr const char* kNoMacText = "没有MAC地址";
inline constexpr const char* kOneKeyPlanHeading = "一键配网将设置以下打印机：";
inline constexpr const char* kOneKeyLeftOutHeading = "以下打印机不设置：";
inline constexpr const char* kOneKeyNothing = "没有可设置的打印机，未发送。";
inline constexpr const char* kOneKeyQuestion = "确定发送吗？";
/// Another program assigns on this PC (quorvex::kAssignmentLockBusy), or its lock cannot be had.
inline constexpr const char* kAssignmentBusy = "本机上正在进行另一个地址分配，未发送。";
inline constexpr const char* kAssignmentLockFailed = "无法获取本机的地址分配锁，未发送。";

/// The journal of changes (操作记录).
inline constexpr const char* kJournalUnwritable = "无法写入操作记录：";
inline constexpr const char* kNothingSent = "未发送。";
inline constexpr const char* kJournalWriteFailed = "打印机已设置，但操作记录写入失败：";
/// The "sent" rows of a batch could not be written: none of it is sent.
inline constexpr const char* kJournalNothingSent = "无法写入操作记录，未发送任何设置：";
inline constexpr const char* kJournalNotRecorded = "无法写入操作记录。";

/// The record's reservations: an address kept for a printer that is off is not free.
inline constexpr const char* kReleaseHint = "可在操作记录中释放保留。";
inline constexpr const char* kReservationsUnreadable = "无法读取操作记录，不能检查地址是否已保留。";
/// After "已略去 3 个": why the free list leaves them out.
inline constexpr const char* kFreeReservedWhy = "保留给离线打印机的地址";
inline constexpr const char* kFreeReservationsUnread = "无法读取操作记录，未略去保留的地址";
inline constexpr const char* kSightingsUnwritten = "搜索到的打印机位置未能写入操作记录：";
/// 操作记录's 释放保留.
inline constexpr const char* kReleaseNeedsRow = "请先在列表中选择一行。";
inline constexpr const char* kReleaseNothing = "该行的地址和打印机都没有保留。";
inline constexpr const char* kReleaseQuestion = "释放后该地址可分配给其他打印机。确定释放吗？";
inline constexpr const char* kReleaseUnwritten = "无法写入操作记录，保留未释放：";

/// Column headings of the printer lists and the free list.
inline constexpr const char* kSerialHeading = "序列号";
inline constexpr const char* kMacHeading = "MAC地址";
inline constexpr const char* kAddressHeading = "IP地址";
inline constexpr const char* kFreeHeading = "可用空闲IP地址";
/// The exported printer list's column of the addresses saved but not sent.
inline constexpr const char* kPlannedHeading = "待设置IP地址";

/// The commands whose failure a message names.
inline constexpr const char* kSearchPrintersCommand = "搜索打印机信息";
inline constexpr const char* kSearchFreeCommand = "搜索可用空闲IP";
inline constexpr const char* kBatchSetCommand = "批量设置打印机";
inline constexpr const char* kOneKeyFreeCommand = "一键配网（搜索可用空闲IP）";
inline constexpr const char* kOneKeyPrintersCommand = "一键配网（搜索打印机信息）";
inline constexpr const char* kOneKeyBatchCommand = "一键配网（批量设置打印机）";
inline constexpr const char* kManualSetCommand = "设置打印机IP";

/// The step a library result names ("无法绑定本地端口…").
std::string describeResult(int result);
/// "<command>失败：<step>。" for a negative result of the call behind `command`.
std::string failureMessage(std::string_view command, int result);

/// A free-address scan that could ask no ARP question fails with the same result as one whose
/// network service did not start; it names the step the user can act on instead.
inline constexpr const char* kScanLacksArp = "无法进行ARP查询，无法搜索空闲IP。";
/// The message of a failed free-address scan behind `command`: kScanLacksArp when `lackedArp`
/// (the library's lastExportedScanLackedArp), what broke the scan off when `broken` says (by
/// default the calling thread's last scan: the front-ends ask on the scan's own worker thread),
/// else the failureMessage of `result`.
std::string scanFailureMessage(std::string_view command, int result, bool lackedArp,
                               quorvex::ScanBreak broken = quorvex::lastExportedScanBreak());

}  // namespace qvx::core
