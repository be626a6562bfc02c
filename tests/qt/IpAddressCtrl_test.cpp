// The four-field address control: what typing does, what it reads, how it is filled by code.
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "IpAddressCtrl.h"

namespace {

// Types `keys` where the focus is, as a user would: the control moves the focus itself.
void type(const QString& keys) {
    for (const QChar key : keys) {
        QWidget* target = QApplication::focusWidget();
        QVERIFY(target);
        if (key == QLatin1Char('<')) {
            QTest::keyClick(target, Qt::Key_Backspace);
        } else {
            QTest::keyClick(target, key.toLatin1());
        }
    }
}

int focusedField(const CIPAddressCtrl& ctrl) {
    for (int i = 0; i < CIPAddressCtrl::kFields; ++i) {
        if (ctrl.field(i)->hasFocus()) return i;
    }
    return -1;
}

}  // namespace

class IpAddressCtrlTest : public QObject {
    Q_OBJECT

  private slots:
    void init() {
        m_ctrl = std::make_unique<CIPAddressCtrl>();
        m_ctrl->resize(150, 24);
        m_ctrl->show();
        QApplication::setActiveWindow(m_ctrl.get());
        QVERIFY(QTest::qWaitForWindowActive(m_ctrl.get()));
        m_ctrl->setFocus();
        QCOMPARE(focusedField(*m_ctrl), 0);
    }
    void cleanup() { m_ctrl.reset(); }

    void blankReadsAllZeros() {
        QVERIFY(m_ctrl->isBlank());
        QCOMPARE(m_ctrl->text(), QStringLiteral("0.0.0.0"));
    }

    void typing_data() {
        struct Row {
            const char* name;
            const char* keys;  // '<' is Backspace
            const char* text;
            int focus;
        };
        const Row rows[] = {
            {"dots move on", "10.1.2.3", "10.1.2.3", 3},
            {"third digit moves on", "198051100", "198.51.100.0", 3},
            {"dot after a third digit does not skip", "198.51.100.7", "198.51.100.7", 3},
            {"partly filled, rest reads 0", "10.2", "10.2.0.0", 1},
            {"over 255 clamps and moves on", "300", "255.0.0.0", 1},
            {"256 clamps", "1.256", "1.255.0.0", 2},
            {"leading zeros read as the number", "010.001", "10.1.0.0", 2},
            {"dot in an empty field stays", "1..5", "1.5.0.0", 1},
            {"dot in the last field is dropped", "1.2.3.4.5", "1.2.3.45", 3},
            {"letters and signs are refused", "a-1b", "1.0.0.0", 0},
            {"backspace goes back a field", "12.3<<<", "1.0.0.0", 0},
            {"backspace in the first field stays", "<<7", "7.0.0.0", 0},
        };
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("focus");
        for (const Row& row : rows)
            QTest::newRow(row.name) << QString::fromLatin1(row.keys) << QString::fromLatin1(row.text)
                                    << row.focus;
    }
    void typing() {
        QFETCH(QString, keys);
        QFETCH(QString, text);
        QFETCH(int, focus);
        type(keys);
        QCOMPARE(m_ctrl->text(), text);
        QCOMPARE(focusedField(*m_ctrl), focus);
    }

    void arrowsCrossFieldEdges() {
        type(QStringLiteral("12.34"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
        QCOMPARE(focusedField(*m_ctrl), 1);  // still inside "34"
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
        QCOMPARE(focusedField(*m_ctrl), 0);
        QCOMPARE(m_ctrl->field(0)->cursorPosition(), 2);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QCOMPARE(focusedField(*m_ctrl), 1);
        QCOMPARE(m_ctrl->field(1)->cursorPosition(), 0);
    }

    void setText_data() {
        struct Row {
            const char* address;
            const char* text;
            bool blank;
        };
        const Row rows[] = {
            {"203.0.113.10", "203.0.113.10", false},
            {"10.1.2", "10.1.2.0", false},
            {"1.2.300.4", "1.2.0.4", false},
            {"1.x.3.4", "1.0.3.4", false},
            {"", "0.0.0.0", true},
            {"0.0.0.0", "0.0.0.0", false},
        };
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("blank");
        for (const Row& row : rows) {
            QTest::newRow(row.address[0] ? row.address : "empty")
                << QString::fromLatin1(row.address) << QString::fromLatin1(row.text) << row.blank;
        }
    }
    void setText() {
        QFETCH(QString, address);
        QFETCH(QString, text);
        QFETCH(bool, blank);
        m_ctrl->setText(QStringLiteral("9.9.9.9"));
        m_ctrl->setText(address);
        QCOMPARE(m_ctrl->text(), text);
        QCOMPARE(m_ctrl->isBlank(), blank);
        m_ctrl->clear();
        QVERIFY(m_ctrl->isBlank());
    }

  private:
    std::unique_ptr<CIPAddressCtrl> m_ctrl;
};

QTEST_MAIN(IpAddressCtrlTest)
#include "IpAddressCtrl_test.moc"
