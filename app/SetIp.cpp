#include "SetIp.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimerEvent>
#include <algorithm>
#include <cstring>
#include <vector>

#include "DialogTemplate.h"
#include "ListView.h"
#include "MessageBox.h"
#include "PrinterList.h"
#include "WaitPopup.h"
#include "core/Octets.h"
#include "core/PageFit.h"
#include "core/ProgressText.h"
#include "quorvex/exported_choice.h"
#include "res/SetIp_res.h"
#include "res/resource.h"

namespace {

namespace core = qvx::core;
using core::kAddressColumn;
using core::kAddressLength;
using core::kMacColumn;
using core::kMacLength;
using core::kOctetLength;
using qvx::fromDeviceText;
using qvx::fromProgramText;
using qvx::toDeviceText;

// 7.9 points as Windows sizes the steps font on a 96 dpi screen: -MulDiv(79, 96, 720) pixels
constexpr int kStepsFontPixels = 11;
constexpr int kStepsFontLeastPixels = 8;
constexpr int kFreeColumnMargin = 10;
constexpr unsigned kListStyles = qvx::ListView::FullRowSelect | qvx::ListView::GridLines;

}  // namespace

SetIp::SetIp(QWidget* parent) : QDialog(parent) {
    core::clearTable(m_batch);
    qvx::buildDialog(*this, qvx::res::kLocalPage);
    DoDataExchange();
    OnInitDialog();

    const auto button = [this](int id) { return qvx::bindItem<QPushButton>(this, id); };
    connect(button(IDC_BTN_SEARCH_PRINTERS), &QPushButton::clicked, this, &SetIp::OnSearchPrinters);
    connect(button(IDC_BTN_SEARCH_FREE), &QPushButton::clicked, this, &SetIp::OnSearchFree);
    connect(m_list, &qvx::ListView::dblClk, this, &SetIp::OnPrinterDblClk);
    // the row last double-clicked moves with its printer
    connect(m_list, &qvx::ListView::rowsSorted, this,
            [this](const std::vector<int>& positions) { m_row = core::rowAfterSort(m_row, positions); });
    connect(button(IDC_BTN_SAVE), &QPushButton::clicked, this, &SetIp::OnSave);
    // textChanged fires on every change, also when code sets the text
    connect(m_octet1, &QLineEdit::textChanged, this, &SetIp::OnOctetUpdate1);
    connect(m_octet2, &QLineEdit::textChanged, this, &SetIp::OnOctetUpdate2);
    connect(m_octet3, &QLineEdit::textChanged, this, &SetIp::OnOctetUpdate3);
    connect(m_octet4, &QLineEdit::textChanged, this, &SetIp::OnOctetUpdate4);
    connect(button(IDC_BTN_BATCH_SET), &QPushButton::clicked, this, &SetIp::OnBatchSet);
    connect(button(IDC_BTN_ONE_KEY), &QPushButton::clicked, this, &SetIp::OnOneKey);
    // OnTimer: timerEvent
    connect(m_freeList, &qvx::ListView::dblClk, this, &SetIp::OnFreeDblClk);
    // OnCtlColor: each control is coloured once, as it is built
    for (QWidget* control : findChildren<QWidget*>())
        OnCtlColor(control);
}

SetIp::~SetIp() {
    if (m_worker.joinable()) m_worker.join();
}

void SetIp::DoDataExchange() {
    m_list = qvx::bindItem<qvx::ListView>(this, IDC_LIST_PRINTERS);
    m_octet1 = qvx::bindItem<QLineEdit>(this, IDC_EDIT_OCTET1);
    m_octet2 = qvx::bindItem<QLineEdit>(this, IDC_EDIT_OCTET2);
    m_octet3 = qvx::bindItem<QLineEdit>(this, IDC_EDIT_OCTET3);
    m_octet4 = qvx::bindItem<QLineEdit>(this, IDC_EDIT_OCTET4);
    m_freeList = qvx::bindItem<qvx::ListView>(this, IDC_LIST_FREE);
    m_steps = qvx::bindItem<QLabel>(this, IDC_STATIC_STEPS);
}

bool SetIp::OnInitDialog() {
    m_font = QFont(QStringLiteral("arial"));
    m_font.setPixelSize(kStepsFontPixels);
    m_steps->setFont(m_font);
    m_stepsBox = m_steps->geometry();
    m_freeBox = m_freeList->geometry();
    return true;
}

void SetIp::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    FitToPage();
}

