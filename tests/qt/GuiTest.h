// Shared pieces of the GUI tests: message boxes captured instead of shown, and lookups of a
// dialog's controls by ID.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "DialogTemplate.h"
#include "FakeQuorvexDLL.h"
#include "ListView.h"
#include "MessageBox.h"

/// Captures every message box while alive; resets the fake library on entry.
class MessageCapture {
  public:
    MessageCapture() {
        fake::reset();
        qvx::setMessageHook([this](QWidget* owner, const QString& text) {
            texts << text;
            owners << owner;
            shownOverModal << (QApplication::activeModalWidget() != nullptr);
        });
        qvx::setQuestionHook([this](QWidget*, const QString& text) {
            questions << text;
            return !answers.isEmpty() && answers.takeFirst();
        });
    }
    ~MessageCapture() {
        qvx::setMessageHook({});
        qvx::setQuestionHook({});
    }
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    QStringList texts;
    QList<QWidget*> owners;
    QList<bool> shownOverModal;  ///< a modal window (the wait popup) was open at the time
    QStringList questions;       ///< every 确定/取消 question asked
    QList<bool> answers;         ///< the answers to give, in turn (then 取消)
};

/// `script` on a PC at 203.0.113.10/24 behind 203.0.113.1 (adapter lab0, the library's choice),
/// printers taking the addresses a batch gives them.
inline fake::Script onLabNetwork(fake::Script script) {
    script.adapters = {{"lab0", *quorvex::Ipv4Address::parse("203.0.113.10"), 24}};
    script.ruleChooses = "lab0";
    script.gateway = "203.0.113.1";
    script.printersMove = true;
    return script;
}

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

/// Double-clicks a row of a list the way a user does (on its last column); row -1 hits below the
/// last row.
inline void doubleClickRow(qvx::ListView* list, int row) {
    QPoint where;
    if (row < 0) {
        where = QPoint(5, list->viewport()->height() - 3);
    } else {
        where = list->visualRect(list->model()->index(row, list->columnCount() - 1)).center();
    }
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, where);
}

/// Calls `inspect` with the next modal window once one is active (for at most `timeoutMs`).
inline void whenModal(std::function<void(QWidget*)> inspect, int timeoutMs = 5000) {
    auto* poll = new QTimer;
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    QObject::connect(poll, &QTimer::timeout, [poll, inspect, started, timeoutMs] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal && started->elapsed() < timeoutMs) return;
        poll->stop();
        poll->deleteLater();
        inspect(modal);
    });
    poll->start(20);
}
