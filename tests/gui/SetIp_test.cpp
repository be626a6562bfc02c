// The local network page over the fake library: the printer list, the octet rule, double-click
// parsing, the batch table and the batch message.
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringEncoder>
#include <QTest>

#include "GuiTest.h"
#include "ListView.h"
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
    void setHost(const QString& text) const {
        octet(3)->clear();
        QTest::keyClicks(octet(3), text);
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
        Script script = threePrinters();
        script.replies = {"ok-1;", "ok-2;"};
        fake::setScript(script);
        Page p;
        p.click(IDC_BTN_SEARCH_PRINTERS);

        doubleClickRow(p.printers(), 2);  // 203.0.113.20, printer A
        p.setHost(QStringLiteral("50"));
        p.click(IDC_BTN_SAVE);
        QCOMPARE(p.printers()->itemText(2, 2), QStringLiteral("203.0.113.50"));
        p.setHost(QStringLiteral("51"));  // saving the same row again overwrites its slot
        p.click(IDC_BTN_SAVE);

        // a free address composes the new one; the printer row stays the one chosen before
        auto* freeList = item<qvx::ListView>(&p.page, IDC_LIST_FREE);
        freeList->insertListColumn(0, QStringLiteral("可用空闲IP地址"), Qt::AlignLeft, 100);
        freeList->insertItem(0, QStringLiteral("203.0.113.77"));
        doubleClickRow(p.printers(), 0);  // 192.168.1, printer C
        doubleClickRow(freeList, 0);
        QCOMPARE(p.octets(), (QStringList{"203", "0", "113", "77"}));
        p.click(IDC_BTN_SAVE);
        QVERIFY(messages.texts.isEmpty());

        p.click(IDC_BTN_BATCH_SET);
        p.click(IDC_BTN_BATCH_SET);  // a second batch resends every saved entry

        const auto batches = fake::calls().batches;
        QCOMPARE(batches.size(), std::size_t{2});
        for (const auto& batch : batches) {
            QCOMPARE(batch.countIn, 32);
            QVERIFY(!batch.gatewayGiven);
            QVERIFY(!batch.maskGiven);
            const std::vector<std::pair<int, std::string>> expected = {{0, kMacC + "\n203.0.113.77"},
                                                                       {2, kMacA + "\n203.0.113.51"}};
            QCOMPARE(batch.entries, expected);
        }
        QCOMPARE(messages.texts, (QStringList{"ok-1;\nok-2;", "ok-1;\nok-2;"}));
    }

    void newSearchClearsTheBatchTable() {
        MessageCapture messages;
        fake::setScript(threePrinters());
        Page p;
        p.click(IDC_BTN_SEARCH_PRINTERS);
        doubleClickRow(p.printers(), 2);
        p.click(IDC_BTN_SAVE);
        p.click(IDC_BTN_SEARCH_PRINTERS);
        p.click(IDC_BTN_BATCH_SET);

        const auto batches = fake::calls().batches;
        QCOMPARE(batches.size(), std::size_t{1});
        QVERIFY(batches[0].entries.empty());
        QCOMPARE(messages.texts, QStringList{QString()});  // the empty message is shown all the same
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
        QVERIFY(fake::calls().batches.back().entries.empty());
    }

    void batchMessage_data() {
        QTest::addColumn<int>("result");
        QTest::addColumn<QByteArrayList>("replies");
        QTest::addColumn<QString>("message");
        QTest::newRow("one reply per line, in order")
            << 0 << QByteArrayList{"a", "b", "c"} << QStringLiteral("a\nb\nc");
        QTest::newRow("GBK replies read as Chinese")
            << 0 << QByteArrayList{gbk(QStringLiteral("设置成功")), "!"} << QStringLiteral("设置成功\n!");
        QTest::newRow("UTF-8 replies stay UTF-8")
            << 0 << QByteArrayList{"设置成功"} << QStringLiteral("设置成功");
        QTest::newRow("no replies: empty message") << 0 << QByteArrayList{} << QString();
        QTest::newRow("failure names the step")
            << int(QUORVEX_ERR_BIND) << QByteArrayList{"x"}
            << QStringLiteral("批量设置打印机失败：无法绑定本地端口，可能另一个搜索正在进行。");
    }
    void batchMessage() {
        QFETCH(int, result);
        QFETCH(QByteArrayList, replies);
        QFETCH(QString, message);
        MessageCapture messages;
        Script script;
        script.batchResult = result;
        for (const QByteArray& reply : replies)
            script.replies.push_back(reply.toStdString());
        fake::setScript(script);
        Page p;
        p.click(IDC_BTN_BATCH_SET);
        QCOMPARE(messages.texts, QStringList{message});
        QCOMPARE(messages.owners[0], &p.page);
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