// The template is wider and taller than the place its holder gives the page, and the steps'
// Chinese glyphs come from a fallback font taller than arial. So the free list ends a margin
// inside the page's right edge, and the steps text shows all seven lines: its box grows down
// to a margin above the page's bottom, and only when that is not enough does the font shrink,
// a pixel at a time, until the lines fit.
void SetIp::FitToPage() {
    const qvx::DialogUnits units(font());
    QRect free = m_freeBox;
    free.setRight(
        core::fitRight(m_freeBox.left(), m_freeBox.right() + 1, width(), units.x(qvx::res::kPageMargin)) - 1);
    m_freeList->setGeometry(free);

    const int room =
        std::max(m_stepsBox.height(), height() - units.y(qvx::res::kPageMargin) - m_stepsBox.top());
    const auto needed = [this](const QFont& font) {
        const QRect area(0, 0, m_stepsBox.width(), 1 << 16);
        return QFontMetrics(font)
            .boundingRect(area, Qt::AlignLeft | Qt::TextWordWrap, m_steps->text())
            .height();
    };
    QFont font = m_font;
    while (needed(font) > room && font.pixelSize() > kStepsFontLeastPixels)
        font.setPixelSize(font.pixelSize() - 1);
    m_steps->setFont(font);
    QRect steps = m_stepsBox;
    steps.setHeight(std::clamp(needed(font), m_stepsBox.height(), room));
    m_steps->setGeometry(steps);
}

void SetIp::OnCtlColor(QWidget* control) {
    auto* label = qobject_cast<QLabel*>(control);
    if (!label || qvx::controlId(label) != IDC_STATIC_STEPS) return;
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(255, 0, 0));
    label->setPalette(palette);
}

void SetIp::OnSearchPrinters() {
    core::clearTable(m_batch);
    qvx::FillPrinterList(this, m_library, *m_list, kListStyles);
}

void SetIp::OnPrinterDblClk(int item) {
    m_row = item;
    FillOctets(m_list->itemText(item, kAddressColumn, kAddressLength));
}

void SetIp::OnFreeDblClk(int item) {
    FillOctets(m_freeList->itemText(item, 0, kAddressLength));
}

void SetIp::FillOctets(const QString& address) {
    const std::array<std::string, 4> parts = core::splitOctets(toDeviceText(address).toStdString());
    QLineEdit* const boxes[] = {m_octet1, m_octet2, m_octet3, m_octet4};
    for (QLineEdit* box : boxes)
        box->setMaxLength(kOctetLength);
    for (std::size_t i = 0; i < parts.size(); ++i)
        boxes[i]->setText(fromDeviceText(parts[i]));
}

void SetIp::OnOctetUpdate1() {
    CheckOctet(m_octet1);
}
void SetIp::OnOctetUpdate2() {
    CheckOctet(m_octet2);
}
void SetIp::OnOctetUpdate3() {
    CheckOctet(m_octet3);
}
void SetIp::OnOctetUpdate4() {
    CheckOctet(m_octet4);
}

void SetIp::CheckOctet(QLineEdit* box) {
    if (core::isOctetAllowed(box->text().toStdString())) return;
    box->setText(fromProgramText(core::kOctetReplacement));
    qvx::showMessage(this, fromProgramText(core::kOctetRuleMessage));
}

void SetIp::OnSave() {
    const bool hasRow = m_row >= 0 && m_row < m_list->itemCount();
    const QString mac = hasRow ? m_list->itemText(m_row, kMacColumn, kMacLength) : QString();
    if (const char* refusal =
            core::saveRefusal(m_row, m_list->itemCount(), toDeviceText(mac).toStdString())) {
        qvx::showMessage(this, fromProgramText(refusal));
        return;
    }
    const std::array<std::string, 4> boxes = {m_octet1->text().toStdString(), m_octet2->text().toStdString(),
                                              m_octet3->text().toStdString(), m_octet4->text().toStdString()};
    m_list->setItemText(m_row, kAddressColumn, fromProgramText(core::joinOctets(boxes)));
    const QString saved = m_list->itemText(m_row, kAddressColumn, kAddressLength);
    core::saveEntry(m_batch, qvx::batchSlot(*m_list, m_row), toDeviceText(mac).toStdString(),
                    toDeviceText(saved).toStdString());
}

void SetIp::OnBatchSet() {
    ReplyRecord replies[REPLY_SLOTS];
    std::memset(replies, 0, sizeof replies);
    m_batchCount = BATCH_SLOTS;
    const int result = m_library.fnBatchSetAddr(m_batch, &m_batchCount, replies, nullptr, nullptr);
    if (result < 0) {
        qvx::showMessage(this, qvx::failureMessage(core::kBatchSetCommand, result));
        return;
    }
    qvx::showMessage(this, qvx::fromUserText(core::batchMessage(core::readReplies(replies, m_batchCount))));
}

void SetIp::OnSearchFree() {
    m_freeList->deleteAllItems();
    while (m_freeList->deleteColumn(0)) {
    }
    const int width = m_freeList->contentsRect().width();
    m_freeList->setExtendedStyle(m_freeList->extendedStyle() | kListStyles);
    m_freeList->insertListColumn(0, fromProgramText(core::kFreeHeading), Qt::AlignLeft,
                                 width - kFreeColumnMargin, core::ColumnOrder::Address);
    RunBehindPopup(&SetIp::FreeScanWorker);
}

void SetIp::OnOneKey() {
    RunBehindPopup(&SetIp::OneKeyWorker);
}

