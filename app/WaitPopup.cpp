#include "WaitPopup.h"

#include <QCloseEvent>
#include <QLabel>

#include "DialogTemplate.h"
#include "res/WaitPopup_res.h"
#include "res/resource.h"

WaitPopup::WaitPopup(QWidget* parent) : QDialog(parent) {
    qvx::buildDialog(*this, qvx::res::kWaitPopup);
    m_elapsedText = qvx::bindItem<QLabel>(this, IDC_STATIC_ELAPSED);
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
