// What the pages show and ask, over the fake library: a saved address marked as planned beside
// the printer's own, the counts beside the lists, the free list by address and without what a
// sending gave, the batch's plan asked first, the warning icon on refusals, the other page's
// double-click, and the export dialog's folder. With QUORVEX_SCREENSHOTS set (the .x11 run),
// the marked rows and the plan box as a user sees them.
#include <QAbstractProxyModel>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include "CModifyDlg.h"
#include "COtherSetIp.h"
#include "CQuorvexDlg.h"
#include "FileDialog.h"
#include "GuiTest.h"
#include "ListView.h"
#include "ModalDriver.h"
#include "OwnJournal.h"
#include "Screenshot.h"
#include "SetIp.h"
#include "TemporarySettings.h"
#include "res/resource.h"

namespace {

const std::string kMacA = "02-51-56-00-00-01";
const std::string kMacB = "02-51-56-00-00-02";

// Two printers of the PC's network, three free addresses in no order.
fake::Script twoPrinters() {
    fake::Script script;
    script.printers = {printerRecord(kMacA, "QVA0000001", "203.0.113.20"),
                       printerRecord(kMacB, "QVA0000002", "203.0.113.21")};
    script.freeAddresses = {"203.0.113.101", "203.0.113.9", "203.0.113.30"};
    return onLabNetwork(script);
}

QStringList column(const qvx::ListView* list, int col) {
    QStringList texts;
    for (int row = 0; row < list->itemCount(); ++row)
        texts << list->itemText(row, col);
    return texts;
}

struct Main {
    Main() {
        dlg.show();
        if (!QTest::qWaitForWindowExposed(&dlg)) qFatal("main dialog not exposed");
        auto* tab = item<QTabWidget>(qvx::clientArea(dlg), IDC_TAB_PAGES);
        local = tab->findChild<SetIp*>(QString(), Qt::FindDirectChildrenOnly);
        other = tab->findChild<COtherSetIp*>(QString(), Qt::FindDirectChildrenOnly);
    }
    void click(QWidget* page, int id) const {
        QTest::mouseClick(item<QPushButton>(page, id), Qt::LeftButton);
    }
    qvx::ListView* printers() const { return item<qvx::ListView>(local, IDC_LIST_PRINTERS); }
    qvx::ListView* free() const { return item<qvx::ListView>(local, IDC_LIST_FREE); }
    QString count(QWidget* page, int id) const { return item<QLabel>(page, id)->text(); }
    /// Saves the printer at `row` of the local list for 203.0.113.<host>.
    void save(int row, const QString& host) const {
        doubleClickRow(printers(), row);
        auto* last = item<QLineEdit>(local, IDC_EDIT_OCTET4);
        last->clear();
        QTest::keyClicks(last, host);
        click(local, IDC_BTN_SAVE);
    }
    void exportList() const {
        for (QAction* action : dlg.findChild<QMenuBar*>()->actions())
            if (action->text() == QStringLiteral("文件")) action->menu()->actions()[0]->trigger();
    }

    CQuorvexDlg dlg;
    SetIp* local = nullptr;
    COtherSetIp* other = nullptr;
};

}  // namespace

class ShownListsTest : public QObject {
    Q_OBJECT

  private slots:
    // 保存 puts the new address beside the printer's own, marked; the row reads back the plan,
    // the column shows it whole, and the lists count their rows.
    void aSavedRowShowsItsPlanBesideTheAddressItAnsweredWith() {
        MessageCapture messages;
        OwnJournal journal;
        fake::setScript(twoPrinters());
        Main m;
        m.click(m.local, IDC_BTN_SEARCH_PRINTERS);
        m.click(m.local, IDC_BTN_SEARCH_FREE);
        QCOMPARE(m.count(m.local, IDC_STATIC_PRINTER_COUNT), QStringLiteral("2 台打印机"));
        QCOMPARE(m.count(m.local, IDC_STATIC_FREE_COUNT), QStringLiteral("3 个空闲IP"));
        // the free list reads by address, whatever order the scan answered in
        QCOMPARE(column(m.free(), 0), (QStringList{"203.0.113.9", "203.0.113.30", "203.0.113.101"}));

        m.save(1, QStringLiteral("9"));  // printer A, listed second
        QVERIFY2(messages.texts.isEmpty(), qPrintable(messages.texts.join('\n')));
        const QString cell = m.printers()->itemText(1, 2);
        QCOMPARE(cell, QStringLiteral("203.0.113.20 → 203.0.113.9"));
        QVERIFY(m.printers()->columnWidth(2) >= m.printers()->fontMetrics().horizontalAdvance(cell));
        QCOMPARE(m.free()->itemText(0, 0), QStringLiteral("203.0.113.9（已保存）"));
        // double-clicking the saved row again fills the boxes with its plan
        doubleClickRow(m.printers(), 0);
        doubleClickRow(m.printers(), 1);
        QCOMPARE(item<QLineEdit>(m.local, IDC_EDIT_OCTET4)->text(), QStringLiteral("9"));
        screenshot(&m.dlg, QStringLiteral("local-page-planned-rows"));
    }

