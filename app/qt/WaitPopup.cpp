#include "WaitPopup.h"

#include <qdrawutil.h>
#include <QCloseEvent>
#include <QLabel>
#include <QPainter>
#include <QStyle>

#include "DialogTemplate.h"
#include "res/WaitPopup_res.h"
#include "res/resource.h"

#if QUORVEX_HAVE_XCB
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#endif

namespace {

// Qt names an X window whose title is empty after the program (_NET_WM_NAME), and a window
// manager shows that name wherever it lists or switches windows. The popup's caption has no
// text, so its X window gets an empty name.
void clearX11Name([[maybe_unused]] QWidget& window) {
#if QUORVEX_HAVE_XCB
    // only Qt's X platform: others (offscreen) may offer the interface without a connection
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !window.windowHandle()) return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return;
    const auto atom = [connection](const char* name) {
        const xcb_intern_atom_cookie_t cookie =
            xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
        const xcb_atom_t found = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return found;
    };
    const xcb_atom_t name = atom("_NET_WM_NAME");
    const xcb_atom_t utf8 = atom("UTF8_STRING");
    if (name == XCB_ATOM_NONE || utf8 == XCB_ATOM_NONE) return;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window.winId()), name,
                        utf8, 8, 0, nullptr);
    xcb_flush(connection);
#endif
}

}  // namespace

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

void WaitPopup::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    clearX11Name(*this);  // the window exists now, not yet mapped: the manager reads the empty name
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
