// The other-segment page over the real library in the lab: a foreign-segment printer is moved
// by manual input, with a gateway and mask unlike the PC's, and the simulator shows the move.
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <set>
#include <sstream>

#include "CModifyDlg.h"
#include "COtherSetIp.h"
#include "DialogTemplate.h"
#include "IpAddressCtrl.h"
#include "ListView.h"
#include "MessageBox.h"
#include "ModalDriver.h"
#include "lab_state.h"
#include "res/resource.h"

namespace {

using quorvex::lab::Printer;

const QString kGateway = QStringLiteral("198.51.100.126");
const QString kMask = QStringLiteral("255.255.255.128");

// A foreign-segment host number no printer of the lab uses, inside the typed /25.
std::string unusedForeignAddress() {
    std::set<std::string> used;
    for (const Printer& p : quorvex::lab::current().printers)
        used.insert(p.address);
    for (int host = 77; host < 126; ++host) {
        const std::string candidate = "198.51.100." + std::to_string(host);
        if (!used.count(candidate)) return candidate;
    }
    qFatal("no free foreign address");
}

void type(const QString& keys) {
    for (const QChar key : keys)
        QTest::keyClick(QApplication::focusWidget(), key.toLatin1());
}

/// The list's row of the printer with this MAC; -1 when it lists none.
int rowOf(const qvx::ListView& list, const std::string& mac) {
    int row = -1;
    for (int r = 0; r < list.itemCount(); ++r)
        if (list.itemText(r, 1).toStdString() == mac) row = r;
    return row;
}

/// Chooses manual input in the printer list's context menu.
void chooseManualInput(QMenu& menu) {
    for (QAction* action : menu.actions())
        if (qvx::actionId(action) == ID_MODIFY_MANUAL) menu.setActiveAction(action);
    QTest::keyClick(&menu, Qt::Key_Return);
}

/// Types the new address, the gateway and a mask the library would refuse, confirms, then puts
/// the right mask and confirms again; whether the refusal kept the dialog open with what was typed.
bool typeARefusedMaskThenTheRightOne(CModifyDlg& dlg, const std::string& newAddress) {
    if (!QTest::qWaitForWindowActive(&dlg)) {
        dlg.reject();  // the checks after it fail
        return false;
    }
    dlg.m_ipCtrl->setFocus();
    type(QString::fromStdString(newAddress));
    dlg.m_gatewayCtrl->setFocus();
    type(kGateway);
    dlg.m_maskCtrl->setFocus();
    type(QStringLiteral("255.0.255.0"));
    QTest::mouseClick(qvx::bindItem<QPushButton>(&dlg, IDOK), Qt::LeftButton);
    const bool keptOpen = dlg.isVisible() && dlg.m_ipCtrl->text() == QString::fromStdString(newAddress);
    dlg.m_maskCtrl->setText(kMask);
    QTest::mouseClick(qvx::bindItem<QPushButton>(&dlg, IDOK), Qt::LeftButton);
    return keptOpen;
}

}  // namespace

class OtherPageLabTest : public QObject {
    Q_OBJECT

  private slots:
    void manualInputMovesAForeignPrinter() {
        const auto& lab = quorvex::lab::current();
        const Printer& target = quorvex::lab::printerNamed("f1");
        QVERIFY(target.address.starts_with("198.51.100."));
        const std::string newAddress = unusedForeignAddress();
        QVERIFY(lab.value("LAB_PC_MASK") != kMask.toStdString());

        QStringList messages;
        qvx::setMessageHook([&](QWidget*, const QString& text) { messages << text; });
        // where ARP cannot ask for the new address, the page asks whether to send unchecked: yes
        qvx::setQuestionHook([](QWidget*, const QString&) { return true; });
        COtherSetIp page;
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QTest::mouseClick(qvx::bindItem<QPushButton>(&page, IDC_BTN_SEARCH_PRINTERS_OTHER), Qt::LeftButton);
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join(QLatin1Char('|'))));

        qvx::ListView* list = page.m_list;
        const int row = rowOf(*list, target.mac);
        QVERIFY2(row >= 0, "the foreign printer is listed");
        QCOMPARE(list->itemText(row, 2).toStdString(), target.address);

        // Select it, right-click it, choose manual input, type the three values and confirm.
        const QPoint point = list->visualRect(list->model()->index(row, 1)).center();
        ModalDriver<QMenu> menuDriver(chooseManualInput);
        // first a mask the library would refuse: named, and the dialog stays with what was typed
        bool keptOpen = false;
        ModalDriver<CModifyDlg> dialogDriver(
            [&](CModifyDlg& dlg) { keptOpen = typeARefusedMaskThenTheRightOne(dlg, newAddress); });
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, point);
        QTest::mousePress(list->viewport(), Qt::RightButton, {}, point);
        QTest::mouseRelease(list->viewport(), Qt::RightButton, {}, point);
        QTRY_COMPARE(dialogDriver.seen(), 1);
        QVERIFY(keptOpen);
        QTRY_COMPARE(messages.size(), 2);
        QCOMPARE(messages[0], QStringLiteral("子网掩码 255.0.255.0 无效（1位不连续）。"));
        QVERIFY2(messages[1].contains(QString::fromStdString(target.address + " -> " + newAddress + "  ")),
                 qPrintable(messages[1]));
        QVERIFY2(!messages[1].contains(QStringLiteral("未发送")), qPrintable(messages[1]));

        // The simulator moved exactly this printer, with the typed mask and gateway.
        const auto moved = quorvex::lab::moveLines(target, 1);
        QCOMPARE(moved.size(), std::size_t{1});
        const std::string expected = "moved " + target.address + "/" + std::to_string(target.prefix) +
                                     " -> " + newAddress + "/25 mask " + kMask.toStdString() + " gateway " +
                                     kGateway.toStdString();
        QCOMPARE(moved[0], expected);
        const auto held = quorvex::lab::addressesOf(target.ns);
        QVERIFY(std::find(held.begin(), held.end(), newAddress + "/25") != held.end());
        for (const Printer& other : lab.printers)
            if (other.name != target.name)
                QVERIFY2(quorvex::lab::moveLines(other, 0).empty(), other.name.c_str());

        // A new search finds it answering from its new address.
        QTest::mouseClick(qvx::bindItem<QPushButton>(&page, IDC_BTN_SEARCH_PRINTERS_OTHER), Qt::LeftButton);
        bool found = false;
        for (int r = 0; r < list->itemCount(); ++r) {
            if (list->itemText(r, 1).toStdString() == target.mac) {
                QCOMPARE(list->itemText(r, 2).toStdString(), newAddress);
                found = true;
            }
        }
        QVERIFY(found);
        qvx::setMessageHook({});
        qvx::setQuestionHook({});
    }
};

QTEST_MAIN(OtherPageLabTest)
#include "COtherSetIp_lab_test.moc"
