// The local network page over the real library in the lab: what the page lists and sends is
// checked against the lab's own description and the printers' logs.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <set>
#include <sstream>

#include "DialogTemplate.h"
#include "ListView.h"
#include "MessageBox.h"
#include "Screenshot.h"
#include "SetIp.h"
#include "lab_process.h"
#include "lab_state.h"
#include "quorvex/journal.h"
#include "res/resource.h"

namespace {

using quorvex::lab::Printer;

struct Page {
    Page() {
        qvx::setMessageHook([this](QWidget*, const QString& text) { messages << text; });
        qvx::setQuestionHook([this](QWidget*, const QString& text) {
            questions << text;
            return answer;
        });
        page.show();
        if (!QTest::qWaitForWindowExposed(&page)) qFatal("page not exposed");
    }
    ~Page() {
        qvx::setMessageHook({});
        qvx::setQuestionHook({});
    }
    qvx::ListView* list(int id) const { return qvx::bindItem<qvx::ListView>(&page, id); }
    void click(int id) const { QTest::mouseClick(qvx::bindItem<QPushButton>(&page, id), Qt::LeftButton); }
    int rowOf(const std::string& mac) const {
        for (int r = 0; r < list(IDC_LIST_PRINTERS)->itemCount(); ++r)
            if (list(IDC_LIST_PRINTERS)->itemText(r, 1).toStdString() == mac) return r;
        return -1;
    }

    void save(int row, const std::string& address) const {
        auto* printers = list(IDC_LIST_PRINTERS);
        QTest::mouseDClick(printers->viewport(), Qt::LeftButton, Qt::NoModifier,
                           printers->visualRect(printers->model()->index(row, 2)).center());
        auto* octet4 = qvx::bindItem<QLineEdit>(&page, IDC_EDIT_OCTET4);
        octet4->clear();
        QTest::keyClicks(octet4, QString::fromStdString(address.substr(address.rfind('.') + 1)));
        click(IDC_BTN_SAVE);
    }

    SetIp page;
    QStringList messages;
    QStringList questions;
    bool answer = true;  ///< what every 确定/取消 question is answered
};

}  // namespace

class GuiLabTest : public QObject {
    Q_OBJECT

  private slots:
    void searchListsThePrinters() {
        const auto& lab = quorvex::lab::current();
        Page p;
        p.click(IDC_BTN_SEARCH_PRINTERS);
        QVERIFY2(p.messages.isEmpty(), qPrintable(p.messages.join(QLatin1Char('|'))));
        auto* list = p.list(IDC_LIST_PRINTERS);
        QCOMPARE(list->itemCount(), static_cast<int>(lab.printers.size()));
        for (const Printer& printer : lab.printers) {
            const int row = p.rowOf(printer.mac);
            QVERIFY2(row >= 0, printer.name.c_str());
            QCOMPARE(list->itemText(row, 0).toStdString(), printer.serial.substr(0, 10));
            QCOMPARE(list->itemText(row, 2).toStdString(), printer.address);
        }
    }

