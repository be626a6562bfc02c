// The application object: the classic look, the dialog font, and one modal main dialog whose end
// is the end of the program.
#pragma once

#include <QApplication>

class CQuorvexApp : public QApplication {
    Q_OBJECT

  public:
    CQuorvexApp(int& argc, char** argv);

    /// Runs the main dialog modally; returns false, so the program ends when it closes.
    bool InitInstance();
};

namespace qvx {
/// Loads Qt's own Chinese (PRC) translation, so the buttons the toolkit names itself (message
/// boxes, the file dialog) read "确定", "取消"…; false when it is not installed.
bool installChineseTranslation(QCoreApplication& app);
}  // namespace qvx
