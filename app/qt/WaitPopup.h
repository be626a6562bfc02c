// The wait popup of the long-running commands: a caption bar without text, no buttons, the
// seconds counted in IDC_STATIC_ELAPSED and the scan's progress in IDC_STATIC_PROGRESS. Only its
// owner ends it: Esc, Enter and the window manager's close do nothing, so no second command can
// start while a worker runs.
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
    QLabel* m_progressText = nullptr;
    /// Height of the caption bar the popup draws above its client area.
    int captionHeight() const { return m_caption; }

  public slots:
    void reject() override;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    bool m_ending = false;
    int m_caption = 0;
    int m_border = 0;
};
