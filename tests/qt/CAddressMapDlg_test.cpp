// 地址分布图 over the fake library: opened from the local page's button and from 查看, each cell
// named under the pointer, a click on a free cell filling the octet boxes as a double-click on
// the free list does (and nothing for the other cells), and a /22 that fits without scrolling.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include "CAddressMapDlg.h"
#include "CQuorvexDlg.h"
#include "GuiTest.h"
#include "OwnJournal.h"
#include "Screenshot.h"
#include "SetIp.h"
#include "res/resource.h"

namespace {

/// The lab's /24: printer A at .20, the record keeps .51 for printer 9 (off), .30 answers ARP,
/// everything from .40 up is free.
fake::Script labSite() {
    fake::Script script;
    script.printers = {printerRecord("02-51-56-00-00-01", "QVA0000001", "203.0.113.20")};
    for (int host = 40; host < 255; ++host)
        if (host != 51) script.freeAddresses.push_back("203.0.113." + std::to_string(host));
    return onLabNetwork(script);
}

/// Moves the pointer over cell `index`, as a user does, and returns the status line's text.
QString hover(AddressMapView* view, int index) {
    const QPoint at = view->cellCentre(index);
    QMouseEvent move(QEvent::MouseMove, at, view->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    return view->window()->findChild<QLabel*>(QStringLiteral("mapCell"))->text();
}

QStringList octets(const QWidget* page) {
    QStringList texts;
    for (int id = IDC_EDIT_OCTET1; id <= IDC_EDIT_OCTET4; ++id)
        texts << item<QLineEdit>(page, id)->text();
    return texts;
}

}  // namespace

class CAddressMapDlgTest : public QObject {
    Q_OBJECT

  private slots:
    void aClickOnACell_data() {
        QTest::addColumn<int>("host");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("boxes");  // the octet boxes after the click
        const QStringList untouched{"", "", "", ""};
        QTest::newRow("free") << 77 << QStringLiteral("203.0.113.77：空闲")
                              << QStringList{"203", "0", "113", "77"};
        QTest::newRow("printer") << 20
                                 << QStringLiteral("203.0.113.20：打印机 QVA0000001（02-51-56-00-00-01）")
                                 << untouched;
        QTest::newRow("reserved")
            << 51
            << QStringLiteral("203.0.113.51：已保留给打印机 QVA0000009（02-51-56-00-00-09，自 ") +
                   QString::fromStdString(quorvex::journalTimeForPeople(quorvex::kReservedSince)) +
                   QStringLiteral(" 起）")
            << untouched;
        QTest::newRow("host") << 30 << QStringLiteral("203.0.113.30：主机占用") << untouched;
        QTest::newRow("gateway") << 1 << QStringLiteral("203.0.113.1：网关") << untouched;
        QTest::newRow("this PC") << 10 << QStringLiteral("203.0.113.10：本机") << untouched;
        QTest::newRow("broadcast") << 255 << QStringLiteral("203.0.113.255：网络/广播地址") << untouched;
    }

    // The page's button opens the map of what the page found; a free cell clicked fills the
    // boxes and closes the map, any other cell is only named.
    void aClickOnACell() {
        QFETCH(int, host);
        QFETCH(QString, status);
        QFETCH(QStringList, boxes);
        MessageCapture messages;
        OwnJournal journal;
        QVERIFY(OwnJournal::reserve("QVA0000009", "02-51-56-00-00-09", "203.0.113.51"));
        fake::setScript(labSite());
        SetIp page;
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QTest::mouseClick(item<QPushButton>(&page, IDC_BTN_SEARCH_PRINTERS), Qt::LeftButton);
        QTest::mouseClick(item<QPushButton>(&page, IDC_BTN_SEARCH_FREE), Qt::LeftButton);

        bool seen = false;
        whenModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<CAddressMapDlg*>(modal);
            QVERIFY(dialog);
            seen = true;
            QCOMPARE(dialog->windowTitle(), QStringLiteral("地址分布图"));
            AddressMapView* view = dialog->view();
            QCOMPARE(hover(view, host), status);
            if (host == 77) screenshot(dialog, QStringLiteral("address-map-24"));
            QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, view->cellCentre(host));
            if (dialog->isVisible()) {
                QVERIFY(boxes.first().isEmpty());  // only a free cell closes the map
                dialog->reject();
            }
        });
        QTest::mouseClick(item<QPushButton>(&page, IDC_BTN_ADDRESS_MAP), Qt::LeftButton);
        QVERIFY(seen);
        QCOMPARE(octets(&page), boxes);
        QVERIFY(messages.texts.isEmpty());
    }

    // 查看 → 地址分布图 shows the local page and its map; before a free search the addresses
    // nobody has looked at are 未扫描 and a click on them fills nothing.
    void theViewMenuOpensTheMapOfTheLocalPage() {
        MessageCapture messages;
        OwnJournal journal;
        fake::setScript(labSite());
        CQuorvexDlg main;
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QStringList popups;
        QAction* mapItem = nullptr;
        for (QAction* popup : main.findChild<QMenuBar*>()->actions()) {
            popups << popup->text();
            if (popup->menu())
                for (QAction* action : popup->menu()->actions())
                    if (qvx::actionId(action) == ID_VIEW_ADDRESS_MAP) mapItem = action;
        }
        QVERIFY(popups.contains(QStringLiteral("查看")));
        QVERIFY(mapItem);
        QCOMPARE(mapItem->text(), QStringLiteral("地址分布图…"));
        bool seen = false;
        whenModal([&](QWidget* modal) {
            auto* dialog = qobject_cast<CAddressMapDlg*>(modal);
            QVERIFY(dialog);
            seen = true;
            QCOMPARE(hover(dialog->view(), 77), QStringLiteral("203.0.113.77：未扫描"));
            QTest::mouseClick(dialog->view(), Qt::LeftButton, Qt::NoModifier, dialog->view()->cellCentre(77));
            QVERIFY(dialog->isVisible());
            dialog->reject();
        });
        mapItem->trigger();
        QVERIFY(seen);
        QCOMPARE(octets(main.findChild<SetIp*>()).value(3), QString());
    }

    // A /22 (1024 cells, 32 a row) fits a screen of 768 pixels without a scroll bar.
    void a22FitsWithoutScrolling() {
        quorvex::AddressMapInput input;
        input.local = {"lab0", 2, *quorvex::Ipv4Address::parse("198.18.2.10"), quorvex::maskOfPrefix(22),
                       *quorvex::Ipv4Address::parse("198.18.0.1")};
        input.scanned = quorvex::planFreeScan(input.local, std::nullopt).targets;
        for (std::uint32_t a = 0xC6120100; a < 0xC6120300; a += 3)
            input.freeAddresses.push_back(quorvex::Ipv4Address::fromHostOrder(a));
        input.printers = {{"02-51-56-00-01-01", "QV0101", *quorvex::Ipv4Address::parse("198.18.1.1")}};
        CAddressMapDlg dialog(*quorvex::mapAddresses(input), {});
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(!dialog.findChild<QScrollArea*>());
        QVERIFY2(dialog.height() <= 740, qPrintable(QString::number(dialog.height())));
        QVERIFY(dialog.width() <= 1000);
        QCOMPARE(hover(dialog.view(), 257), QStringLiteral("198.18.1.1：打印机 QV0101（02-51-56-00-01-01）"));
        QCOMPARE(dialog.view()->cellAt(dialog.view()->cellCentre(1023)), 1023);
        screenshot(&dialog, QStringLiteral("address-map-22"));
    }
};

QTEST_MAIN(CAddressMapDlgTest)
#include "CAddressMapDlg_test.moc"