    // One saved entry to a silent address, one to an address a host answers ARP for: the first
    // printer moves and is confirmed, the second is not sent at all.
    void savedEntryAndBatchMoveAPrinter() {
        const auto& lab = quorvex::lab::current();
        const Printer& target = quorvex::lab::printerNamed("p2");
        const Printer& blocked = quorvex::lab::printerNamed("p1");
        const std::string newAddress =
            *quorvex::lab::listWords(lab.value("LAB_SILENT")).rbegin();  // a silent address
        const std::string held = *quorvex::lab::listWords(lab.value("LAB_ARP_ONLY")).begin();
        Page p;
        p.click(IDC_BTN_SEARCH_PRINTERS);
        const int row = p.rowOf(target.mac);
        const int blockedRow = p.rowOf(blocked.mac);
        QVERIFY(row >= 0 && blockedRow >= 0);
        auto* list = p.list(IDC_LIST_PRINTERS);
        p.save(row, newAddress);
        // the plan stands beside the address the printer answered with
        QCOMPARE(list->itemText(row, 2).toStdString(), target.address + " → " + newAddress);
        p.save(blockedRow, held);
        p.save(p.rowOf(quorvex::lab::printerNamed("p3").mac), newAddress);  // saved already: refused
        QCOMPARE(p.messages.size(), 1);
        QVERIFY2(p.messages[0].contains(QStringLiteral("已保存给另一台打印机")), qPrintable(p.messages[0]));
        p.messages.clear();
        p.click(IDC_BTN_BATCH_SET);

        // the plan is asked first (answered 确定), then the batch reports
        QVERIFY(!p.questions.isEmpty());
        QVERIFY2(p.questions[0].contains(QStringLiteral("确定发送吗？")), qPrintable(p.questions[0]));
        QCOMPARE(p.messages.size(), 1);
        const QString& report = p.messages[0];
        QVERIFY2(report.contains(QString::fromStdString(" -> " + newAddress + "  已确认")),
                 qPrintable(report));
        QVERIFY2(report.contains(QString::fromStdString(" -> " + held + "  未发送（IP地址 " + held +
                                                        " 已被其他主机使用")),
                 qPrintable(report));
        QVERIFY2(report.contains(QStringLiteral("打印机回复：")), "the printer's reply is shown");
        const auto moved = quorvex::lab::moveLines(target, 1);
        QCOMPARE(moved.size(), std::size_t{1});
        QCOMPARE(quorvex::lab::movedTo(moved[0]), newAddress);
        QVERIFY2(
            moved[0].ends_with("mask " + lab.value("LAB_PC_MASK") + " gateway " + lab.value("LAB_GATEWAY")),
            moved[0].c_str());
        // nothing refused was sent: no other printer saw a request
        for (const Printer& other : lab.printers)
            if (other.name != target.name)
                QVERIFY2(quorvex::lab::moveLines(other, 0).empty(), other.name.c_str());

        // the page searched again: the list shows it at its new address
        QCOMPARE(list->itemText(p.rowOf(target.mac), 2).toStdString(), newAddress);
        QCOMPARE(list->itemText(p.rowOf(blocked.mac), 2).toStdString(), blocked.address);
    }

    // The record keeps a silent address for a printer that is switched off: the free search leaves
    // it out and says so, saving it for a printer of the lab is refused naming the holder, and no
    // printer is sent anything.
    void aReservedAddressIsLeftOutAndRefused() {
        const auto& lab = quorvex::lab::current();
        const auto silent = quorvex::lab::listWords(lab.value("LAB_SILENT"));
        const std::string reserved = *silent.begin();
        quorvex::JournalRow row;
        row.time = quorvex::journalTimeNow();
        row.run = quorvex::newJournalRun();
        row.face = "cli";
        row.command = "assign";
        row.serial = "QVOFF00001";
        row.mac = "02-51-56-0F-0F-01";  // no printer of the lab
        row.newAddress = reserved;
        row.outcome = quorvex::JournalOutcome::Confirmed;
        quorvex::JournalWriter writer(quorvex::journalPath());
        QVERIFY(!writer.open() && !writer.append(row));

        Page p;
        p.click(IDC_BTN_SEARCH_FREE);
        QVERIFY2(p.messages.isEmpty(), qPrintable(p.messages.join(QLatin1Char('|'))));
        auto* free = p.list(IDC_LIST_FREE);
        QCOMPARE(free->itemCount(), static_cast<int>(silent.size()) - 1);
        for (int r = 0; r < free->itemCount(); ++r)
            QVERIFY(free->itemText(r, 0).toStdString() != reserved);
        QCOMPARE(qvx::bindItem<QLabel>(&p.page, IDC_STATIC_FREE_NOTE)->text(),
                 QStringLiteral("已略去 1 个保留给离线打印机的地址"));

        p.click(IDC_BTN_SEARCH_PRINTERS);
        const Printer& target = quorvex::lab::printerNamed("p1");
        p.save(p.rowOf(target.mac), reserved);
        QCOMPARE(p.messages.size(), 1);
        QVERIFY2(p.messages[0].contains(QString::fromStdString(
                     "IP地址 " + reserved + " 已保留给打印机 QVOFF00001（02-51-56-0F-0F-01，自 ")),
                 qPrintable(p.messages[0]));
        p.click(IDC_BTN_BATCH_SET);  // nothing saved: nothing to send
        for (const Printer& printer : lab.printers)
            QVERIFY2(quorvex::lab::moveLines(printer, 0).empty(), printer.name.c_str());
        screenshot(&p.page, QStringLiteral("local-page-reserved-address"));
    }

