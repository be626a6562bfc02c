// Drives a window that a handler runs in its own event loop (a modal dialog's exec(), a context
// menu's exec()): while alive, it watches for the modal or popup window of type T and runs the
// test's action on it from inside that loop. The action must end the loop (close, accept, reject).
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

template <class T>
class ModalDriver {
  public:
    explicit ModalDriver(std::function<void(T&)> action) : m_action(std::move(action)) {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start();
    }
    ModalDriver(const ModalDriver&) = delete;
    ModalDriver& operator=(const ModalDriver&) = delete;

    /// How many times a window of type T was found open.
    int seen() const { return m_seen; }

  private:
    void poll() {
        QWidget* window = QApplication::activePopupWidget();
        if (!window) window = QApplication::activeModalWidget();
        T* target = qobject_cast<T*>(window);
        if (!target || !target->isVisible()) return;
        ++m_seen;
        m_action(*target);
    }

    std::function<void(T&)> m_action;
    QTimer m_timer;
    int m_seen = 0;
};
