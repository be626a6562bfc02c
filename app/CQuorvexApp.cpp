#include "CQuorvexApp.h"

#include "CQuorvexDlg.h"
#include "DialogTemplate.h"

CQuorvexApp::CQuorvexApp(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Quorvex"));
    setApplicationVersion(QStringLiteral(QUORVEX_VERSION_TEXT));
    setStyle(QStringLiteral("Windows"));
    // message boxes and menus take the dialogs' font, so their Chinese texts have glyphs
    setFont(qvx::dialogFont("MS Shell Dlg", 9));
}

bool CQuorvexApp::InitInstance() {
    // The registry key name of the framework; nothing is stored under it.
    setOrganizationName(QStringLiteral("应用程序向导生成的本地应用程序"));
    CQuorvexDlg dlg;
    dlg.DoModal();
    return false;
}
