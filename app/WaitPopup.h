// The wait popup of the long-running commands: a caption bar without text, no buttons, and the
// seconds counted in IDC_STATIC_ELAPSED. Only its owner ends it: Esc, Enter and the window
// manager's close do nothing, so no second command can start while a worker runs.
#pragma once

#include <QDialog>

class QLabel;

class WaitPopup : public QDialog {
    Q_OBJECT

  public:
    explicit WaitPopup(QWidget* parent = nullptr);

    int DoModal() { return exec(); }
    /// Ends the modal run with `result`; the one way the popup closes.
    void EndDialog(int result);

    QLabel* m_elapsedText = nullptr;

  public slots:
    void reject() override;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    bool m_ending = false;
};
