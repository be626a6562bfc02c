// The save dialog of the exports (导出列表…, the 操作记录's 导出列表): Qt's own dialog, in Chinese
// throughout, opening in the folder the user last saved an export in.
#pragma once

#include <QString>

class QWidget;

namespace qvx {

/// Where the folder of the last export is remembered (QSettings).
inline constexpr const char* kExportFolderKey = "export/folder";

/// The folder the save dialog opens in: the one last saved in while it still exists, else the
/// user's documents folder.
QString exportStartFolder();

/// Asks where to save an export, suggesting `fileName` in exportStartFolder(); the chosen path
/// (its folder remembered for the next export), empty when the user cancelled. Qt's translations
/// name the dialog's own texts; the type and date columns, which they leave in English, read
/// "文件夹" / "CSV 文件" and the date in Chinese.
QString chooseExportFile(QWidget* owner, const QString& fileName);

}  // namespace qvx