    // 批量设置打印机 shows its plan and asks 确定发送吗？; 取消 (the default) sends nothing. On 确定
    // both lists show what the printers answer and the free list loses what was given.
    void theBatchAsksItsPlanFirst() {
        MessageCapture messages;
        OwnJournal journal;
        fake::setScript(twoPrinters());
        Main m;
        m.click(m.local, IDC_BTN_SEARCH_PRINTERS);
        m.click(m.local, IDC_BTN_SEARCH_FREE);
        m.save(1, QStringLiteral("101"));  // A
        m.save(0, QStringLiteral("30"));   // B
        m.click(m.local, IDC_BTN_BATCH_SET);
        QCOMPARE(messages.questions.size(), 1);
        const QString plan = messages.questions[0];
        QCOMPARE(plan, QStringLiteral("批量设置将设置以下打印机：\n"
                                      "QVA0000002  02-51-56-00-00-02  203.0.113.21 -> 203.0.113.30  掩码 "
                                      "255.255.255.0  网关 203.0.113.1\n"
                                      "QVA0000001  02-51-56-00-00-01  203.0.113.20 -> 203.0.113.101  掩码 "
                                      "255.255.255.0  网关 203.0.113.1\n"
                                      "确定发送吗？"));
        QVERIFY(fake::calls().batches.empty());
        QVERIFY(fake::calls().probes.empty());
        QCOMPARE(m.printers()->itemText(1, 2), QStringLiteral("203.0.113.20 → 203.0.113.101"));

        messages.answers << true;
        m.click(m.local, IDC_BTN_BATCH_SET);
        QCOMPARE(fake::calls().batches.size(), std::size_t{1});
        // the printers answer from their new addresses, unmarked; the free list keeps only .9
        QCOMPARE(column(m.printers(), 2), (QStringList{"203.0.113.30", "203.0.113.101"}));
        QCOMPARE(column(m.free(), 0), QStringList{"203.0.113.9"});
        QCOMPARE(m.count(m.local, IDC_STATIC_FREE_COUNT), QStringLiteral("1 个空闲IP"));
    }

    // One-key's addresses leave the free list too; a plan saved for an address it did not give
    // stays, beside where the printer answers now.
    void oneKeyTakesWhatItGaveFromTheFreeList() {
        MessageCapture messages;
        OwnJournal journal;
        fake::Script script = twoPrinters();
        script.printers.pop_back();  // printer A alone
        fake::setScript(script);
        Main m;
        m.click(m.local, IDC_BTN_SEARCH_PRINTERS);
        m.click(m.local, IDC_BTN_SEARCH_FREE);
        messages.answers << true;
        m.click(m.local, IDC_BTN_ONE_KEY);
        QCOMPARE(messages.questions.size(), 1);
        QVERIFY2(messages.questions[0].contains(QStringLiteral("掩码 255.255.255.0  网关 203.0.113.1")),
                 qPrintable(messages.questions[0]));
        QCOMPARE(fake::calls().batches.size(), std::size_t{1});
        const QString given =
            QString::fromStdString(fake::calls().batches[0].entries[0].second).section('\n', 1);
        QVERIFY(!column(m.free(), 0).contains(given));
        QCOMPARE(m.free()->itemCount(), 2);
        QCOMPARE(m.count(m.local, IDC_STATIC_FREE_COUNT), QStringLiteral("2 个空闲IP"));
        QCOMPARE(m.printers()->itemText(0, 2), given);
    }

    // A manual move on the other page is shown on the local page too, and the other way round.
    void aSendingOfOnePageRefreshesTheOther() {
        MessageCapture messages;
        OwnJournal journal;
        fake::setScript(twoPrinters());
        Main m;
        m.click(m.local, IDC_BTN_SEARCH_PRINTERS);
        m.click(m.other, IDC_BTN_SEARCH_PRINTERS_OTHER);
        m.click(m.local, IDC_BTN_SEARCH_FREE);
        m.save(0, QStringLiteral("30"));  // B's plan: kept, its address was not given
        const int searches = fake::calls().printerSearches;
        emit m.other->addressesGiven({"203.0.113.9"});
        QCOMPARE(fake::calls().printerSearches, searches + 1);
        QCOMPARE(column(m.free(), 0), (QStringList{"203.0.113.30（已保存）", "203.0.113.101"}));
        QCOMPARE(m.printers()->itemText(0, 2), QStringLiteral("203.0.113.21 → 203.0.113.30"));
        emit m.local->addressesGiven({"203.0.113.30"});
        QCOMPARE(fake::calls().printerSearches, searches + 2);
        QCOMPARE(m.count(m.other, IDC_STATIC_PRINTER_COUNT), QStringLiteral("2 台打印机"));
    }