    // A host of the LAN answers the search for ever new made-up MACs, faster than the PC reads:
    // its answers fill the page's 32 rows before the printers' are read, and still every printer
    // is listed, at the latest after the technician searches again.
    void searchUnderAFloodOfMadeUpPrintersListsTheRealOnes() {
        const auto& lab = quorvex::lab::current();
        const std::string ready = lab.folder + "/gui-flood.ready";
        quorvex::lab::Background flood(
            lab.value("LAB_PREFIX") + "gw",
            {QUORVEX_LAB_FLOOD, "--kind", "macs", "--seconds", "60", "--ready-file", ready}, ready);
        QVERIFY(flood.ready());
        Page p;
        auto* list = p.list(IDC_LIST_PRINTERS);
        std::set<std::string> missing;
        for (const Printer& printer : lab.printers)
            missing.insert(printer.mac);
        for (int search = 0; search < 3 && !missing.empty(); ++search) {
            p.click(IDC_BTN_SEARCH_PRINTERS);
            QVERIFY2(p.messages.isEmpty(), qPrintable(p.messages.join(QLatin1Char('|'))));
            QVERIFY(list->itemCount() <= PRINTER_SLOTS);
            for (const Printer& printer : lab.printers)
                if (const int row = p.rowOf(printer.mac); row >= 0) {
                    QCOMPARE(list->itemText(row, 2).toStdString(), printer.address);
                    missing.erase(printer.mac);
                }
        }
        screenshot(&p.page, QStringLiteral("local-page-under-a-flood"));
        if (!missing.empty()) QFAIL((*missing.begin() + " was missing from three searches").c_str());
    }

    void freeSearchListsTheSilentAddresses() {
        const auto silent = quorvex::lab::listWords(quorvex::lab::current().value("LAB_SILENT"));
        Page p;
        p.click(IDC_BTN_SEARCH_FREE);
        QVERIFY2(p.messages.isEmpty(), qPrintable(p.messages.join(QLatin1Char('|'))));
        auto* list = p.list(IDC_LIST_FREE);
        std::set<std::string> shown;
        for (int r = 0; r < list->itemCount(); ++r)
            shown.insert(list->itemText(r, 0).toStdString());
        QCOMPARE(static_cast<std::size_t>(list->itemCount()), shown.size());
        QCOMPARE(shown, silent);
    }

    void oneKeyMovesEveryPrinter() {
        const auto& lab = quorvex::lab::current();
        const auto silent = quorvex::lab::listWords(lab.value("LAB_SILENT"));
        Page p;
        // first the plan, cancelled: nothing is sent
        p.answer = false;
        p.click(IDC_BTN_ONE_KEY);
        QCOMPARE(p.questions.size(), 1);
        for (const Printer& printer : lab.printers)
            QVERIFY2(p.questions[0].contains(QString::fromStdString(printer.mac)), printer.name.c_str());
        QVERIFY2(p.messages.isEmpty(), qPrintable(p.messages.join(QLatin1Char('|'))));
        for (const Printer& printer : lab.printers)
            QVERIFY2(quorvex::lab::moveLines(printer, 0).empty(), printer.name.c_str());

        p.answer = true;
        p.click(IDC_BTN_ONE_KEY);
        QCOMPARE(p.questions.size(), 2);
        QCOMPARE(p.messages.size(), 1);
        QVERIFY2(!p.messages[0].contains(QStringLiteral("失败")), qPrintable(p.messages[0]));
        QCOMPARE(p.messages[0].count(QStringLiteral("已确认")), static_cast<int>(lab.printers.size()));

        std::set<std::string> given;
        for (const Printer& printer : lab.printers) {
            const auto moved = quorvex::lab::moveLines(printer, 1);
            QCOMPARE(moved.size(), std::size_t{1});
            const std::string to = quorvex::lab::movedTo(moved[0]);
            QVERIFY2(silent.count(to), moved[0].c_str());
            given.insert(to);
        }
        QCOMPARE(given.size(), lab.printers.size());  // no address given twice

        // the page searched again: every printer answers from its new address
        auto* list = p.list(IDC_LIST_PRINTERS);
        QCOMPARE(list->itemCount(), static_cast<int>(lab.printers.size()));
        for (int r = 0; r < list->itemCount(); ++r)
            QVERIFY(given.count(list->itemText(r, 2).toStdString()));
    }
};

QTEST_MAIN(GuiLabTest)
#include "gui_lab_test.moc"
