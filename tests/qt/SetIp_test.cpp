// The local network page over the fake library: the printer list, the octet rule, double-click
// parsing, the batch table and the batch message.
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringEncoder>
#include <QTest>

#include "GuiTest.h"
#include "ListView.h"
#include "OwnJournal.h"
#include "SetIp.h"
#include "res/resource.h"

using fake::Script;

namespace {

const std::string kMacA = "02-51-56-00-00-01";
const std::string kMacB = "02-51-56-00-00-02";
const std::string kMacC = "02-51-56-00-00-03";

Script threePrinters() {
    Script script;
    script.printers = {printerRecord(kMacA, "QVA0000001", "203.0.113.20"),
                       printerRecord(kMacB, "QVA0000002", "10.255.3.7"),
                       printerRecord(kMacC, "QVA0000003", "192.168.1")};
    return script;
}

QByteArray gbk(const QString& text) {
    return QStringEncoder("GBK").encode(text);
}

// A shown page with its controls.
struct Page {
    Page() {
        page.show();
        if (!QTest::qWaitForWindowExposed(&page)) qFatal("page not exposed");
    }
    QLineEdit* octet(int i) const { return item<QLineEdit>(&page, IDC_EDIT_OCTET1 + i); }
    QStringList octets() const {
        return {octet(0)->text(), octet(1)->text(), octet(2)->text(), octet(3)->text()};
    }
    qvx::ListView* printers() const { return item<qvx::ListView>(&page, IDC_LIST_PRINTERS); }
    void click(int id) const { QTest::mouseClick(item<QPushButton>(&page, id), Qt::LeftButton); }
    /// The boxes as a double-click on a free address of the PC's network fills them.
    void compose(const QString& host) const {
        const QStringList network{QStringLiteral("203"), QStringLiteral("0"), QStringLiteral("113")};
        for (int i = 0; i < 3; ++i)
            octet(i)->setText(network[i]);
        setHost(host);
    }
    void setHost(const QString& text) const {
        octet(3)->clear();
        QTest::keyClicks(octet(3), text);
    }
    /// Searches, then saves printer A (the list's third row, 203.0.113.20) for 203.0.113.50.
    void searchAndSavePrinterA() const {
        click(IDC_BTN_SEARCH_PRINTERS);
        doubleClickRow(printers(), 2);
        setHost(QStringLiteral("50"));
        click(IDC_BTN_SAVE);
    }

    SetIp page;
};

}  // namespace

class SetIpTest : public QObject {
    Q_OBJECT

