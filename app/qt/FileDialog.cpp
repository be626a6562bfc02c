#include "FileDialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QSettings>
#include <QStandardPaths>

namespace qvx {

namespace {

// The columns of the dialog's file model: name, size, type, date modified.
constexpr int kTypeColumn = 2;
constexpr int kDateColumn = 3;

// The type and date columns in Chinese: Qt's Chinese translation has no text for the icon
// provider's "Folder", and the dates follow the system locale ("17 Dec" under C).
class ChineseFileColumns : public QIdentityProxyModel {
  public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files || !index.isValid())
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        if (index.column() == kTypeColumn) {
            const QFileInfo info = files->fileInfo(source);
            if (info.isDir()) return QStringLiteral("文件夹");
            const QString suffix = info.suffix().toUpper();
            return suffix.isEmpty() ? QStringLiteral("文件") : QStringLiteral("%1 文件").arg(suffix);
        }
        if (index.column() == kDateColumn)
            return QLocale(QLocale::Chinese, QLocale::China)
                .toString(files->lastModified(source), QStringLiteral("yyyy/M/d HH:mm"));
        return QIdentityProxyModel::data(index, role);
    }
};

}  // namespace

QString exportStartFolder() {
    const QString remembered = QSettings().value(QString::fromLatin1(kExportFolderKey)).toString();
    if (!remembered.isEmpty() && QFileInfo(remembered).isDir()) return remembered;
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString chooseExportFile(QWidget* owner, const QString& fileName) {
    QFileDialog dialog(owner, QStringLiteral("导出列表"), exportStartFolder(),
                       QStringLiteral("CSV 文件 (*.csv)"));
    // Qt's own dialog, whatever the desktop: its texts are the ones the translations name
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setProxyModel(new ChineseFileColumns(&dialog));
    dialog.selectFile(QDir(exportStartFolder()).filePath(fileName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    const QString path = dialog.selectedFiles().front();
    QSettings().setValue(QString::fromLatin1(kExportFolderKey), QFileInfo(path).absolutePath());
    return path;
}

}  // namespace qvx
