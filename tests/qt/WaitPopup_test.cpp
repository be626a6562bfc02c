// The local page's long-running commands over the fake library: the worker behind the counting
// wait popup, the free list, and the one-key pairing.
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

#include "GuiTest.h"
#include "ListView.h"
#include "SetIp.h"
#include "WaitPopup.h"
#include "res/resource.h"

using fake::Script;

namespace {

std::vector<std::string> freeAddresses(int first, int count) {
    std::vector<std::string> result;
    for (int i = 0; i < count; ++i)
        result.push_back("203.0.113." + std::to_string(first + i));
    return result;
}

std::string mac(int i) {
    return "02-51-56-00-00-0" + std::to_string(i);
}

std::vector<std::string> printers(int count) {
    std::vector<std::string> result;
    for (int i = 0; i < count; ++i)
        result.push_back(
            printerRecord(mac(i), "QVA000000" + std::to_string(i), "10.0.0." + std::to_string(i)));
    return result;
}

struct Page {
    Page() {
        page.show();
        if (!QTest::qWaitForWindowExposed(&page)) qFatal("page not exposed");
    }
    qvx::ListView* freeList() const { return item<qvx::ListView>(&page, IDC_LIST_FREE); }
    void click(int id) const { QTest::mouseClick(item<QPushButton>(&page, id), Qt::LeftButton); }

    SetIp page;
};

}  // namespace

class WaitPopupTest : public QObject {
    Q_OBJECT

  private slots:
    void popupCountsUntilTheWorkerEnds() {
        MessageCapture messages;
        Script script;
        script.freeAddresses = freeAddresses(30, 3);
        script.holdFreeScan = true;
        script.progressEnded = 120;
        fake::setScript(script);
        Page p;

        QStringList counts;
        bool checked = false;
        whenModal([&](QWidget* modal) {
            auto* popup = qobject_cast<WaitPopup*>(modal);
            QVERIFY(popup);
            checked = true;
            auto* elapsed = item<QLabel>(popup, IDC_STATIC_ELAPSED);
            counts << elapsed->text();  // the template's text during the first second
            QVERIFY(popup->windowTitle().isEmpty());
            QVERIFY(!(popup->windowFlags() & Qt::WindowCloseButtonHint));
            QVERIFY(popup->findChildren<QPushButton*>().isEmpty());
            // a window manager would title it after the program and add buttons: it draws its
            // own caption bar instead, above the template's client area
            QVERIFY(popup->windowFlags() & Qt::FramelessWindowHint);
            QVERIFY(popup->captionHeight() > 0);
            QVERIFY(elapsed->y() > popup->captionHeight());
            // the probes ended so far, beside the seconds, from the scan's own reports
            QTRY_COMPARE(popup->m_progressText->text(), QStringLiteral("已完成 120/254"));
            QVERIFY(popup->m_progressText->geometry().bottom() < popup->height());
            QCOMPARE(popup->pos(), p.page.mapToGlobal(QPoint(0, 0)));
            // neither the keyboard nor the window manager ends it while the worker runs
            QTest::keyClick(popup, Qt::Key_Escape);
            QTest::keyClick(popup, Qt::Key_Return);
            popup->close();
            QVERIFY(popup->isVisible());
            QTest::qWait(1300);
            counts << elapsed->text();
            QTest::qWait(1000);
            counts << elapsed->text();
            QVERIFY(fake::freeScanWaiting());
            fake::releaseFreeScan();
        });
        p.click(IDC_BTN_SEARCH_FREE);

        QVERIFY(checked);
        QCOMPARE(counts, (QStringList{"1/s", "1/s", "2/s"}));
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(messages.texts.isEmpty());
        QCOMPARE(fake::calls().freeCountsIn, std::vector<int>{255});
    }

    void freeListByAddress_data() {
        QTest::addColumn<int>("result");
        QTest::addColumn<QStringList>("addresses");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("shownRows");
        QTest::newRow("by address, not in the scan's order")
            << 0 << QStringList{"203.0.113.9", "203.0.113.3", "203.0.113.200"} << QString()
            << QStringList{"203.0.113.3", "203.0.113.9", "203.0.113.200"};
        QTest::newRow("none free") << 0 << QStringList{} << QString() << QStringList{};
        QTest::newRow("failed scan") << int(QUORVEX_ERR_STARTUP) << QStringList{"203.0.113.9"}
                                     << QStringLiteral("搜索可用空闲IP失败：网络服务无法启动。")
                                     << QStringList{};
    }
    void freeListByAddress() {
        QFETCH(int, result);
        QFETCH(QStringList, addresses);
        QFETCH(QString, message);
        QFETCH(QStringList, shownRows);
        MessageCapture messages;
        Script script;
        script.freeResult = result;
        for (const QString& a : addresses)
            script.freeAddresses.push_back(a.toStdString());
        fake::setScript(script);
        Page p;

        p.click(IDC_BTN_SEARCH_FREE);
        p.click(IDC_BTN_SEARCH_FREE);  // a second search starts afresh

        auto* list = p.freeList();
        QCOMPARE(list->columnCount(), 1);
        QCOMPARE(list->horizontalHeaderItem(0)->text(), QStringLiteral("可用空闲IP地址"));
        QCOMPARE(list->columnWidth(0), list->contentsRect().width() - 10);
        QStringList shown;
        for (int r = 0; r < list->itemCount(); ++r)
            shown << list->itemText(r, 0);
        QCOMPARE(shown, shownRows);
        const QStringList expected = message.isEmpty() ? QStringList{} : QStringList{message, message};
        QCOMPARE(messages.texts, expected);
        QVERIFY(!messages.shownOverModal.contains(true));
    }

