#include "MessageBox.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace qvx {

namespace {

MessageHook& hook() {
    static MessageHook instance;
    return instance;
}

QuestionHook& questionHook() {
    static QuestionHook instance;
    return instance;
}

bool& warned() {
    static bool instance = false;
    return instance;
}

void showBox(QWidget* owner, const QString& text, QMessageBox::Icon icon) {
    if (hook()) {
        warned() = icon == QMessageBox::Warning;
        hook()(owner, text);
        return;
    }
    QMessageBox box(icon, QString::fromLatin1(kMessageCaption), text, QMessageBox::Ok, owner);
    box.exec();
}

// A message box wraps every line longer than its own width limit, in the middle of an entry; the
// plan's box is a dialog of its own whose label keeps each line whole.
bool askUnwrapped(QWidget* owner, const QString& text) {
    QDialog box(owner);
    box.setObjectName(QStringLiteral("qvx_plan_box"));
    box.setWindowTitle(QString::fromLatin1(kMessageCaption));
    auto* layout = new QVBoxLayout(&box);
    auto* label = new QLabel(text, &box);
    label->setObjectName(QStringLiteral("qvx_plan_text"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(false);
    layout->addWidget(label);
    auto* buttons = new QDialogButtonBox(&box);
    QPushButton* ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    QPushButton* cancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    ok->setAutoDefault(false);
    cancel->setDefault(true);
    cancel->setFocus();
    QObject::connect(buttons, &QDialogButtonBox::accepted, &box, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &box, &QDialog::reject);
    layout->addWidget(buttons);
    return box.exec() == QDialog::Accepted;
}

bool ask(QWidget* owner, const QString& text, bool unwrapped) {
    if (questionHook()) return questionHook()(owner, text);
    if (unwrapped) return askUnwrapped(owner, text);
    QMessageBox box(QMessageBox::Question, QString::fromLatin1(kMessageCaption), text,
                    QMessageBox::Ok | QMessageBox::Cancel, owner);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("取消"));
    box.setDefaultButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok;
}

}  // namespace

bool askOkCancel(QWidget* owner, const QString& text) {
    return ask(owner, text, false);
}

bool askPlan(QWidget* owner, const QString& text) {
    return ask(owner, text, true);
}

void setQuestionHook(QuestionHook newHook) {
    questionHook() = std::move(newHook);
}

void showMessage(QWidget* owner, const QString& text) {
    showBox(owner, text, QMessageBox::NoIcon);
}

void showWarning(QWidget* owner, const QString& text) {
    showBox(owner, text, QMessageBox::Warning);
}

bool lastMessageWarned() {
    return warned();
}

void setMessageHook(MessageHook newHook) {
    hook() = std::move(newHook);
}

}  // namespace qvx
