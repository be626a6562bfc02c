// Shared pieces of the GUI tests: message boxes captured instead of shown, and lookups of a
// dialog's controls by ID.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include "DialogTemplate.h"
#include "FakeQuorvexDLL.h"
#include "MessageBox.h"

/// Captures every message box while alive; resets the fake library on entry.
class MessageCapture {
  public:
    MessageCapture() {
        fake::reset();
        qvx::setMessageHook([this](QWidget* owner, const QString& text) {
            texts << text;
            owners << owner;
        });
    }
    ~MessageCapture() { qvx::setMessageHook({}); }
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    QStringList texts;
    QList<QWidget*> owners;
};

/// A control of `dialog` by ID, failing the test when it is missing or of another type.
template <class T>
T* item(const QWidget* dialog, int id) {
    T* widget = qvx::bindItem<T>(dialog, id);
    if (!widget) qFatal("control %d missing", id);
    return widget;
}

/// A printer record text as the library writes it.
inline std::string printerRecord(const std::string& mac, const std::string& serial,
                                 const std::string& address) {
    return mac + "\n" + serial + "\n" + address;
}
