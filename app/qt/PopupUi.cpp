#include "PopupUi.h"

#include <QLabel>
#include <QTimer>
#include <system_error>
#include <thread>

#include "DialogTemplate.h"
#include "MessageBox.h"
#include "PrinterList.h"
#include "WaitPopup.h"
#include "res/resource.h"

namespace qvx {

bool PopupUi::askOkCancel(const core::UserText& question) {
    return qvx::askOkCancel(m_owner, fromUserText(question));
}

void PopupUi::show(const core::UserText& message) {
    showMessage(m_owner, fromUserText(message));
}

bool PopupUi::askPlan(const core::UserText& plan) {
    return qvx::askPlan(m_owner, fromUserText(plan));
}

void PopupUi::refuse(const core::UserText& message) {
    showWarning(m_owner, fromUserText(message));
}

bool runBehindWaitPopup(QWidget* owner, const std::function<void()>& work) {
    WaitPopup popup(owner);
    if (auto* main = qobject_cast<QDialog*>(owner->window()); main && main != owner)
        popup.move(clientArea(*main)->mapToGlobal(QPoint(0, 0)));
    else
        popup.move(owner->mapToGlobal(QPoint(0, 0)));
    int elapsed = 1;
    QTimer seconds;
    QObject::connect(&seconds, &QTimer::timeout, &popup, [&] {
        popup.m_elapsedText->setText(QString::asprintf("%d/s", elapsed));
        ++elapsed;
    });
    seconds.start(1000);
    // the popup outlives the worker: it ends only by the call the worker queues last
    WaitPopup* const target = &popup;
    std::thread worker;
    try {
        worker = std::thread([&work, target] {
            work();
            QMetaObject::invokeMethod(
                target, [target] { target->EndDialog(IDCANCEL); }, Qt::QueuedConnection);
        });
    } catch (const std::system_error&) {
        showMessage(owner, fromProgramText(core::kWorkerStartFailed));
        return false;
    }
    popup.DoModal();
    worker.join();
    return true;
}

}  // namespace qvx