void SetIp::RunBehindPopup(unsigned (*worker)(SetIp*)) {
    if (m_worker.joinable()) m_worker.join();
    m_workerMessage.reset();
    // The scan reports from its probe threads; the popup shows the last report on the UI thread.
    quorvex::setExportedScanProgress([this](int ended, int total) {
        Post([this, text = QString::fromStdString(qvx::core::progressText(ended, total))] {
            if (m_popup) m_popup->m_progressText->setText(text);
        });
    });
    m_worker = std::thread([this, worker] { worker(this); });
    m_elapsed = 1;
    SetTimer(TIMER_ELAPSED, 1000);

    WaitPopup popup(this);
    m_popup = &popup;
    // the upper-left corner of the main dialog's client area
    if (auto* main = qobject_cast<QDialog*>(window()); main && main != this) {
        popup.move(qvx::clientArea(*main)->mapToGlobal(QPoint(0, 0)));
    } else {
        popup.move(mapToGlobal(QPoint(0, 0)));
    }
    popup.DoModal();
    m_popup = nullptr;

    // TIMER_DONE is the worker's last act, so this returns at once
    m_worker.join();
    quorvex::setExportedScanProgress({});
    if (m_workerMessage) {
        const QString message = *m_workerMessage;
        m_workerMessage.reset();
        qvx::showMessage(this, message);
    }
}

template <class F>
void SetIp::Post(F call) {
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

unsigned SetIp::FreeScanWorker(SetIp* page) {
    FreeAddress addresses[FREE_SLOTS];
    std::memset(addresses, 0, sizeof addresses);
    int count = FREE_SLOTS;
    const int result = page->m_library.fnGetOfflineAddr(addresses, &count);

    if (result < 0) {
        QString message = fromProgramText(
            core::scanFailureMessage(core::kSearchFreeCommand, result, quorvex::lastExportedScanLackedArp()));
        page->Post([page, message] { page->m_workerMessage = message; });
    } else {
        QStringList found;
        for (const std::string& address : core::readFreeAddresses(addresses, count))
            found << fromDeviceText(address);
        page->Post([page, found] {
            for (int i = 0; i < found.size(); ++i)
                page->m_freeList->insertItem(i, found[i]);
        });
    }
    page->Post([page] { page->SetTimer(TIMER_DONE, 0); });
    return 0;
}

unsigned SetIp::OneKeyWorker(SetIp* page) {
    const auto finish = [page](const QString& message) {
        page->Post([page, message] { page->m_workerMessage = message; });
        page->Post([page] { page->SetTimer(TIMER_DONE, 0); });
        return 0u;
    };

    FreeAddress addresses[FREE_SLOTS];
    std::memset(addresses, 0, sizeof addresses);
    int freeCount = FREE_SLOTS;
    int result = page->m_library.fnGetOfflineAddr(addresses, &freeCount);
    if (result < 0)
        return finish(fromProgramText(core::scanFailureMessage(core::kOneKeyFreeCommand, result,
                                                               quorvex::lastExportedScanLackedArp())));

    PrinterRecord printers[PRINTER_SLOTS];
    std::memset(printers, 0, sizeof printers);
    int printerCount = PRINTER_SLOTS;
    result = page->m_library.fnGetPrinterInfo(printers, &printerCount);
    if (result < 0) return finish(qvx::failureMessage(core::kOneKeyPrintersCommand, result));

    core::OneKeyPlan plan = core::planOneKey(core::readPrinters(printers, printerCount),
                                             core::readFreeAddresses(addresses, freeCount));
    int count = BATCH_SLOTS;
    ReplyRecord replies[REPLY_SLOTS];
    std::memset(replies, 0, sizeof replies);
    result = page->m_library.fnBatchSetAddr(plan.entries, &count, replies, nullptr, nullptr);
    if (result < 0) return finish(qvx::failureMessage(core::kOneKeyBatchCommand, result));
    return finish(qvx::fromUserText(core::oneKeyMessage(core::readReplies(replies, count), plan.leftOver)));
}

void SetIp::OnTimer(int id) {
    if (id == TIMER_ELAPSED) {
        if (m_popup) {
            m_popup->m_elapsedText->setText(QString::asprintf("%d/s", m_elapsed));
            ++m_elapsed;
        }
    } else if (id == TIMER_DONE) {
        KillTimer(TIMER_DONE);
        KillTimer(TIMER_ELAPSED);
        if (m_popup) {
            m_popup->EndDialog(IDCANCEL);
            m_popup = nullptr;
        }
    }
}

void SetIp::SetTimer(int id, int milliseconds) {
    KillTimer(id);
    m_timers[id] = startTimer(milliseconds);
}

void SetIp::KillTimer(int id) {
    const auto found = m_timers.find(id);
    if (found == m_timers.end()) return;
    killTimer(found->second);
    m_timers.erase(found);
}

void SetIp::timerEvent(QTimerEvent* event) {
    const auto found = std::find_if(m_timers.begin(), m_timers.end(),
                                    [event](const auto& timer) { return timer.second == event->timerId(); });
    if (found != m_timers.end()) OnTimer(found->first);
    QDialog::timerEvent(event);
}
