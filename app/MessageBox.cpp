#include "MessageBox.h"

#include <QMessageBox>

namespace qvx {

namespace {

MessageHook& hook() {
    static MessageHook instance;
    return instance;
}

}  // namespace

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
