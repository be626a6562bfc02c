// The pages' dialogs for the core's sending sequences: the wait popup for the work behind it,
// the question with 确定/取消 and the message box, all owned by the page.
#pragma once

#include <functional>

#include "core/PageServices.h"

class QWidget;

namespace qvx {

class PopupUi : public core::PageUi {
  public:
    /// Runs the work behind the page's wait popup and returns when it has ended.
    using Runner = std::function<bool(const std::function<void()>& work)>;
    PopupUi(QWidget* owner, Runner runner) : m_owner(owner), m_runner(std::move(runner)) {}

    bool behindPopup(const std::function<void()>& work) override { return m_runner(work); }
    bool askOkCancel(const core::UserText& question) override;
    void show(const core::UserText& message) override;
    bool askPlan(const core::UserText& plan) override;
    void refuse(const core::UserText& message) override;

  private:
    QWidget* m_owner;
    Runner m_runner;
};

/// A runner for a page without timers of its own: the work on a worker thread, the popup at the
/// main dialog's client area counting the seconds, closed from the UI thread when the work ends.
/// False when the worker could not start (the user has been told).
bool runBehindWaitPopup(QWidget* owner, const std::function<void()>& work);

}  // namespace qvx