  private slots:
    void printerListColumnsAndReverseOrder() {
        MessageCapture messages;
        fake::setScript(threePrinters());
        Page p;
        auto* list = p.printers();
        QCOMPARE(list->columnCount(), 0);  // no columns before the first search
        QCOMPARE(item<qvx::ListView>(&p.page, IDC_LIST_FREE)->columnCount(), 0);

        p.click(IDC_BTN_SEARCH_PRINTERS);

        QCOMPARE(fake::calls().printerCountsIn, std::vector<int>{32});
        QCOMPARE(list->columnCount(), 3);
        const int w = list->contentsRect().width();
        const struct {
            const char* heading;
            int width;
            Qt::Alignment alignment;
        } columns[] = {{"序列号", w / 6, Qt::AlignHCenter},
                       {"MAC地址", w / 3, Qt::AlignHCenter},
                       {"IP地址", w / 3, Qt::AlignLeft}};
        for (int c = 0; c < 3; ++c) {
            QCOMPARE(list->horizontalHeaderItem(c)->text(), QString::fromUtf8(columns[c].heading));
            // serial and MAC at least their share, wider where their longest texts need it; the
            // address gives up what they take beyond the list (PrinterList_test)
            if (c < 2) QVERIFY(list->columnWidth(c) >= columns[c].width);
            QCOMPARE(Qt::Alignment(list->horizontalHeaderItem(c)->textAlignment()) & Qt::AlignHorizontal_Mask,
                     columns[c].alignment);
        }
        // the last answer stands first
        QCOMPARE(list->itemCount(), 3);
        const QStringList expected[] = {{"QVA0000003", QString::fromStdString(kMacC), "192.168.1"},
                                        {"QVA0000002", QString::fromStdString(kMacB), "10.255.3.7"},
                                        {"QVA0000001", QString::fromStdString(kMacA), "203.0.113.20"}};
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c)
                QCOMPARE(list->itemText(r, c), expected[r][c]);
            QCOMPARE(list->rowHeight(r), 25);
        }
        QVERIFY(list->showGrid());
        QCOMPARE(list->selectionBehavior(), QAbstractItemView::SelectRows);
        QVERIFY(messages.texts.isEmpty());

        // a second search empties the list before it fills it
        Script one;
        one.printers = {printerRecord(kMacA, "QVA0000001", "203.0.113.20")};
        fake::setScript(one);
        p.click(IDC_BTN_SEARCH_PRINTERS);
        QCOMPARE(list->columnCount(), 3);
        QCOMPARE(list->itemCount(), 1);
    }

    void failedSearchNamesTheStep_data() {
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("step");
        QTest::newRow("bind") << int(QUORVEX_ERR_BIND) << QStringLiteral("无法绑定本地端口");
        QTest::newRow("no address") << int(QUORVEX_ERR_HOST_ADDRESS)
                                    << QStringLiteral("本机没有可用的IPv4地址");
        QTest::newRow("socket") << int(QUORVEX_ERR_SOCKET) << QStringLiteral("无法创建UDP套接字");
    }
    void failedSearchNamesTheStep() {
        QFETCH(int, result);
        QFETCH(QString, step);
        MessageCapture messages;
        Script script = threePrinters();
        script.printerResult = result;
        fake::setScript(script);
        Page p;
        p.click(IDC_BTN_SEARCH_PRINTERS);

        QCOMPARE(p.printers()->columnCount(), 3);
        QCOMPARE(p.printers()->itemCount(), 0);
        QCOMPARE(messages.texts.size(), 1);
        QVERIFY2(messages.texts[0].startsWith(QStringLiteral("搜索打印机信息失败")),
                 qPrintable(messages.texts[0]));
        QVERIFY2(messages.texts[0].contains(step), qPrintable(messages.texts[0]));
        QCOMPARE(messages.owners[0], &p.page);
    }

    void doubleClickFillsTheOctets_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<QStringList>("octets");
        QTest::addColumn<QStringList>("messages");
        // rows: 0 = 192.168.1, 1 = 10.255.3.7, 2 = 203.0.113.20
        QTest::newRow("three parts") << 0 << QStringList{"192", "168", "1", ""} << QStringList{};
        QTest::newRow("255 in the second octet")
            << 1 << QStringList{"10", "198", "3", "7"} << QStringList{"seg >= 255"};
        QTest::newRow("four parts") << 2 << QStringList{"203", "0", "113", "20"} << QStringList{};
        QTest::newRow("below the last row") << -1 << QStringList{"", "", "", ""} << QStringList{};
    }
    void doubleClickFillsTheOctets() {
        QFETCH(int, row);
        QFETCH(QStringList, octets);
        QFETCH(QStringList, messages);
        MessageCapture capture;
        fake::setScript(threePrinters());
        Page p;
        p.click(IDC_BTN_SEARCH_PRINTERS);
        for (int i = 0; i < 4; ++i)
            p.octet(i)->setText(QStringLiteral("9"));

        doubleClickRow(p.printers(), row);

        QCOMPARE(p.octets(), octets);
        QCOMPARE(capture.texts, messages);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(p.octet(i)->maxLength(), 3);
        QCOMPARE(p.octet(3)->isEnabled(), true);
        QCOMPARE(p.octet(0)->isEnabled(), false);
    }

    void octetRuleWhileTyping_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("messages");
        QTest::newRow("254 passes") << "254"
                                    << "254" << 0;
        QTest::newRow("255 is replaced") << "255"
                                         << "198" << 1;
        QTest::newRow("300 is replaced") << "300"
                                         << "198" << 1;
        // no limit before the first double-click: the fourth key lands after the replacement
        QTest::newRow("2550 before any double-click") << "2550"
                                                      << "1980" << 1;
        QTest::newRow("letters are not typed") << "1a2"
                                               << "12" << 0;
    }
    void octetRuleWhileTyping() {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(int, messages);
        MessageCapture capture;
        Page p;
        p.setHost(typed);
        QCOMPARE(p.octet(3)->text(), shown);
        QCOMPARE(capture.texts.size(), messages);
        if (messages) QCOMPARE(capture.texts[0], QStringLiteral("seg >= 255"));
    }

    void saveOverwriteAndBatch() {
        MessageCapture messages;
        Script script = onLabNetwork(threePrinters());
        script.replies = {kMacA + " ok", kMacC + " ok"};
        fake::setScript(script);
        Page p;
        p.searchAndSavePrinterA();
        QCOMPARE(p.printers()->itemText(2, 2), QStringLiteral("203.0.113.20 → 203.0.113.50"));
        p.setHost(QStringLiteral("51"));  // saving the same row again overwrites its slot
        p.click(IDC_BTN_SAVE);

        // a free address composes the new one; the printer row stays the one chosen before
        auto* freeList = item<qvx::ListView>(&p.page, IDC_LIST_FREE);
        freeList->insertListColumn(0, QStringLiteral("可用空闲IP地址"), Qt::AlignLeft, 100);
        freeList->insertItem(0, QStringLiteral("203.0.113.77"));
        freeList->insertItem(1, QStringLiteral("203.0.113.51"));
        doubleClickRow(p.printers(), 0);  // 192.168.1, printer C
        doubleClickRow(freeList, 0);
        QCOMPARE(p.octets(), (QStringList{"203", "0", "113", "77"}));
        p.click(IDC_BTN_SAVE);
        QVERIFY(messages.texts.isEmpty());
        // the saved addresses are marked in the free list; a marked row still fills the boxes
        QCOMPARE(freeList->itemText(0, 0), QStringLiteral("203.0.113.77（已保存）"));
        QCOMPARE(freeList->itemText(1, 0), QStringLiteral("203.0.113.51（已保存）"));
        doubleClickRow(freeList, 1);
        QCOMPARE(p.octets(), (QStringList{"203", "0", "113", "51"}));

        messages.answers << true;  // the plan accepted
        p.click(IDC_BTN_BATCH_SET);
        const auto calls = fake::calls();
        QCOMPARE(calls.batches.size(), std::size_t{1});
        const auto& batch = calls.batches[0];
        QCOMPARE(batch.countIn, 32);
        QVERIFY(!batch.gatewayGiven);
        QVERIFY(!batch.maskGiven);
        const std::vector<std::pair<int, std::string>> expected = {{0, kMacC + "\n203.0.113.77"},
                                                                   {1, kMacA + "\n203.0.113.51"}};
        QCOMPARE(batch.entries, expected);
        // probed before sending, found again and asked by ARP after
        QCOMPARE(calls.probes.front(), (std::vector<std::string>{"203.0.113.77", "203.0.113.51"}));
        QCOMPARE(messages.texts.size(), 1);
        const QString& report = messages.texts[0];
        QVERIFY2(report.contains(
                     QStringLiteral("QVA0000003  02-51-56-00-00-03  192.168.1 -> 203.0.113.77  已确认")),
                 qPrintable(report));
        QVERIFY2(report.contains(
                     QStringLiteral("QVA0000001  02-51-56-00-00-01  203.0.113.20 -> 203.0.113.51  已确认")),
                 qPrintable(report));
        QVERIFY2(report.endsWith(QStringLiteral("打印机回复：\n02-51-56-00-00-01 ok\n02-51-56-00-00-03 ok")),
                 qPrintable(report));

        // the list shows where the printers are now, the free list lost what was given out
        QCOMPARE(calls.printerSearches, 2);
        QCOMPARE(p.printers()->itemText(2, 2), QStringLiteral("203.0.113.51"));
        QCOMPARE(p.printers()->itemText(0, 2), QStringLiteral("203.0.113.77"));
        QCOMPARE(freeList->itemCount(), 0);
        // the new search cleared the table: a second batch has nothing to send
        p.click(IDC_BTN_BATCH_SET);
        QCOMPARE(fake::calls().batches.size(), std::size_t{1});
        QCOMPARE(messages.texts.last(), QStringLiteral("没有要设置的打印机。"));
    }

    void saveRefusalsNameTheAddress_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty last box") << QString() << QStringLiteral("IP地址不完整：第4段为空。");
        QTest::newRow("network address")
            << QStringLiteral("0") << QStringLiteral("IP地址 203.0.113.0 是网段 203.0.113.0/24 的网络地址。");
        QTest::newRow("this PC's address")
            << QStringLiteral("10") << QStringLiteral("IP地址 203.0.113.10 是本机的地址。");
        QTest::newRow("saved for another printer")
            << QStringLiteral("50")
            << QStringLiteral("IP地址 203.0.113.50 已保存给另一台打印机（02-51-56-00-00-01）。");
    }
    void saveRefusalsNameTheAddress() {
        QFETCH(QString, host);
        QFETCH(QString, message);
        MessageCapture messages;
        fake::setScript(onLabNetwork(threePrinters()));
        Page p;
        p.searchAndSavePrinterA();
        doubleClickRow(p.printers(), 1);  // printer B
        p.compose(host);
        messages.texts.clear();
        const QString shown = p.printers()->itemText(1, 2);

        p.click(IDC_BTN_SAVE);
        QCOMPARE(messages.texts, QStringList{message});
        QCOMPARE(p.printers()->itemText(1, 2), shown);
        messages.answers << true;  // the plan accepted
        p.click(IDC_BTN_BATCH_SET);
        const auto batches = fake::calls().batches;
        QCOMPARE(batches.size(), std::size_t{1});
        QCOMPARE(batches[0].entries.size(), std::size_t{1});  // printer A alone
    }

    // The record keeps .51 for a printer that is off: the free list leaves it out and says so
    // under the list; saving it for another printer is refused, naming the printer that holds it.
    void reservedAddressesAreLeftOutOfTheFreeListAndNotSaved() {
        MessageCapture messages;
        OwnJournal journal;
        QVERIFY(OwnJournal::reserve("QVA0000009", "02-51-56-00-00-09", "203.0.113.51"));
        Script script = onLabNetwork(threePrinters());
        script.freeAddresses = {"203.0.113.50", "203.0.113.51", "203.0.113.52"};
        fake::setScript(script);
        Page p;
        auto* note = item<QLabel>(&p.page, IDC_STATIC_FREE_NOTE);
        QCOMPARE(note->text(), QString());
        p.click(IDC_BTN_SEARCH_FREE);
        auto* freeList = item<qvx::ListView>(&p.page, IDC_LIST_FREE);
        QCOMPARE(freeList->itemCount(), 2);
        QCOMPARE(freeList->itemText(0, 0), QStringLiteral("203.0.113.50"));
        QCOMPARE(freeList->itemText(1, 0), QStringLiteral("203.0.113.52"));
        QCOMPARE(note->text(), QStringLiteral("已略去 1 个保留给离线打印机的地址"));
        QVERIFY(note->isVisible());
        QVERIFY(!note->geometry().intersects(freeList->geometry()));
        QVERIFY(!note->geometry().intersects(item<QPushButton>(&p.page, IDC_BTN_BATCH_SET)->geometry()));

        p.click(IDC_BTN_SEARCH_PRINTERS);
        doubleClickRow(p.printers(), 2);  // printer A
        p.setHost(QStringLiteral("51"));
        p.click(IDC_BTN_SAVE);
        QCOMPARE(messages.texts.size(), 1);
        QVERIFY2(messages.texts[0].startsWith(
                     QStringLiteral("IP地址 203.0.113.51 已保留给打印机 QVA0000009（02-51-56-00-00-09，自 ")),
                 qPrintable(messages.texts[0]));
        QVERIFY(messages.texts[0].endsWith(QStringLiteral("可在操作记录中释放保留。")));
        p.click(IDC_BTN_BATCH_SET);
        QVERIFY(fake::calls().batches.empty());

        // a new free search with nothing reserved says nothing
        QVERIFY(QFile::remove(journal.path()));
        p.click(IDC_BTN_SEARCH_FREE);
        QCOMPARE(freeList->itemCount(), 3);
        QCOMPARE(note->text(), QString());
    }

    void batchWithAHeldTarget() {
        MessageCapture messages;
        Script script = onLabNetwork(threePrinters());
        script.heldBy["203.0.113.51"] = "02-99-00-00-00-09";
        fake::setScript(script);
        Page p;
        p.searchAndSavePrinterA();
        doubleClickRow(p.printers(), 0);
        p.compose(QStringLiteral("51"));
        p.click(IDC_BTN_SAVE);

        messages.answers << true;  // the plan accepted
        p.click(IDC_BTN_BATCH_SET);
        const auto batches = fake::calls().batches;
        QCOMPARE(batches.size(), std::size_t{1});
        QCOMPARE(batches[0].entries,
                 (std::vector<std::pair<int, std::string>>{{0, kMacA + "\n203.0.113.50"}}));
        QCOMPARE(messages.texts.size(), 1);
        QVERIFY2(messages.texts[0].contains(
                     QStringLiteral("192.168.1 -> 203.0.113.51  未发送（IP地址 203.0.113.51 "
                                    "已被其他主机使用（02-99-00-00-00-09）。）")),
                 qPrintable(messages.texts[0]));
        // no reply text is needed: the search and ARP find the printer at its new address
        QVERIFY2(messages.texts[0].contains(QStringLiteral("203.0.113.20 -> 203.0.113.50  已确认")),
                 qPrintable(messages.texts[0]));
    }

    void batchWhereArpCannotAsk_data() {
        QTest::addColumn<bool>("sendAnyway");
        QTest::newRow("send unchecked") << true;
        QTest::newRow("keep") << false;
    }
    void batchWhereArpCannotAsk() {
        QFETCH(bool, sendAnyway);
        MessageCapture messages;
        messages.answers = {true, sendAnyway};  // the plan, then whether to send unchecked
        Script script = onLabNetwork(threePrinters());
        script.arpStarts = false;
        script.replies = {kMacA + " ok"};
        fake::setScript(script);
        Page p;
        p.searchAndSavePrinterA();
        p.click(IDC_BTN_BATCH_SET);

        QCOMPARE(messages.questions.size(), 2);
        QVERIFY2(messages.questions[1].contains(QStringLiteral("本机无法发送ARP查询")),
                 qPrintable(messages.questions[1]));
        QCOMPARE(fake::calls().batches.size(), std::size_t(sendAnyway ? 1 : 0));
        QCOMPARE(messages.texts.size(), 1);
        QVERIFY2(messages.texts[0].contains(
                     sendAnyway ? QStringLiteral("已回复，未确认（未检查是否已被占用")
                                : QStringLiteral("未发送（无法检查是否已被占用，已取消发送）")),
                 qPrintable(messages.texts[0]));
    }

    void batchFailureNamesTheStep() {
        MessageCapture messages;
        Script script = onLabNetwork(threePrinters());
        script.batchResult = QUORVEX_ERR_BIND;
        fake::setScript(script);
        Page p;
        p.searchAndSavePrinterA();
        messages.answers << true;  // the plan accepted
        p.click(IDC_BTN_BATCH_SET);
        QCOMPARE(messages.texts.size(), 1);
        QVERIFY2(messages.texts[0].startsWith(
                     QStringLiteral("批量设置打印机失败：无法绑定本地端口，可能另一个搜索正在进行。\n")),
                 qPrintable(messages.texts[0]));
        QVERIFY(messages.texts[0].contains(QStringLiteral("203.0.113.20 -> 203.0.113.50  未发送")));
        QCOMPARE(messages.owners[0], &p.page);
        QCOMPARE(fake::calls().printerSearches, 1);  // nothing moved: no new search
    }

    void newSearchClearsTheBatchTable() {
        MessageCapture messages;
        fake::setScript(onLabNetwork(threePrinters()));
        Page p;
        p.click(IDC_BTN_SEARCH_PRINTERS);
        doubleClickRow(p.printers(), 2);
        p.click(IDC_BTN_SAVE);
        p.click(IDC_BTN_SEARCH_PRINTERS);
        p.click(IDC_BTN_BATCH_SET);

        QVERIFY(fake::calls().batches.empty());
        QCOMPARE(messages.texts, QStringList{QStringLiteral("没有要设置的打印机。")});
    }

    void saveWithoutAChosenPrinter_data() {
        QTest::addColumn<QString>("before");
        QTest::newRow("before any double-click") << "none";
        QTest::newRow("double-click below the rows") << "miss";
        QTest::newRow("row gone after a new search") << "shrunk";
        QTest::newRow("row without a MAC text") << "nomac";
    }
    void saveWithoutAChosenPrinter() {
        QFETCH(QString, before);
        MessageCapture messages;
        Script script = threePrinters();
        if (before == QLatin1String("nomac"))
            // a record whose MAC field is empty: zero bytes up to the serial number at offset 18
            script.printers = {std::string(18, '\0') + "QVA0000009\n203.0.113.9"};
        fake::setScript(script);
        Page p;
        p.click(IDC_BTN_SEARCH_PRINTERS);
        if (before == QLatin1String("miss")) doubleClickRow(p.printers(), -1);
        if (before == QLatin1String("nomac")) doubleClickRow(p.printers(), 0);
        if (before == QLatin1String("shrunk")) {
            doubleClickRow(p.printers(), 2);
            Script one;
            one.printers = {printerRecord(kMacA, "QVA0000001", "203.0.113.20")};
            fake::setScript(one);
            p.click(IDC_BTN_SEARCH_PRINTERS);
        }
        const QString shown = p.printers()->itemText(0, 2);
        p.setHost(QStringLiteral("60"));
        messages.texts.clear();

        p.click(IDC_BTN_SAVE);
        QCOMPARE(messages.texts.size(), 1);
        if (before == QLatin1String("nomac")) {
            QVERIFY(messages.texts[0].contains(QStringLiteral("MAC")));
        } else {
            QVERIFY2(messages.texts[0].contains(QStringLiteral("双击")), qPrintable(messages.texts[0]));
        }
        QCOMPARE(p.printers()->itemText(0, 2), shown);
        p.click(IDC_BTN_BATCH_SET);
        QVERIFY(fake::calls().batches.empty());
    }

    void batchRepliesFollowTheOutcome_data() {
        QTest::addColumn<QByteArrayList>("replies");
        QTest::addColumn<QString>("message");
        QTest::newRow("one reply per line, in order")
            << QByteArrayList{"a", "b", "c"} << QStringLiteral("\n打印机回复：\na\nb\nc");
        QTest::newRow("GBK replies read as Chinese") << QByteArrayList{gbk(QStringLiteral("设置成功")), "!"}
                                                     << QStringLiteral("\n打印机回复：\n设置成功\n!");
        QTest::newRow("UTF-8 replies stay UTF-8")
            << QByteArrayList{"设置成功"} << QStringLiteral("\n打印机回复：\n设置成功");
        QTest::newRow("no replies") << QByteArrayList{} << QStringLiteral("  已确认");
    }
    void batchRepliesFollowTheOutcome() {
        QFETCH(QByteArrayList, replies);
        QFETCH(QString, message);
        MessageCapture messages;
        Script script = onLabNetwork(threePrinters());
        for (const QByteArray& reply : replies)
            script.replies.push_back(reply.toStdString());
        fake::setScript(script);
        Page p;
        p.searchAndSavePrinterA();
        messages.answers << true;  // the plan accepted
        p.click(IDC_BTN_BATCH_SET);
        QCOMPARE(messages.texts.size(), 1);
        QVERIFY2(messages.texts[0].startsWith(
                     QStringLiteral("QVA0000001  02-51-56-00-00-01  203.0.113.20 -> 203.0.113.50  ")),
                 qPrintable(messages.texts[0]));
        QVERIFY2(messages.texts[0].endsWith(message), qPrintable(messages.texts[0]));
    }

    void stepsTextInRedArial() {
        Page p;
        auto* steps = item<QLabel>(&p.page, IDC_STATIC_STEPS);
        QCOMPARE(steps->text().split(QLatin1Char('\n')).size(), 7);
        QVERIFY(steps->text().startsWith(QStringLiteral("1. 把打印机和运行此软件的电脑连在同一局域网。")));
        QCOMPARE(steps->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        QCOMPARE(steps->font().family(), QStringLiteral("arial"));
        // 7.9 points at 96 dpi, as Windows sizes it; smaller only when seven lines need it
        QVERIFY(steps->font().pixelSize() <= 11 && steps->font().pixelSize() >= 8);
        // other statics keep the page's colour
        QVERIFY(p.page.palette().color(QPalette::WindowText) != QColor(255, 0, 0));
    }
};

QTEST_MAIN(SetIpTest)
#include "SetIp_test.moc"
