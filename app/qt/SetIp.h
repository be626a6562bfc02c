// The local network page: search the printers, compose each one's new address from the four
// octet boxes (only the host number is typed), save it into the batch table slot of its row,
// and send the table in one batch. The free-address search and the one-key configuration run
// their library calls on a worker thread behind the modal wait popup.
#pragma once

#include <QDialog>
#include <QFont>
#include <QString>
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "PopupUi.h"
#include "QuorvexDLL.h"
#include "core/Batch.h"
#include "core/LibraryServices.h"
#include "core/Records.h"

class QLabel;
class QLineEdit;
class WaitPopup;

namespace qvx {
class ListView;
}  // namespace qvx

class SetIp : public QDialog {
    Q_OBJECT

  public:
    /// Window timers of the page.
    static constexpr int TIMER_ELAPSED = 0;  ///< 1000 ms: one more second behind the popup
    static constexpr int TIMER_DONE = 1;     ///< 0 ms: the worker has finished

    explicit SetIp(QWidget* parent = nullptr);
    /// Another adapter was chosen: the lists showed another network.
    void OnAdapterChanged();
    ~SetIp() override;

    void OnSearchPrinters();
    void OnSearchFree();
    void OnPrinterDblClk(int item);
    void OnSave();
    void OnOctetUpdate1();
    void OnOctetUpdate2();
    void OnOctetUpdate3();
    void OnOctetUpdate4();
    void OnBatchSet();
    void OnOneKey();
    void OnTimer(int id);
    void OnFreeDblClk(int item);
    /// 地址分布图 of what the page knows; a free cell clicked fills the octet boxes.
    void OnAddressMap();
    void OnCtlColor(QWidget* control);

    /// The free scan's worker routine; it reaches the page only through queued calls.
    static unsigned FreeScanWorker(SetIp* page);

    /// A sending of either page gave `given` away: the free list loses them and the printer list
    /// (searched again when it was searched before, or when `own`) shows where the printers
    /// answer now, each saved plan kept where its address is still free (core::carrySaved).
    void OnAddressesGiven(const std::vector<std::string>& given, bool own = false);

  signals:
    /// A sending of this page gave these addresses (device texts) to printers.
    void addressesGiven(const std::vector<std::string>& given);

  protected:
    void DoDataExchange();
    bool OnInitDialog();
    void timerEvent(QTimerEvent* event) override;
    /// The holder gives the page its size; the free list and the steps text are fitted to it.
    void resizeEvent(QResizeEvent* event) override;

  private:
    void SetTimer(int id, int milliseconds);
    void KillTimer(int id);
    /// Starts `work` on a worker thread, counts seconds in the modal popup until TIMER_DONE
    /// (set once the work has ended), then shows the message the work left, if any.
    /// False when the worker could not start (the user has been told).
    bool RunBehindPopup(const std::function<void()>& work);
    /// Marks the free-list rows whose address is saved for a printer.
    void MarkSavedFreeAddresses();
    /// Shows `planned` (saved, not sent) beside the address row `row` answered with.
    void ShowPlanned(int row, const std::string& planned);
    /// The counts beside the lists, for the lists that were filled.
    void ShowCounts();
    void CheckOctet(QLineEdit* box);
    void FillOctets(const QString& address);
    void FitToPage();
    /// Runs `call` on the UI thread, after what is already queued there.
    template <class F>
    void Post(F call);

    CQuorvexDLL m_library;
    qvx::core::LibraryServices m_services{m_library};
    qvx::PopupUi m_ui;
    std::vector<qvx::core::PrinterFields> m_found;  ///< the printers of the last search
    int m_row = -1;
    QLineEdit* m_octet1 = nullptr;
    QLineEdit* m_octet2 = nullptr;
    QLineEdit* m_octet3 = nullptr;
    QLineEdit* m_octet4 = nullptr;
    qvx::ListView* m_list = nullptr;
    qvx::core::BatchTable m_batch;
    int m_batchCount = BATCH_SLOTS;
    qvx::ListView* m_freeList = nullptr;
    WaitPopup* m_popup = nullptr;
    int m_elapsed = 0;
    QFont m_font;
    QLabel* m_steps = nullptr;
    QRect m_stepsBox;              ///< the template's place of the steps text
    QRect m_freeBox;               ///< the template's place of the free list
    QLabel* m_freeNote = nullptr;  ///< what the free list leaves out and why
    QLabel* m_printerCount = nullptr;
    QLabel* m_freeCount = nullptr;
    QRect m_freeCountBox;
    QRect m_freeNoteBox;        ///< the template's place of the note
    bool m_freeListed = false;  ///< the free list holds a search's result (for the map)

    std::map<int, int> m_timers;  ///< window timer ID -> Qt timer ID
    std::thread m_worker;
    std::optional<QString> m_workerMessage;  ///< shown once the popup has closed
};
