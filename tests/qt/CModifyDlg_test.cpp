// The manual parameter dialog run modally: its template, focus and tab order, and what OK and
// Cancel leave in its members.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "CModifyDlg.h"
#include "GuiTest.h"
#include "IpAddressCtrl.h"
#include "ModalDriver.h"
#include "res/resource.h"

namespace {

constexpr auto kMac = "00-1B-2C-3D-4E-5F";

void type(const QString& keys) {
    for (const QChar key : keys)
        QTest::keyClick(QApplication::focusWidget(), key.toLatin1());
}

}  // namespace

class CModifyDlgTest : public QObject {
    Q_OBJECT

  private slots:
    void templateAsLaidOut() {
        CModifyDlg dlg;
        QCOMPARE(dlg.windowTitle(), QStringLiteral("其它网段手动输入网络参数"));
        const qvx::DialogUnits units(dlg.font());
        QCOMPARE(dlg.size(), QSize(units.x(276), units.y(146)));
        struct Row {
            int id;
            int x, y, cx, cy;
        };
        const Row rows[] = {{IDOK, 156, 125, 50, 14},          {IDCANCEL, 219, 125, 50, 14},
                            {IDC_IP_ADDRESS, 87, 39, 100, 15}, {IDC_IP_GATEWAY, 87, 61, 100, 15},
                            {IDC_IP_MASK, 87, 83, 100, 15},    {IDC_EDIT_MAC, 87, 17, 100, 14}};
        for (const Row& row : rows)
            QCOMPARE(qvx::dialogItem(&dlg, row.id)->geometry(), units.rect(row.x, row.y, row.cx, row.cy));
        QVERIFY(item<QPushButton>(&dlg, IDOK)->isDefault());
        QCOMPARE(item<QPushButton>(&dlg, IDCANCEL)->text(), QStringLiteral("取消"));
        QVERIFY(!item<QLineEdit>(&dlg, IDC_EDIT_MAC)->isEnabled());
        QStringList labels;
        for (const QLabel* label : dlg.findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
            labels << label->text();
        QCOMPARE(labels, (QStringList{QStringLiteral("IP地址:"), QStringLiteral("网关:"),
                                      QStringLiteral("子网掩码:"), QStringLiteral("MAC地址:")}));
    }

    // Opens with the MAC shown and OK focused; Tab walks OK, Cancel, address, gateway, mask.
    void opensOnOkAndTabsInTemplateOrder() {
        CModifyDlg dlg;
        dlg.m_mac = QString::fromLatin1(kMac);
        QList<QWidget*> focusChain;
        QString macShown;
        ModalDriver<CModifyDlg> driver([&](CModifyDlg& open) {
            if (!QTest::qWaitForWindowActive(&open)) return open.reject();  // fails below
            macShown = item<QLineEdit>(&open, IDC_EDIT_MAC)->text();
            for (int i = 0; i < 6; ++i) {
                focusChain << QApplication::focusWidget();
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            }
            open.reject();
        });
        QCOMPARE(dlg.DoModal(), IDCANCEL);
        QCOMPARE(driver.seen(), 1);
        QCOMPARE(macShown, QString::fromLatin1(kMac));
        const QList<QWidget*> expected{item<QPushButton>(&dlg, IDOK),
                                       item<QPushButton>(&dlg, IDCANCEL),
                                       item<CIPAddressCtrl>(&dlg, IDC_IP_ADDRESS)->field(0),
                                       item<CIPAddressCtrl>(&dlg, IDC_IP_GATEWAY)->field(0),
                                       item<CIPAddressCtrl>(&dlg, IDC_IP_MASK)->field(0),
                                       item<QPushButton>(&dlg, IDOK)};
        QCOMPARE(focusChain, expected);
    }

    // Each member takes its own control; Enter in a field is OK, as the default button.
    void okReadsEachFieldIntoItsMember() {
        CModifyDlg dlg;
        ModalDriver<CModifyDlg> driver([](CModifyDlg& open) {
            if (!QTest::qWaitForWindowActive(&open)) return open.reject();  // fails below
            item<CIPAddressCtrl>(&open, IDC_IP_ADDRESS)->setFocus();
            type(QStringLiteral("198.51.100.23"));
            item<CIPAddressCtrl>(&open, IDC_IP_GATEWAY)->setFocus();
            type(QStringLiteral("198.51.100.1"));
            item<CIPAddressCtrl>(&open, IDC_IP_MASK)->setFocus();
            type(QStringLiteral("255.255.255"));  // last field left blank
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        });
        QCOMPARE(dlg.DoModal(), IDOK);
        QCOMPARE(dlg.m_ip, QStringLiteral("198.51.100.23"));
        QCOMPARE(dlg.m_gateway, QStringLiteral("198.51.100.1"));
        QCOMPARE(dlg.m_mask, QStringLiteral("255.255.255.0"));
    }

    void blankFieldsReadAllZeros() {
        CModifyDlg dlg;
        ModalDriver<CModifyDlg> driver(
            [](CModifyDlg& open) { QTest::mouseClick(item<QPushButton>(&open, IDOK), Qt::LeftButton); });
        QCOMPARE(dlg.DoModal(), IDOK);
        QCOMPARE(dlg.m_ip, QStringLiteral("0.0.0.0"));
        QCOMPARE(dlg.m_gateway, QStringLiteral("0.0.0.0"));
        QCOMPARE(dlg.m_mask, QStringLiteral("0.0.0.0"));
    }

    void cancelAndEscapeLeaveTheMembersUnread_data() {
        QTest::addColumn<bool>("escape");
        QTest::newRow("cancel button") << false;
        QTest::newRow("escape") << true;
    }
    void cancelAndEscapeLeaveTheMembersUnread() {
        QFETCH(bool, escape);
        CModifyDlg dlg;
        ModalDriver<CModifyDlg> driver([escape](CModifyDlg& open) {
            item<CIPAddressCtrl>(&open, IDC_IP_ADDRESS)->setText(QStringLiteral("198.51.100.23"));
            if (escape) {
                // Escape goes where the user's key would: the focused field once the dialog is
                // active (on a loaded machine that takes a while), else the dialog itself.
                const bool active = QTest::qWaitForWindowActive(&open);
                QWidget* focused = active ? QApplication::focusWidget() : nullptr;
                QTest::keyClick(focused ? focused : &open, Qt::Key_Escape);
            } else {
                QTest::mouseClick(item<QPushButton>(&open, IDCANCEL), Qt::LeftButton);
            }
        });
        QCOMPARE(dlg.DoModal(), IDCANCEL);
        QVERIFY(dlg.m_ip.isEmpty());
        QVERIFY(dlg.m_gateway.isEmpty());
        QVERIFY(dlg.m_mask.isEmpty());
    }
};

QTEST_MAIN(CModifyDlgTest)
#include "CModifyDlg_test.moc"
