#include "SetIp.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimerEvent>
#include <algorithm>
#include <cstring>
#include <system_error>
#include <vector>

#include "CAddressMapDlg.h"
#include "DialogTemplate.h"
#include "ListView.h"
#include "MessageBox.h"
#include "PrinterList.h"
#include "WaitPopup.h"
#include "core/AddressMap.h"
#include "core/Batch.h"
#include "core/Octets.h"
#include "core/OneKey.h"
#include "core/PageFit.h"
#include "core/ProgressText.h"
#include "core/Reserved.h"
#include "core/ShownLists.h"
#include "quorvex/exported_choice.h"
#include "res/AddressMap_res.h"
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

SetIp::SetIp(QWidget* parent)
    : QDialog(parent),
      m_ui(this, [this](const std::function<void()>& work) { return RunBehindPopup(work); }) {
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
    connect(button(IDC_BTN_ADDRESS_MAP), &QPushButton::clicked, this, &SetIp::OnAddressMap);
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
    m_freeNote = qvx::bindItem<QLabel>(this, IDC_STATIC_FREE_NOTE);
    m_printerCount = qvx::bindItem<QLabel>(this, IDC_STATIC_PRINTER_COUNT);
    m_freeCount = qvx::bindItem<QLabel>(this, IDC_STATIC_FREE_COUNT);
}

bool SetIp::OnInitDialog() {
    m_font = QFont(QStringLiteral("arial"));
    m_font.setPixelSize(kStepsFontPixels);
    m_steps->setFont(m_font);
    m_stepsBox = m_steps->geometry();
    m_freeBox = m_freeList->geometry();
    m_freeNoteBox = m_freeNote->geometry();
    m_freeCountBox = m_freeCount->geometry();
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
    QRect note = m_freeNoteBox;
    note.setRight(free.right());
    m_freeNote->setGeometry(note);
    QRect count = m_freeCountBox;
    count.setRight(free.right());
    m_freeCount->setGeometry(count);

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
    qvx::FillPrinterList(this, m_library, *m_list, kListStyles, &m_found);
    MarkSavedFreeAddresses();
    ShowCounts();
}

void SetIp::OnAdapterChanged() {
    // the free addresses belong to the other network; the printers are searched on the new one
    m_freeList->deleteAllItems();
    m_freeNote->clear();
    m_freeListed = false;
    if (m_list->columnCount() > 0) OnSearchPrinters();
    ShowCounts();
}

void SetIp::ShowCounts() {
    m_printerCount->setText(
        m_list->columnCount() > 0 ? fromProgramText(core::printerCountText(m_list->itemCount())) : QString());
    m_freeCount->setText(m_freeList->columnCount() > 0
                             ? fromProgramText(core::freeCountText(m_freeList->itemCount()))
                             : QString());
}

void SetIp::ShowPlanned(int row, const std::string& planned) {
    const core::RowAddress shown = core::rowAddress(m_list->itemText(row, kAddressColumn).toStdString());
    const QString text = fromProgramText(core::plannedAddressText(shown.current, planned));
    m_list->setItemText(row, kAddressColumn, text);
    // the column grows to show the mark whole
    const int needed = m_list->fontMetrics().horizontalAdvance(text) + m_list->cellMargin();
    if (m_list->columnWidth(kAddressColumn) < needed) m_list->setColumnWidth(kAddressColumn, needed);
}

void SetIp::OnPrinterDblClk(int item) {
    m_row = item;
    // a saved row fills the boxes with the address saved for it
    const core::RowAddress shown = core::rowAddress(m_list->itemText(item, kAddressColumn).toStdString());
    FillOctets(fromProgramText(shown.planned.empty() ? shown.current : shown.planned).left(kAddressLength));
}

void SetIp::OnFreeDblClk(int item) {
    FillOctets(fromProgramText(core::freeRowAddress(m_freeList->itemText(item, 0).toStdString())));
}

void SetIp::OnAddressMap() {
    core::PageMapInput page;
    page.local = m_services.localInterface();
    page.ownAddresses = m_services.ownAddresses();
    page.freeListed = m_freeListed;
    for (int i = 0; i < m_freeList->itemCount(); ++i)
        page.freeList.push_back(core::freeRowAddress(m_freeList->itemText(i, 0).toStdString()));
    page.printers = m_found;
    const std::optional<quorvex::AddressMap> map = core::pageAddressMap(page);
    if (!map) {
        qvx::showMessage(this, fromProgramText(qvx::res::kAddressMapNone));
        return;
    }
    // the address goes the free list's way into the boxes
    CAddressMapDlg dialog(
        *map, [this](const std::string& address) { FillOctets(fromProgramText(address)); }, this);
    dialog.DoModal();
}

void SetIp::MarkSavedFreeAddresses() {
    for (int i = 0; i < m_freeList->itemCount(); ++i) {
        const std::string address = core::freeRowAddress(m_freeList->itemText(i, 0).toStdString());
        m_freeList->setItemText(i, 0, fromProgramText(core::freeRowText(address, m_batch)));
    }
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
    qvx::showWarning(this, fromProgramText(core::kOctetRuleMessage));
}

