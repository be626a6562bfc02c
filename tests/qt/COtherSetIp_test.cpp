// The other-segment page over the fake library: the search, the context menu, and manual input
// from the menu through the dialog to the one assignment it sends.
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "CModifyDlg.h"
#include "COtherSetIp.h"
#include "GuiTest.h"
#include "IpAddressCtrl.h"
#include "ListView.h"
#include "ModalDriver.h"
#include "PrinterList.h"
#include "res/resource.h"

namespace {

// Answer order A, B, C: the list shows C, B, A.
const std::string kMacA = "00-1B-2C-3D-4E-0A";
const std::string kMacB = "00-1B-2C-3D-4E-0B";
const std::string kMacC = "00-1B-2C-3D-4E-0C";
const QStringList kShownAddresses{QStringLiteral("198.51.100.33"), QStringLiteral("198.51.100.32"),
                                  QStringLiteral("198.51.100.31")};

struct Input {
    QString ip, gateway, mask;  // empty: the field is left blank
};

const Input kValid{QStringLiteral("203.0.113.77"), QStringLiteral("203.0.113.1"),
                   QStringLiteral("255.255.255.0")};

QPoint rowPoint(const qvx::ListView& list, int row) {
    return list.visualRect(list.model()->index(row, 1)).center();
}

// The menu's "manual input" item, chosen with the keyboard as a user would.
void chooseManualInput(QMenu& menu) {
    for (QAction* action : menu.actions()) {
        if (qvx::actionId(action) == ID_MODIFY_MANUAL) menu.setActiveAction(action);
    }
    QTest::keyClick(&menu, Qt::Key_Return);
}

}  // namespace