    void oneKeyShowsItsPlanFirst_data() {
        QTest::addColumn<int>("printerCount");
        QTest::addColumn<int>("freeCount");
        QTest::addColumn<int>("paired");
        QTest::addColumn<bool>("accept");
        QTest::newRow("three printers, 200 free") << 3 << 200 << 3 << true;
        QTest::newRow("three printers, one free") << 3 << 1 << 1 << true;
        QTest::newRow("plan cancelled") << 3 << 200 << 3 << false;
        QTest::newRow("no printer") << 0 << 5 << 0 << true;
    }
    void oneKeyShowsItsPlanFirst() {
        QFETCH(int, printerCount);
        QFETCH(int, freeCount);
        QFETCH(int, paired);
        QFETCH(bool, accept);
        MessageCapture messages;
        messages.answers = {accept};
        Script script = onLabNetwork({});
        script.printers = printers(printerCount);
        script.freeAddresses = freeAddresses(100, freeCount);
        script.replies = {"r1;", "r2;"};
        fake::setScript(script);
        Page p;

        p.click(IDC_BTN_ONE_KEY);

        const auto calls = fake::calls();
        QCOMPARE(std::vector<std::string>(calls.order.begin(), calls.order.begin() + 2),
                 (std::vector<std::string>{"free", "printers"}));
        QCOMPARE(calls.freeCountsIn, std::vector<int>{255});
        QCOMPARE(calls.printerCountsIn.front(), 32);
        if (paired == 0) {
            QVERIFY(messages.questions.isEmpty());
            QCOMPARE(messages.texts, QStringList{QStringLiteral("没有可设置的打印机，未发送。")});
            QVERIFY(calls.batches.empty());
            return;
        }
        QCOMPARE(messages.questions.size(), 1);
        const QString& plan = messages.questions[0];
        for (int i = 0; i < paired; ++i) {
            const QString line = QStringLiteral("QVA000000%1  02-51-56-00-00-0%1  10.0.0.%1 -> 203.0.113.%2")
                                     .arg(i)
                                     .arg(100 + i);
            QVERIFY2(plan.contains(line), qPrintable(plan));
        }
        if (paired < printerCount) {
            QVERIFY2(plan.contains(QStringLiteral("以下打印机不设置：")), qPrintable(plan));
            QVERIFY2(plan.contains(QStringLiteral(
                         "QVA0000002  02-51-56-00-00-02  10.0.0.2  未发送（没有可用空闲IP地址）")),
                     qPrintable(plan));
        }
        if (!accept) {
            QCOMPARE(calls.order.size(), std::size_t{2});  // nothing probed, nothing sent
            QVERIFY(messages.texts.isEmpty());
            return;
        }
        const auto& batch = calls.batches.at(0);
        QCOMPARE(batch.countIn, 32);
        QVERIFY(!batch.gatewayGiven && !batch.maskGiven);
        std::vector<std::pair<int, std::string>> expected;
        for (int i = 0; i < paired; ++i)
            expected.emplace_back(i, mac(i) + "\n203.0.113." + std::to_string(100 + i));
        QCOMPARE(batch.entries, expected);
        QCOMPARE(calls.order[2], std::string("probe"));  // checked before sending

        QCOMPARE(messages.texts.size(), 1);
        QVERIFY2(messages.texts[0].contains(QStringLiteral("10.0.0.0 -> 203.0.113.100  已确认")),
                 qPrintable(messages.texts[0]));
        QVERIFY2(messages.texts[0].contains(QStringLiteral("打印机回复：\nr1;\nr2;")),
                 qPrintable(messages.texts[0]));
        QVERIFY(!messages.shownOverModal.contains(true));
        QVERIFY(!QApplication::activeModalWidget());
        // the printer list is searched again afterwards
        QCOMPARE(fake::calls().printerSearches, 2);
    }

