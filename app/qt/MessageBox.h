// The program's message box: owned by the page or dialog that raises it, OK button only, titled
// with the program's name. Tests replace the box by a hook that records what would be shown.
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace qvx {

/// The caption every message box carries.
inline constexpr const char* kMessageCaption = "Quorvex";

/// Shows `text` modally over `owner` and returns when the user has pressed OK.
void showMessage(QWidget* owner, const QString& text);

/// The same box with the warning icon: for a message that says what was refused and not done.
void showWarning(QWidget* owner, const QString& text);
/// Whether the box the message hook was last handed carries the warning icon.
bool lastMessageWarned();

/// Asks `text` modally over `owner` with 确定 and 取消; true for 确定.
bool askOkCancel(QWidget* owner, const QString& text);
/// The same question for a plan of several printers: its lines are not wrapped, so each reads
/// whole (the box grows to the widest one).
bool askPlan(QWidget* owner, const QString& text);

/// While set, askOkCancel hands the text to the hook and returns its answer instead of asking.
using QuestionHook = std::function<bool(QWidget* owner, const QString& text)>;
void setQuestionHook(QuestionHook hook);

/// While set, showMessage hands the text to the hook instead of showing a box (the OK answer is
/// implied). An empty hook restores the box.
using MessageHook = std::function<void(QWidget* owner, const QString& text)>;
void setMessageHook(MessageHook hook);

}  // namespace qvx
