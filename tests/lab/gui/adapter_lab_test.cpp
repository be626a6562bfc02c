// The 网卡 menu over the real library in a lab whose PC has a second adapter on a link of its
// own, with printers behind it: choosing that adapter makes the pages search, scan and send
// there, and choosing the first one again brings them back.
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <set>

#include "CQuorvexDlg.h"
#include "DialogTemplate.h"
#include "ListView.h"
#include "MessageBox.h"
#include "TemporarySettings.h"
#include "lab_state.h"
#include "res/resource.h"

namespace {

using quorvex::lab::Printer;

std::set<std::string> printersOf(const std::string& segment) {
    std::set<std::string> macs;
    for (const Printer& printer : quorvex::lab::current().printers)
        if (printer.segment == segment) macs.insert(printer.mac + " " + printer.address);
    return macs;
}

std::set<std::string> listed(const qvx::ListView& list) {
    std::set<std::string> rows;
    for (int r = 0; r < list.itemCount(); ++r)
        rows.insert((list.itemText(r, 1) + QLatin1Char(' ') + list.itemText(r, 2)).toStdString());
    return rows;
}

/// The addresses the free list shows.
std::set<std::string> freeListed(const qvx::ListView& list) {
    std::set<std::string> shown;
    for (int r = 0; r < list.itemCount(); ++r)
        shown.insert(list.itemText(r, 0).toStdString());
    return shown;
}

/// The 网卡 menu of the menu bar; none when it has none.
QMenu* adapterMenu(const CQuorvexDlg& dlg) {
    QMenu* menu = nullptr;
    for (QAction* action : dlg.findChild<QMenuBar*>()->actions())
        if (action->text() == QStringLiteral("网卡")) menu = action->menu();
    return menu;
}

/// The menu's items as it shows them now.
QStringList itemsOf(QMenu* menu) {
    emit menu->aboutToShow();
    QStringList items;
    for (const QAction* action : menu->actions())
        items << action->text();
    return items;
}

/// Chooses the adapter whose item starts with `prefix`; false when the menu has none.
bool chooseAdapter(QMenu* menu, const std::string& prefix) {
    emit menu->aboutToShow();
    for (QAction* action : menu->actions())
        if (action->text().startsWith(QString::fromStdString(prefix + "  "))) {
            action->trigger();
            return true;
        }
    return false;
}

}  // namespace

class AdapterLabTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        QVERIFY(m_settings.install());
        qvx::setMessageHook([this](QWidget*, const QString& text) { m_messages << text; });
    }

    void choosingTheSecondAdapterFindsThePrintersBehindIt() {
        const auto& lab = quorvex::lab::current();
        const std::string second = lab.value("LAB_SECOND_INTERFACE");
        QVERIFY2(!second.empty(), "the lab has no second adapter");
        QVERIFY(!printersOf("second").empty());

        CQuorvexDlg dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        auto* tab = qvx::bindItem<QTabWidget>(qvx::clientArea(dlg), IDC_TAB_PAGES);
        auto* local = tab->findChild<SetIp*>(QString(), Qt::FindDirectChildrenOnly);
        auto* other = tab->findChild<COtherSetIp*>(QString(), Qt::FindDirectChildrenOnly);
        auto* printers = qvx::bindItem<qvx::ListView>(local, IDC_LIST_PRINTERS);
        auto* free = qvx::bindItem<qvx::ListView>(local, IDC_LIST_FREE);
        const auto click = [](QWidget* page, int id) {
            QTest::mouseClick(qvx::bindItem<QPushButton>(page, id), Qt::LeftButton);
        };

        QMenu* menu = adapterMenu(dlg);
        QVERIFY(menu);
        const QStringList items = itemsOf(menu);
        const QString secondItem =
            QString::fromStdString(second + "  " + lab.value("LAB_SECOND_ADDRESS") + "/24");
        QVERIFY2(items.contains(QStringLiteral("eth0  203.0.113.10/24")), qPrintable(items.join('|')));
        QVERIFY2(items.contains(secondItem), qPrintable(items.join('|')));

        QVERIFY(chooseAdapter(menu, second));
        QVERIFY(dlg.windowTitle().endsWith(secondItem));
        click(local, IDC_BTN_SEARCH_PRINTERS);
        QCOMPARE(listed(*printers), printersOf("second"));

        // the scan runs on the second link: its printers and the PC's own address are not free
        // (the foreign printer of the first link is: it holds that address on another link)
        click(local, IDC_BTN_SEARCH_FREE);
        const std::set<std::string> freeShown = freeListed(*free);
        QVERIFY(!freeShown.empty());
        for (const std::string& address : freeShown)
            QVERIFY2(address.starts_with("198.51.100."), address.c_str());
        QVERIFY(!freeShown.count(lab.value("LAB_SECOND_ADDRESS")));
        for (const Printer& printer : lab.printers)
            if (printer.segment == "second")
                QVERIFY2(!freeShown.count(printer.address), printer.name.c_str());

        // the other page uses the same choice
        tab->setCurrentIndex(1);
        click(other, IDC_BTN_SEARCH_PRINTERS_OTHER);
        QCOMPARE(listed(*other->m_list), printersOf("second"));

        QVERIFY(chooseAdapter(menu, "eth0"));
        tab->setCurrentIndex(0);
        click(local, IDC_BTN_SEARCH_PRINTERS);
        std::set<std::string> firstLink = printersOf("local");
        const std::set<std::string> foreign = printersOf("foreign");
        firstLink.insert(foreign.begin(), foreign.end());
        QCOMPARE(listed(*printers), firstLink);
        QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join('|')));
    }

  private:
    TemporarySettings m_settings;
    QStringList m_messages;
};

QTEST_MAIN(AdapterLabTest)
#include "adapter_lab_test.moc"
