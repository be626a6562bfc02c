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