    // A refusal's box carries the warning icon; a report's does not.
    void refusalsCarryTheWarningIcon() {
        MessageCapture messages;
        fake::setScript(twoPrinters());
        Main m;
        m.click(m.local, IDC_BTN_SEARCH_PRINTERS);
        m.save(0, QStringLiteral("10"));  // the PC's own address
        QCOMPARE(messages.texts, QStringList{QStringLiteral("IP地址 203.0.113.10 是本机的地址。")});
        QVERIFY(qvx::lastMessageWarned());
        qvx::showMessage(m.local, QStringLiteral("x"));
        QVERIFY(!qvx::lastMessageWarned());
    }

    // A double-click on a printer of the other page opens 手动输入 as the context menu does.
    void theOtherPageOpensManualInputOnADoubleClick() {
        MessageCapture messages;
        fake::setScript(twoPrinters());
        COtherSetIp page;
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QTest::mouseClick(item<QPushButton>(&page, IDC_BTN_SEARCH_PRINTERS_OTHER), Qt::LeftButton);
        QCOMPARE(item<QLabel>(&page, IDC_STATIC_PRINTER_COUNT)->text(), QStringLiteral("2 台打印机"));
        QString mac;
        ModalDriver<CModifyDlg> driver([&](CModifyDlg& dialog) {
            mac = dialog.m_mac;
            dialog.reject();
        });
        doubleClickRow(page.m_list, 1);
        QTRY_COMPARE(driver.seen(), 1);
        QCOMPARE(mac, QString::fromStdString(kMacA));
        QVERIFY(fake::calls().batches.empty());
    }

    // The export dialog opens in the documents folder, then in the folder last saved in; the
    // type column says 文件夹 in Chinese.
    void theExportDialogOpensInTheLastFolderUsed() {
        TemporarySettings settings;
        QVERIFY(settings.install());
        QCOMPARE(qvx::exportStartFolder(),
                 QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
        MessageCapture messages;
        fake::setScript(twoPrinters());
        Main m;
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
        QStringList opened;
        QString typeOfSub;
        ModalDriver<QFileDialog> driver([&](QFileDialog& dialog) {
            opened << QDir(dialog.directory()).absolutePath();
            if (opened.size() == 2) {
                QAbstractItemModel* model = dialog.proxyModel();
                const auto* files = qobject_cast<QFileSystemModel*>(dialog.findChild<QFileSystemModel*>());
                if (model && files) {
                    const QModelIndex sub = dialog.proxyModel()->mapFromSource(
                        files->index(dir.filePath(QStringLiteral("sub")), 2));
                    typeOfSub = model->data(sub).toString();
                }
            }
            // a new file each time: no question whether to replace one
            dialog.selectFile(dir.filePath(QStringLiteral("lists%1.csv").arg(opened.size())));
            QMetaObject::invokeMethod(&dialog, "accept");
        });
        m.exportList();
        m.exportList();
        QCOMPARE(driver.seen(), 2);
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (QFileInfo(documents).isDir()) QCOMPARE(opened[0], QDir(documents).absolutePath());
        QCOMPARE(opened[1], QDir(dir.path()).absolutePath());
        QCOMPARE(qvx::exportStartFolder(), QDir(dir.path()).absolutePath());
        QCOMPARE(typeOfSub, QStringLiteral("文件夹"));
    }

    // The plan box as a user sees it: each line whole, 取消 the default.
    void thePlanBoxShowsEachLineWhole() {
        const QString plan = QStringLiteral(
            "批量设置将设置以下打印机：\n"
            "QVA0000002  02-51-56-00-00-02  203.0.113.21 -> 203.0.113.30  掩码 255.255.255.0  网关 "
            "203.0.113.1\n"
            "QVA0000001  02-51-56-00-00-01  203.0.113.20 -> 203.0.113.101  掩码 255.255.255.0  网关 "
            "203.0.113.1\n确定发送吗？");
        QWidget owner;
        owner.show();
        bool whole = false;
        QString defaultButton;
        ModalDriver<QDialog> driver([&](QDialog& box) {
            if (auto* label = box.findChild<QLabel*>(QStringLiteral("qvx_plan_text")))
                whole = !label->wordWrap() && label->width() >= label->sizeHint().width() &&
                        label->text() == plan;
            for (QPushButton* button : box.findChildren<QPushButton*>())
                if (button->isDefault()) defaultButton = button->text();
            screenshot(&box, QStringLiteral("batch-plan-box"));
            box.reject();
        });
        QVERIFY(!qvx::askPlan(&owner, plan));
        QCOMPARE(driver.seen(), 1);
        QVERIFY(whole);
        QCOMPARE(defaultButton, QStringLiteral("取消"));
    }
};

QTEST_MAIN(ShownListsTest)
#include "ShownLists_test.moc"