    void oneKeyFailureSendsNothing_data() {
        QTest::addColumn<int>("freeResult");
        QTest::addColumn<int>("printerResult");
        QTest::addColumn<QString>("message");
        QTest::newRow("scan failed") << int(QUORVEX_ERR_HOST_ADDRESS) << 0
                                     << QStringLiteral(
                                            "一键配网（搜索可用空闲IP）失败：本机没有可用的IPv4地址。");
        QTest::newRow("printer search failed")
            << 0 << int(QUORVEX_ERR_BIND)
            << QStringLiteral("一键配网（搜索打印机信息）失败：无法绑定本地端口，可能另一个搜索正在进行。");
    }
    void oneKeyFailureSendsNothing() {
        QFETCH(int, freeResult);
        QFETCH(int, printerResult);
        QFETCH(QString, message);
        MessageCapture messages;
        Script script;
        script.printers = printers(2);
        script.freeAddresses = freeAddresses(100, 5);
        script.freeResult = freeResult;
        script.printerResult = printerResult;
        fake::setScript(script);
        Page p;
        p.click(IDC_BTN_ONE_KEY);
        QVERIFY(fake::calls().batches.empty());
        QCOMPARE(messages.texts, QStringList{message});
    }

    // A scan that could ask no ARP question (SendARP unsupported) fails with the same result as
    // one whose network service did not start; the message names the ARP query, not the service.
    void scanWithoutArpSaysSo_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("lacksArp");
        QTest::addColumn<QString>("message");
        const QString arp = QStringLiteral("无法进行ARP查询，无法搜索空闲IP。");
        QTest::newRow("free search, no ARP") << int(IDC_BTN_SEARCH_FREE) << true << arp;
        QTest::newRow("one-key, no ARP") << int(IDC_BTN_ONE_KEY) << true << arp;
        QTest::newRow("free search, no network service")
            << int(IDC_BTN_SEARCH_FREE) << false << QStringLiteral("搜索可用空闲IP失败：网络服务无法启动。");
        QTest::newRow("one-key, no network service")
            << int(IDC_BTN_ONE_KEY) << false
            << QStringLiteral("一键配网（搜索可用空闲IP）失败：网络服务无法启动。");
    }
    void scanWithoutArpSaysSo() {
        QFETCH(int, button);
        QFETCH(bool, lacksArp);
        QFETCH(QString, message);
        MessageCapture messages;
        Script script;
        script.printers = printers(2);
        script.freeResult = QUORVEX_ERR_STARTUP;
        script.freeLacksArp = lacksArp;
        fake::setScript(script);
        Page p;
        p.click(button);
        QCOMPARE(messages.texts, QStringList{message});
        QCOMPARE(p.freeList()->itemCount(), 0);
        QVERIFY(fake::calls().batches.empty());
    }

    // Under a window manager (the xcb platform: tests/x11/with-display.sh) the popup's X window
    // has no title: the manager would show one wherever it names windows, and Qt names a window
    // without a title after the program.
    void popupHasNoCaptionTextUnderAWindowManager() {
        if (QGuiApplication::platformName() != QStringLiteral("xcb")) QSKIP("needs an X display (xcb)");
        if (QStandardPaths::findExecutable(QStringLiteral("xprop")).isEmpty())
            QSKIP("needs xprop (x11-utils)");
        QCoreApplication::setApplicationName(QStringLiteral("Quorvex"));  // as the program names itself
        MessageCapture messages;
        Script script;
        script.holdFreeScan = true;
        fake::setScript(script);
        Page p;
        QString properties;
        bool checked = false;
        whenModal([&](QWidget* modal) {
            auto* popup = qobject_cast<WaitPopup*>(modal);
            QVERIFY(popup);
            checked = true;
            QTest::qWait(200);  // the window manager takes the window over
            QProcess xprop;
            xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(popup->winId()),
                                                  QStringLiteral("_NET_WM_NAME"), QStringLiteral("WM_NAME"),
                                                  QStringLiteral("_NET_WM_VISIBLE_NAME")});
            QVERIFY(xprop.waitForFinished(5000));
            properties = QString::fromUtf8(xprop.readAllStandardOutput());
            fake::releaseFreeScan();
        });
        p.click(IDC_BTN_SEARCH_FREE);
        QVERIFY(checked);
        // each name present and empty ("NAME(TYPE) = "), the window manager's own one included
        const QStringList lines = properties.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        for (const QString& line : lines) {
            const qsizetype equals = line.indexOf(QStringLiteral(" = "));
            QVERIFY2(equals > 0, qPrintable(line));
            const QString value = line.mid(equals + 3).trimmed();
            QVERIFY2(value.isEmpty() || value == QStringLiteral("\"\""), qPrintable(line));
        }
    }
};

QTEST_MAIN(WaitPopupTest)
#include "WaitPopup_test.moc"
