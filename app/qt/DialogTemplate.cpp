#include "DialogTemplate.h"

#include <QAction>
#include <QDialog>
#include <QEvent>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QVBoxLayout>

#include "Icon.h"
#include "ListView.h"
#include "res/resource.h"

namespace qvx {

namespace {

constexpr const char* kControlIdProperty = "qvxControlId";
constexpr const char* kCommandIdProperty = "qvxCommandId";
constexpr const char* kClientAreaName = "qvxClientArea";

// Windows sizes dialog fonts for 96 dpi screens; so do we, whatever the screen reports.
constexpr int kDialogDpi = 96;

// rounding a * b / c, as Windows scales dialog units
int mulDiv(int a, int b, int c) {
    return static_cast<int>((static_cast<long long>(a) * b * 2 + c) / (2 * c));
}

void substituteDialogFont() {
    static const bool done = [] {
        QFont::insertSubstitutions("MS Shell Dlg",
                                   {"WenQuanYi Micro Hei", "Noto Sans CJK SC", "DejaVu Sans"});
        QFont::insertSubstitutions("MS Shell Dlg 2",
                                   {"WenQuanYi Micro Hei", "Noto Sans CJK SC", "DejaVu Sans"});
        return true;
    }();
    (void)done;
}

// A page inside another window keeps Esc and Enter to itself: a dialog would close on them, and
// a page that hides itself leaves an empty tab.
class ChildPageKeys : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
                event->accept();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

Qt::WindowFlags windowFlags(unsigned style) {
    if (style & Child) return Qt::Widget;
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
    if (style & Caption) flags |= Qt::WindowTitleHint;
    if (style & SysMenu) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    return flags;
}

QWidget* makeControl(const ControlTemplate& c, QWidget* parent, const ControlFactory& factory) {
    const QString text = QString::fromUtf8(c.text ? c.text : "");
    QWidget* widget = nullptr;
    switch (c.kind) {
        case ControlKind::PushButton:
        case ControlKind::DefPushButton: {
            auto* button = new QPushButton(text, parent);
            button->setAutoDefault(false);
            button->setDefault(c.kind == ControlKind::DefPushButton);
            widget = button;
            break;
        }
        case ControlKind::Text: {
            auto* label = new QLabel(parent);
            label->setText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            label->setWordWrap(true);
            widget = label;
            break;
        }
        case ControlKind::Icon: {
            auto* label = new QLabel(parent);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            const QIcon icon = loadIcon(text.toInt());
            if (!icon.isNull()) label->setPixmap(icon.pixmap(QSize(24, 24)));
            widget = label;
            break;
        }
        case ControlKind::Edit: {
            auto* edit = new QLineEdit(text, parent);
            if (c.style & DigitsOnly) {
                edit->setValidator(
                    new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
            }
            widget = edit;
            break;
        }
        case ControlKind::ListView: {
            auto* list = new ListView(parent);
            if (!(c.style & Border)) list->setFrameShape(QFrame::NoFrame);
            widget = list;
            break;
        }
        case ControlKind::TabControl:
            widget = new QTabWidget(parent);
            break;
        case ControlKind::IpAddress:
            break;
    }
    if (!widget && factory) widget = factory(c, parent);
    if (!widget) widget = new QWidget(parent);
    widget->setFocusPolicy((c.style & TabStop) ? Qt::StrongFocus : Qt::ClickFocus);
    if (c.kind == ControlKind::Text || c.kind == ControlKind::Icon) widget->setFocusPolicy(Qt::NoFocus);
    widget->setEnabled(!(c.style & Disabled));
    return widget;
}

}  // namespace

QFont dialogFont(const char* name, int pointSize) {
    substituteDialogFont();
    QFont font(QString::fromUtf8(name));
    font.setPixelSize(mulDiv(pointSize, kDialogDpi, 72));
    return font;
}

DialogUnits::DialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    const int extent =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    m_baseX = (extent / 26 + 1) / 2;
    m_baseY = metrics.height();
}

int DialogUnits::x(int units) const {
    return mulDiv(units, m_baseX, 4);
}
int DialogUnits::y(int units) const {
    return mulDiv(units, m_baseY, 8);
}

QRect DialogUnits::rect(int left, int top, int cx, int cy) const {
    return QRect(x(left), y(top), x(cx), y(cy));
}

DialogUnits buildDialog(QDialog& dialog, const DialogTemplate& tmpl, const ControlFactory& factory) {
    const QFont font = dialogFont(tmpl.fontName, tmpl.pointSize);
    const DialogUnits units(font);
    dialog.setFont(font);
    dialog.setWindowFlags(windowFlags(tmpl.style));
    dialog.setWindowTitle(QString::fromUtf8(tmpl.caption ? tmpl.caption : ""));
    if (tmpl.style & Child) dialog.installEventFilter(new ChildPageKeys(&dialog));

    const QSize clientSize(units.x(tmpl.cx), units.y(tmpl.cy));
    QWidget* client = &dialog;
    if (tmpl.menu != 0) {
        // The template's size is the client area; the menu bar sits above it, as in Windows.
        auto* layout = new QVBoxLayout(&dialog);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->setSizeConstraint(QLayout::SetFixedSize);
        client = new QWidget(&dialog);
        client->setObjectName(QString::fromLatin1(kClientAreaName));
        client->setFixedSize(clientSize);
        layout->addWidget(client);
    } else if (tmpl.style & Child) {
        dialog.resize(clientSize);  // its holder moves and sizes a page
    } else {
        dialog.setFixedSize(clientSize);
    }

    QWidget* previous = nullptr;
    for (const ControlTemplate& c : tmpl.controls) {
        QWidget* widget = makeControl(c, client, factory);
        widget->setProperty(kControlIdProperty, c.id);
        widget->setGeometry(units.rect(c.x, c.y, c.cx, c.cy));
        if (previous && widget->focusPolicy() != Qt::NoFocus) QWidget::setTabOrder(previous, widget);
        if (widget->focusPolicy() != Qt::NoFocus) previous = widget;
    }
    return units;
}

QWidget* clientArea(QDialog& dialog) {
    auto* client =
        dialog.findChild<QWidget*>(QString::fromLatin1(kClientAreaName), Qt::FindDirectChildrenOnly);
    return client ? client : &dialog;
}

QWidget* dialogItem(const QWidget* dialog, int id) {
    if (!dialog) return nullptr;
    // Direct children first (and the client area's), so a page's controls do not answer for the
    // dialog that holds the page.
    const auto direct = [id](const QObject* parent) -> QWidget* {
        for (QObject* child : parent->children()) {
            auto* widget = qobject_cast<QWidget*>(child);
            if (widget && !widget->isWindow() && controlId(widget) == id) return widget;
        }
        return nullptr;
    };
    if (QWidget* found = direct(dialog)) return found;
    const auto* client =
        dialog->findChild<QWidget*>(QString::fromLatin1(kClientAreaName), Qt::FindDirectChildrenOnly);
    return client ? direct(client) : nullptr;
}

int controlId(const QWidget* widget) {
    const QVariant id = widget ? widget->property(kControlIdProperty) : QVariant();
    return id.isValid() ? id.toInt() : IDC_STATIC;
}

namespace {

void fillMenu(QMenu& menu, const MenuPopupTemplate& popup) {
    for (const MenuItemTemplate& item : popup.items) {
        if (item.id == 0) {
            menu.addSeparator();
        } else {
            addMenuItem(menu, item.id, QString::fromUtf8(item.text));
        }
    }
}

}  // namespace

QAction* addMenuItem(QMenu& menu, int id, const QString& text) {
    QAction* action = menu.addAction(text);
    action->setProperty(kCommandIdProperty, id);
    return action;
}

QMenuBar* buildMenuBar(const MenuTemplate& menu, QWidget* parent) {
    auto* bar = new QMenuBar(parent);
    for (const MenuPopupTemplate& popup : menu.popups) {
        QMenu* sub = bar->addMenu(QString::fromUtf8(popup.text));
        fillMenu(*sub, popup);
    }
    return bar;
}

QMenuBar* setDialogMenu(QDialog& dialog, const MenuTemplate& menu) {
    QMenuBar* bar = buildMenuBar(menu, &dialog);
    if (dialog.layout()) dialog.layout()->setMenuBar(bar);
    return bar;
}

QMenu* buildPopupMenu(const MenuTemplate& menu, int index, QWidget* parent) {
    if (index < 0 || index >= static_cast<int>(menu.popups.size())) return nullptr;
    const MenuPopupTemplate& popup = menu.popups[static_cast<std::size_t>(index)];
    auto* result = new QMenu(QString::fromUtf8(popup.text), parent);
    fillMenu(*result, popup);
    return result;
}

int actionId(const QAction* action) {
    const QVariant id = action ? action->property(kCommandIdProperty) : QVariant();
    return id.isValid() ? id.toInt() : 0;
}

QIcon loadIcon(int id) {
    if (id != IDI_MAIN) return {};
    return QIcon(QPixmap::fromImage(mainIconImage()));
}

QString loadString(std::span<const StringTemplate> table, int id) {
    const char* text = findString(table, id);
    return text ? QString::fromUtf8(text) : QString();
}
}  // namespace qvx
