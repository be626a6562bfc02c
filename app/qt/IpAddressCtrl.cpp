#include "IpAddressCtrl.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <algorithm>

namespace {

constexpr int kMaxValue = 255;
constexpr int kDigits = 3;

}  // namespace

CIPAddressCtrl::CIPAddressCtrl(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);

    const QRegularExpression digits(QStringLiteral("[0-9]{0,3}"));
    for (int i = 0; i < kFields; ++i) {
        auto* field = new QLineEdit(this);
        field->setFrame(false);
        field->setAlignment(Qt::AlignCenter);
        field->setMaxLength(kDigits);
        field->setValidator(new QRegularExpressionValidator(digits, field));
        // Tab enters the control at its first field and leaves it from any field.
        field->setFocusPolicy(i == 0 ? Qt::StrongFocus : Qt::ClickFocus);
        field->installEventFilter(this);
        connect(field, &QLineEdit::textEdited, this, [this, i] { onFieldEdited(i); });
        m_fields[static_cast<std::size_t>(i)] = field;
        if (i + 1 < kFields) {
            auto* dot = new QLabel(QStringLiteral("."), this);
            dot->setAlignment(Qt::AlignCenter);
            m_dots[static_cast<std::size_t>(i)] = dot;
        }
    }
    setFocusProxy(m_fields[0]);
}

QString CIPAddressCtrl::text() const {
    QStringList parts;
    for (const QLineEdit* field : m_fields)
        parts << QString::number(field->text().toInt());
    return parts.join(QLatin1Char('.'));
}

void CIPAddressCtrl::setText(const QString& address) {
    const QStringList parts = address.split(QLatin1Char('.'));
    for (int i = 0; i < kFields; ++i) {
        const QString part = parts.value(i).trimmed();
        bool ok = false;
        const int value = part.toInt(&ok);
        const bool valid = ok && part.size() <= kDigits && value >= 0 && value <= kMaxValue;
        m_fields[static_cast<std::size_t>(i)]->setText(valid ? QString::number(value) : QString());
    }
}

bool CIPAddressCtrl::isBlank() const {
    return std::all_of(m_fields.begin(), m_fields.end(),
                       [](const QLineEdit* f) { return f->text().isEmpty(); });
}

void CIPAddressCtrl::clear() {
    for (QLineEdit* field : m_fields)
        field->clear();
}

QLineEdit* CIPAddressCtrl::field(int index) const {
    return index >= 0 && index < kFields ? m_fields[static_cast<std::size_t>(index)] : nullptr;
}

int CIPAddressCtrl::indexOf(const QObject* object) const {
    for (int i = 0; i < kFields; ++i) {
        if (m_fields[static_cast<std::size_t>(i)] == object) return i;
    }
    return -1;
}

void CIPAddressCtrl::onFieldEdited(int index) {
    QLineEdit* edit = field(index);
    if (edit->text().toInt() > kMaxValue) edit->setText(QString::number(kMaxValue));
    if (edit->text().size() == kDigits && index + 1 < kFields) focusField(index + 1, Cursor::SelectAll);
}

void CIPAddressCtrl::focusField(int index, Cursor cursor) {
    QLineEdit* edit = field(index);
    edit->setFocus(Qt::OtherFocusReason);
    switch (cursor) {
        case Cursor::SelectAll:
            edit->selectAll();
            break;
        case Cursor::Start:
            edit->setCursorPosition(0);
            break;
        case Cursor::End:
            edit->setCursorPosition(static_cast<int>(edit->text().size()));
            break;
    }
}

bool CIPAddressCtrl::eventFilter(QObject* watched, QEvent* event) {
    const int index = indexOf(watched);
    if (index < 0 || event->type() != QEvent::KeyPress) return QFrame::eventFilter(watched, event);

    const auto* key = static_cast<QKeyEvent*>(event);
    const QLineEdit* edit = field(index);
    const bool atStart = edit->cursorPosition() == 0 && !edit->hasSelectedText();
    const bool atEnd = edit->cursorPosition() == edit->text().size() && !edit->hasSelectedText();
    const bool hasNext = index + 1 < kFields;
    const bool hasPrevious = index > 0;

    if (key->text() == QLatin1String(".")) {
        // An empty field keeps the focus, so the dot after three digits that already moved on
        // does not skip a field.
        if (hasNext && !edit->text().isEmpty()) focusField(index + 1, Cursor::SelectAll);
        return true;  // a dot is never part of a field
    }
    switch (key->key()) {
        case Qt::Key_Backspace:
            if (atStart && hasPrevious) {
                focusField(index - 1, Cursor::End);
                return true;
            }
            break;
        case Qt::Key_Left:
            if (atStart && hasPrevious) {
                focusField(index - 1, Cursor::End);
                return true;
            }
            break;
        case Qt::Key_Right:
            if (atEnd && hasNext) {
                focusField(index + 1, Cursor::Start);
                return true;
            }
            break;
        default:
            break;
    }
    return QFrame::eventFilter(watched, event);
}

bool CIPAddressCtrl::focusNextPrevChild(bool next) {
    // Shift+Tab from an inner field leaves the control too, not just for its first field.
    if (!next && indexOf(QWidget::focusWidget()) > 0) m_fields[0]->setFocus(Qt::BacktabFocusReason);
    return QFrame::focusNextPrevChild(next);
}

void CIPAddressCtrl::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    layoutFields();
}

void CIPAddressCtrl::layoutFields() {
    const QRect area = contentsRect();
    const int dotWidth = fontMetrics().horizontalAdvance(QLatin1Char('.')) + 4;
    const int fieldWidth = std::max(0, (area.width() - (kFields - 1) * dotWidth) / kFields);
    int x = area.left();
    for (int i = 0; i < kFields; ++i) {
        // the last field takes what the integer division left over
        const int width = i + 1 < kFields ? fieldWidth : area.right() + 1 - x;
        m_fields[static_cast<std::size_t>(i)]->setGeometry(x, area.top(), width, area.height());
        x += width;
        if (i + 1 < kFields) {
            m_dots[static_cast<std::size_t>(i)]->setGeometry(x, area.top(), dotWidth, area.height());
            x += dotWidth;
        }
    }
}
