#include "CQuorvexApp.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "CQuorvexDlg.h"
#include "DialogTemplate.h"

CQuorvexApp::CQuorvexApp(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Quorvex"));
    setApplicationVersion(QStringLiteral(QUORVEX_VERSION_TEXT));
    setStyle(QStringLiteral("Windows"));
    // message boxes and menus take the dialogs' font, so their Chinese texts have glyphs
    setFont(qvx::dialogFont("MS Shell Dlg", 9));
    qvx::installChineseTranslation(*this);
}

namespace qvx {

bool installChineseTranslation(QCoreApplication& app) {
    auto* translator = new QTranslator(&app);
    if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                          QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

}  // namespace qvx

bool CQuorvexApp::InitInstance() {
    // The registry key name of the framework; nothing is stored under it.
    setOrganizationName(QStringLiteral("应用程序向导生成的本地应用程序"));
    CQuorvexDlg dlg;
    dlg.DoModal();
    return false;
}