class COtherSetIpTest : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        m_messages = std::make_unique<MessageCapture>();
        fake::Script script = onLabNetwork({});
        script.printers = {printerRecord(kMacA, "SN0000000A", "198.51.100.31"),
                           printerRecord(kMacB, "SN0000000B", "198.51.100.32"),
                           printerRecord(kMacC, "SN0000000C", "198.51.100.33")};
        fake::setScript(script);
        m_page = std::make_unique<COtherSetIp>();
        m_page->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
        m_list = item<qvx::ListView>(m_page.get(), IDC_LIST_PRINTERS);
        QTest::mouseClick(item<QPushButton>(m_page.get(), IDC_BTN_SEARCH_PRINTERS_OTHER), Qt::LeftButton);
    }
    void cleanup() {
        m_page.reset();
        m_messages.reset();
    }

    void searchListsThePrintersWithSimpleSelect() {
        QCOMPARE(fake::calls().printerSearches, 1);
        QCOMPARE(m_list->columnCount(), 3);
        QCOMPARE(addresses(), kShownAddresses);
        QCOMPARE(m_list->extendedStyle() & 0x100021u, 0x100021u);
        QCOMPARE(m_list->selectionMark(), -1);
    }

    void hintIsRedInTheTemplateFont() {
        auto* hint = item<QLabel>(m_page.get(), IDC_STATIC_HINT);
        QCOMPARE(hint->text(), QStringLiteral("说明：搜索打印机信息后，请右键选择要修改的打印机进行修改。"));
        QCOMPARE(hint->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        QCOMPARE(hint->font(), m_page->font());
        QCOMPARE(m_page->font(), qvx::dialogFont("MS Shell Dlg", 8));
    }

    void rightClickMenuOnlyOnAnItem_data() {
        QTest::addColumn<bool>("onItem");
        QTest::newRow("on an item") << true;
        QTest::newRow("on empty space") << false;
    }
    void rightClickMenuOnlyOnAnItem() {
        QFETCH(bool, onItem);
        QStringList shown;
        ModalDriver<QMenu> menuDriver([&](QMenu& menu) {
            shown << menu.title();
            for (const QAction* action : menu.actions())
                shown << QStringLiteral("%1 %2").arg(qvx::actionId(action)).arg(action->text());
            menu.close();
        });
        const QPoint below(10, m_list->viewport()->height() - 5);
        QTest::mousePress(m_list->viewport(), Qt::RightButton, {}, onItem ? rowPoint(*m_list, 1) : below);
        QTest::mouseRelease(m_list->viewport(), Qt::RightButton, {}, onItem ? rowPoint(*m_list, 1) : below);
        QCoreApplication::processEvents();
        if (onItem) {
            QCOMPARE(shown, (QStringList{QStringLiteral("修改"), QStringLiteral("32772 手动输入")}));
        } else {
            QCOMPARE(menuDriver.seen(), 0);
        }
        QVERIFY(fake::calls().batches.empty());
    }

    // Right-click, choose manual input, type: one assignment with exactly the typed values, the
    // outcome of the printer, and the list searched again shows where it is now.
    void manualInputSendsOneAssignment_data() {
        QTest::addColumn<QStringList>("replies");
        QTest::newRow("printer answered") << QStringList{QStringLiteral("set ok")};
        QTest::newRow("no answer") << QStringList{};
    }
    void manualInputSendsOneAssignment() {
        QFETCH(QStringList, replies);
        fake::Script script = fake::script();
        for (const QString& reply : replies)
            script.replies.push_back(reply.toStdString());
        fake::setScript(script);

        ModalDriver<QMenu> menuDriver(chooseManualInput);
        QString macShown;
        ModalDriver<CModifyDlg> dialogDriver([&](CModifyDlg& dlg) {
            macShown = dlg.m_macEdit->text();
            fillAndConfirm(dlg, kValid);
        });
        QTest::mousePress(m_list->viewport(), Qt::RightButton, {}, rowPoint(*m_list, 1));
        QTest::mouseRelease(m_list->viewport(), Qt::RightButton, {}, rowPoint(*m_list, 1));
        QCoreApplication::processEvents();

        QCOMPARE(menuDriver.seen(), 1);
        QCOMPARE(dialogDriver.seen(), 1);
        QCOMPARE(macShown, QString::fromStdString(kMacB));
        const auto batches = fake::calls().batches;
        QCOMPARE(batches.size(), std::size_t{1});
        QCOMPARE(batches[0].countIn, 32);
        QCOMPARE(batches[0].entries.size(), std::size_t{1});
        QCOMPARE(batches[0].entries[0].first, 0);
        QCOMPARE(batches[0].entries[0].second, kMacB + "\n203.0.113.77");
        QVERIFY(batches[0].gatewayGiven && batches[0].maskGiven);
        QCOMPARE(batches[0].gateway, std::string("203.0.113.1"));
        QCOMPARE(batches[0].mask, std::string("255.255.255.0"));
        QCOMPARE(addresses(),
                 (QStringList{kShownAddresses[0], QStringLiteral("203.0.113.77"), kShownAddresses[2]}));
        QCOMPARE(fake::calls().printerSearches, 2);
        QCOMPARE(m_messages->texts.size(), 1);
        const QString outcome =
            replies.isEmpty() ? QStringLiteral("已确认") : QStringLiteral("已确认\n打印机回复：\nset ok");
        QCOMPARE(m_messages->texts[0],
                 QStringLiteral("SN0000000B  00-1B-2C-3D-4E-0B  198.51.100.32 -> 203.0.113.77  ") + outcome);
    }

    // Through the dialog: a field left blank or typed as 0.0.0.0, or input the address rules
    // refuse, is named while the dialog stays open with what was typed; nothing is sent.
    void refusedInputKeepsTheDialog_data() {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("gateway");
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QString>("message");
        QTest::newRow("all blank") << QString() << QString() << QString()
                                   << QStringLiteral("输入参数不合法：网关未填写。");
        QTest::newRow("address blank")
            << QString() << kValid.gateway << kValid.mask << QStringLiteral("输入参数不合法：IP地址未填写。");
        QTest::newRow("gateway blank")
            << kValid.ip << QString() << kValid.mask << QStringLiteral("输入参数不合法：网关未填写。");
        QTest::newRow("mask blank") << kValid.ip << kValid.gateway << QString()
                                    << QStringLiteral("输入参数不合法：子网掩码未填写。");
        QTest::newRow("mask typed as zeros") << kValid.ip << kValid.gateway << QStringLiteral("0.0.0.0")
                                             << QStringLiteral("输入参数不合法：子网掩码未填写。");
        QTest::newRow("mask not contiguous") << kValid.ip << kValid.gateway << QStringLiteral("255.0.255.0")
                                             << QStringLiteral("子网掩码 255.0.255.0 无效（1位不连续）。");
        QTest::newRow("gateway outside") << QStringLiteral("198.51.100.20") << kValid.gateway << kValid.mask
                                         << QStringLiteral("网关 203.0.113.1 不在网段 198.51.100.0/24 内。");
    }
    void refusedInputKeepsTheDialog() {
        QFETCH(QString, ip);
        QFETCH(QString, gateway);
        QFETCH(QString, mask);
        QFETCH(QString, message);
        QTest::mouseClick(m_list->viewport(), Qt::LeftButton, {}, rowPoint(*m_list, 0));
        bool keptOpen = false;
        QStringList kept;
        QWidget* dialog = nullptr;
        ModalDriver<CModifyDlg> dialogDriver([&](CModifyDlg& dlg) {
            fillAndConfirm(dlg, {ip, gateway, mask});
            keptOpen = dlg.isVisible();
            kept = {dlg.m_ipCtrl->text(), dlg.m_gatewayCtrl->text(), dlg.m_maskCtrl->text()};
            dialog = &dlg;
            QTest::mouseClick(qvx::bindItem<QPushButton>(&dlg, IDCANCEL), Qt::LeftButton);
        });
        runManualInput();
        QCOMPARE(dialogDriver.seen(), 1);
        QVERIFY(keptOpen);
        const auto shown = [](const QString& text) {
            return text.isEmpty() ? QStringLiteral("0.0.0.0") : text;
        };
        QCOMPARE(kept, (QStringList{shown(ip), shown(gateway), shown(mask)}));
        QCOMPARE(m_messages->texts, QStringList{message});
        QCOMPARE(m_messages->owners, QList<QWidget*>{dialog});
        QVERIFY(fake::calls().batches.empty());
        QCOMPARE(addresses(), kShownAddresses);
    }

    // A right-click on a row that is not selected selects it alone, so the highlighted row is
    // the one the dialog is for.
    void rightClickSelectsOnlyTheRowUnderIt() {
        QTest::mouseClick(m_list->viewport(), Qt::LeftButton, {}, rowPoint(*m_list, 0));
        QString dialogMac;
        QList<int> selectedWhenMenuOpened;
        ModalDriver<QMenu> menuDriver([&](QMenu& menu) {
            for (const QModelIndex& index : m_list->selectionModel()->selectedRows())
                selectedWhenMenuOpened << index.row();
            chooseManualInput(menu);
        });
        ModalDriver<CModifyDlg> dialogDriver([&](CModifyDlg& dlg) {
            dialogMac = dlg.m_mac;
            QTest::mouseClick(qvx::bindItem<QPushButton>(&dlg, IDCANCEL), Qt::LeftButton);
        });
        QTest::mouseClick(m_list->viewport(), Qt::RightButton, {}, rowPoint(*m_list, 1));
        QCoreApplication::processEvents();

        QCOMPARE(selectedWhenMenuOpened, QList<int>{1});
        QCOMPARE(dialogMac, QString::fromStdString(kMacB));
        QCOMPARE(m_list->selectionMark(), 1);
        QCOMPARE(m_list->selectionModel()->selectedRows().size(), 1);
    }

    // The serial column starts at W/6 or wider, as its longest text needs (PrinterList_test);
    // its divider drags, and a double-click on it fits the column to its texts.
    void columnsResizeAndFitTheirTexts() {
        QHeaderView* header = m_list->horizontalHeader();
        const int w = m_list->contentsRect().width();
        QVERIFY(m_list->columnWidth(0) >= w / 6);
        const auto divider = [&](int column) {
            return QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) - 1,
                          header->height() / 2);
        };

        QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, divider(0));
        const int serialWidth = m_list->fontMetrics().horizontalAdvance(QStringLiteral("SN0000000A"));
        QVERIFY2(m_list->columnWidth(0) > serialWidth,
                 qPrintable(QStringLiteral("%1 <= %2").arg(m_list->columnWidth(0)).arg(serialWidth)));
        QCOMPARE(m_list->columnWidth(0),
                 std::max(static_cast<QAbstractItemView*>(m_list)->sizeHintForColumn(0),
                          header->sectionSizeHint(0)));

        const int before = m_list->columnWidth(1);
        const QPoint start = divider(1);
        QTest::mousePress(header->viewport(), Qt::LeftButton, {}, start);
        QTest::mouseMove(header->viewport(), start + QPoint(15, 0));
        QTest::mouseMove(header->viewport(), start + QPoint(30, 0));
        QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, start + QPoint(30, 0));
        QCOMPARE(m_list->columnWidth(1), before + 30);
    }

    // With several rows selected, the row of the selection mark is changed, not the one the
    // right-click named.
    void actsOnTheSelectionMark() {
        QTest::mouseClick(m_list->viewport(), Qt::LeftButton, {}, rowPoint(*m_list, 0));
        QTest::mouseClick(m_list->viewport(), Qt::LeftButton, {}, rowPoint(*m_list, 2));
        QCOMPARE(m_list->selectionMark(), 2);
        QCOMPARE(m_list->selectionModel()->selectedRows().size(), 2);

        ModalDriver<QMenu> menuDriver(chooseManualInput);
        int markWhileOpen = -1;
        ModalDriver<CModifyDlg> dialogDriver([&](CModifyDlg& dlg) {
            markWhileOpen = m_list->selectionMark();
            fillAndConfirm(dlg, kValid);
        });
        QTest::mouseClick(m_list->viewport(), Qt::RightButton, {}, rowPoint(*m_list, 0));
        QCoreApplication::processEvents();

        QCOMPARE(markWhileOpen, 2);
        QCOMPARE(dialogDriver.seen(), 1);
        const auto batches = fake::calls().batches;
        QCOMPARE(batches.size(), std::size_t{1});
        QCOMPARE(batches[0].entries[0].second, kMacA + "\n203.0.113.77");
        QCOMPARE(addresses(),
                 (QStringList{kShownAddresses[0], kShownAddresses[1], QStringLiteral("203.0.113.77")}));
    }

    // No row to act on: no dialog, nothing sent. A row without a MAC text says why.
    void nothingToActOn_data() {
        QTest::addColumn<bool>("emptyMacRow");
        QTest::newRow("no selection mark") << false;
        QTest::newRow("row without MAC text") << true;
    }
    void nothingToActOn() {
        QFETCH(bool, emptyMacRow);
        if (emptyMacRow) {
            fake::Script script = fake::script();
            // a record whose MAC field is all zero bytes
            script.printers = {printerRecord(std::string(17, '\0'), "SN0000000X", "198.51.100.40")};
            fake::setScript(script);
            QTest::mouseClick(item<QPushButton>(m_page.get(), IDC_BTN_SEARCH_PRINTERS_OTHER), Qt::LeftButton);
            QTest::mouseClick(m_list->viewport(), Qt::LeftButton, {}, rowPoint(*m_list, 0));
        }
        ModalDriver<CModifyDlg> dialogDriver([](CModifyDlg& dlg) { fillAndConfirm(dlg, kValid); });
        runManualInput();
        QCOMPARE(dialogDriver.seen(), 0);
        QVERIFY(fake::calls().batches.empty());
        QCOMPARE(m_messages->texts.size(), emptyMacRow ? 1 : 0);
    }

    void cancelSendsNothing() {
        QTest::mouseClick(m_list->viewport(), Qt::LeftButton, {}, rowPoint(*m_list, 1));
        ModalDriver<CModifyDlg> dialogDriver([](CModifyDlg& dlg) {
            dlg.m_ipCtrl->setText(kValid.ip);
            dlg.m_gatewayCtrl->setText(kValid.gateway);
            dlg.m_maskCtrl->setText(kValid.mask);
            QTest::mouseClick(qvx::bindItem<QPushButton>(&dlg, IDCANCEL), Qt::LeftButton);
        });
        runManualInput();
        QCOMPARE(dialogDriver.seen(), 1);
        QVERIFY(fake::calls().batches.empty());
        QVERIFY(m_messages->texts.isEmpty());
        QCOMPARE(addresses(), kShownAddresses);
    }

    // A failed assignment is named, the dialog comes back with what was typed, and the row keeps
    // the address the printer still has.
    void failedAssignmentIsShownAndChangesNothing() {
        fake::Script script = fake::script();
        script.batchResult = QUORVEX_ERR_BIND;
        fake::setScript(script);
        QTest::mouseClick(m_list->viewport(), Qt::LeftButton, {}, rowPoint(*m_list, 1));
        QStringList again;
        ModalDriver<CModifyDlg> dialogDriver([&](CModifyDlg& dlg) {
            if (again.isEmpty() && dlg.m_ipCtrl->text() != kValid.ip) {
                fillAndConfirm(dlg, kValid);
                return;
            }
            again = QStringList{dlg.m_ipCtrl->text(), dlg.m_gatewayCtrl->text(), dlg.m_maskCtrl->text()};
            QTest::mouseClick(qvx::bindItem<QPushButton>(&dlg, IDCANCEL), Qt::LeftButton);
        });
        runManualInput();
        QCOMPARE(dialogDriver.seen(), 2);
        QCOMPARE(again, (QStringList{kValid.ip, kValid.gateway, kValid.mask}));
        QCOMPARE(fake::calls().batches.size(), std::size_t{1});
        QCOMPARE(m_messages->texts.size(), 1);
        QVERIFY2(m_messages->texts[0].startsWith(
                     qvx::failureMessage(qvx::core::kManualSetCommand, QUORVEX_ERR_BIND)),
                 qPrintable(m_messages->texts[0]));
        QVERIFY(m_messages->texts[0].contains(QStringLiteral("198.51.100.32 -> 203.0.113.77  未发送")));
        QCOMPARE(addresses(), kShownAddresses);
        QCOMPARE(fake::calls().printerSearches, 1);
    }

  private:
    static void fillAndConfirm(CModifyDlg& dlg, const Input& input) {
        dlg.m_ipCtrl->setText(input.ip);
        dlg.m_gatewayCtrl->setText(input.gateway);
        dlg.m_maskCtrl->setText(input.mask);
        QTest::mouseClick(qvx::bindItem<QPushButton>(&dlg, IDOK), Qt::LeftButton);
    }

    // The menu command as the page receives it once the menu has closed.
    void runManualInput() {
        emit m_page->commandChosen(ID_MODIFY_MANUAL);
        QCoreApplication::processEvents();
    }

    QStringList addresses() const {
        QStringList result;
        for (int row = 0; row < m_list->itemCount(); ++row)
            result << m_list->itemText(row, 2);
        return result;
    }

    std::unique_ptr<MessageCapture> m_messages;
    std::unique_ptr<COtherSetIp> m_page;
    qvx::ListView* m_list = nullptr;
};

QTEST_MAIN(COtherSetIpTest)
#include "COtherSetIp_test.moc"
