#include "MessageBox.h"

#include <QMessageBox>
#include <QPushButton>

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

}  // namespace

bool askOkCancel(QWidget* owner, const QString& text) {
    if (questionHook()) return questionHook()(owner, text);
    QMessageBox box(QMessageBox::Question, QString::fromLatin1(kMessageCaption), text,
                    QMessageBox::Ok | QMessageBox::Cancel, owner);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("取消"));
    box.setDefaultButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok;
}

void setQuestionHook(QuestionHook newHook) {
    questionHook() = std::move(newHook);
}

void showMessage(QWidget* owner, const QString& text) {
    if (hook()) {
        hook()(owner, text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, QString::fromLatin1(kMessageCaption), text, QMessageBox::Ok, owner);
    box.exec();
}

void setMessageHook(MessageHook newHook) {
    hook() = std::move(newHook);
}

}  // namespace qvx