void SetIp::OnSave() {
    const bool hasRow = m_row >= 0 && m_row < m_list->itemCount();
    const QString mac = hasRow ? m_list->itemText(m_row, kMacColumn, kMacLength) : QString();
    const std::array<std::string, 4> boxes = {m_octet1->text().toStdString(), m_octet2->text().toStdString(),
                                              m_octet3->text().toStdString(), m_octet4->text().toStdString()};
    const std::vector<quorvex::Ipv4Address> own = m_services.ownAddresses();
    if (const std::optional<std::string> problem = core::saveProblem(
            qvx::batchSlot(*m_list, m_row), m_list->itemCount(), toDeviceText(mac).toStdString(), boxes,
            m_batch, m_services.localInterface(), own)) {
        qvx::showWarning(this, fromProgramText(*problem));
        return;
    }
    // the row shows the address saved beside the one the printer answered with, never in its place
    const std::string planned = core::joinOctets(boxes);
    core::saveEntry(m_batch, qvx::batchSlot(*m_list, m_row), toDeviceText(mac).toStdString(), planned);
    ShowPlanned(m_row, planned);
    MarkSavedFreeAddresses();
}

void SetIp::OnBatchSet() {
    m_batchCount = BATCH_SLOTS;
    const std::vector<std::string> sent = core::runBatch(m_ui, m_services, m_batch, m_batchCount, m_found);
    if (sent.empty()) return;
    // every saved line was sent or refused (the report says which): the list then shows what the
    // printers answer, with no plan left
    core::clearTable(m_batch);
    OnAddressesGiven(sent, true);
    emit addressesGiven(sent);
}

void SetIp::OnAddressesGiven(const std::vector<std::string>& given, bool own) {
    std::vector<std::string> free;
    for (int i = 0; i < m_freeList->itemCount(); ++i)
        free.push_back(core::freeRowAddress(m_freeList->itemText(i, 0).toStdString()));
    const std::vector<std::string> kept = core::freeAfterSending(free, given);
    for (int i = m_freeList->itemCount() - 1; i >= 0; --i)
        if (std::find(kept.begin(), kept.end(), free[static_cast<std::size_t>(i)]) == kept.end())
            m_freeList->removeRow(i);
    if (own || m_list->columnCount() > 0) {
        core::BatchTable before;
        std::memcpy(before, m_batch, sizeof before);
        OnSearchPrinters();
        std::vector<std::string> macs;
        for (int row = 0; row < m_list->itemCount(); ++row)
            macs.push_back(toDeviceText(m_list->itemText(row, kMacColumn, kMacLength)).toStdString());
        const std::vector<std::string> planned = core::carrySaved(before, given, macs, m_batch);
        for (int row = 0; row < m_list->itemCount(); ++row)
            if (!planned[static_cast<std::size_t>(row)].empty())
                ShowPlanned(row, planned[static_cast<std::size_t>(row)]);
        MarkSavedFreeAddresses();
    }
    ShowCounts();
}

void SetIp::OnSearchFree() {
    m_freeList->deleteAllItems();
    m_freeNote->clear();
    m_freeListed = false;
    while (m_freeList->deleteColumn(0)) {
    }
    const int width = m_freeList->contentsRect().width();
    m_freeList->setExtendedStyle(m_freeList->extendedStyle() | kListStyles);
    m_freeList->insertListColumn(0, fromProgramText(core::kFreeHeading), Qt::AlignLeft,
                                 width - kFreeColumnMargin, core::ColumnOrder::Address);
    RunBehindPopup([this] { FreeScanWorker(this); });
    MarkSavedFreeAddresses();
    ShowCounts();
}

void SetIp::OnOneKey() {
    std::vector<std::string> given;
    if (!core::runOneKey(m_ui, m_services, &given)) return;
    OnAddressesGiven(given, true);
    if (!given.empty()) emit addressesGiven(given);
}

bool SetIp::RunBehindPopup(const std::function<void()>& work) {
    if (m_worker.joinable()) m_worker.join();
    m_workerMessage.reset();
    // The scan reports from its probe threads; the popup shows the last report on the UI thread.
    quorvex::setExportedScanProgress([this](int ended, int total) {
        Post([this, text = QString::fromStdString(qvx::core::progressText(ended, total))] {
            if (m_popup) m_popup->m_progressText->setText(text);
        });
    });
    try {
        m_worker = std::thread([this, work] {
            work();
            Post([this] { SetTimer(TIMER_DONE, 0); });
        });
    } catch (const std::system_error&) {
        quorvex::setExportedScanProgress({});
        qvx::showMessage(this, fromProgramText(core::kWorkerStartFailed));
        return false;
    }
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
    return true;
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
        // the addresses the record keeps for printers that are off are no free addresses
        const core::FreeListing listing = core::freeListing(core::readFreeAddresses(addresses, count));
        QStringList found;
        for (const std::string& address : listing.addresses)
            found << fromDeviceText(address);
        page->Post([page, found, note = fromProgramText(core::freeListNote(listing))] {
            for (int i = 0; i < found.size(); ++i)
                page->m_freeList->insertItem(i, found[i]);
            page->m_freeNote->setText(note);
            page->m_freeListed = true;
        });
    }
    return 0;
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
