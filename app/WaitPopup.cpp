#include "WaitPopup.h"

#include <qdrawutil.h>
#include <QCloseEvent>
#include <QLabel>
#include <QPainter>
#include <QStyle>

#include "DialogTemplate.h"
#include "res/WaitPopup_res.h"
#include "res/resource.h"

WaitPopup::WaitPopup(QWidget* parent) : QDialog(parent) {
    qvx::buildDialog(*this, qvx::res::kWaitPopup);
    m_elapsedText = qvx::bindItem<QLabel>(this, IDC_STATIC_ELAPSED);
    m_progressText = qvx::bindItem<QLabel>(this, IDC_STATIC_PROGRESS);

    // A window manager titles a window with an empty caption after the program (Qt hands it the
    // application name) and gives it the buttons of every function when none are named. So the
    // popup takes no frame from it and draws its own: a raised border and a caption bar with no
    // text and no buttons, above the template's client area.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    m_border = 2;
    m_caption = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    const QPoint offset(m_border, m_border + m_caption);
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->move(child->pos() + offset);
    setFixedSize(size() + QSize(2 * m_border, 2 * m_border + m_caption));
}

void WaitPopup::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    QPainter painter(this);
    qDrawWinPanel(&painter, rect(), palette(), false);
    const QRect bar(m_border, m_border, width() - 2 * m_border, m_caption);
    painter.fillRect(bar, palette().color(QPalette::Active, QPalette::Highlight));
}

void WaitPopup::EndDialog(int result) {
    m_ending = true;
    done(result);
}

void WaitPopup::reject() {
    if (m_ending) QDialog::reject();
}

void WaitPopup::closeEvent(QCloseEvent* event) {
    if (m_ending) {
        QDialog::closeEvent(event);
    } else {
        event->ignore();
    }
}
