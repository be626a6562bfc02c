// The main dialog: its tabs and pages, the menu with the About command, and the About box.
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include "CQuorvexDlg.h"
#include "GuiTest.h"
#include "res/resource.h"

namespace {

struct Main {
    Main() {
        dlg.show();
        if (!QTest::qWaitForWindowExposed(&dlg)) qFatal("main dialog not exposed");
        tab = item<QTabWidget>(qvx::clientArea(dlg), IDC_TAB_PAGES);
        local = tab->findChild<SetIp*>(QString(), Qt::FindDirectChildrenOnly);
        other = tab->findChild<COtherSetIp*>(QString(), Qt::FindDirectChildrenOnly);
    }
    void clickTab(int index) const {
        QTest::mouseClick(tab->tabBar(), Qt::LeftButton, Qt::NoModifier,
                          tab->tabBar()->tabRect(index).center());
    }

    CQuorvexDlg dlg;
    QTabWidget* tab = nullptr;
    SetIp* local = nullptr;
    COtherSetIp* other = nullptr;
};

// Opens whatever `open` opens, checks it is the About box and closes it with its OK button.
void expectAboutBox(const std::function<void()>& open) {
    bool seen = false;
    whenModal([&seen](QWidget* modal) {
        auto* about = qobject_cast<CAboutDlg*>(modal);
        QVERIFY(about);
        seen = true;
        QCOMPARE(about->windowTitle(), QStringLiteral("关于 Quorvex"));
        QStringList texts;
        for (auto* label : about->findChildren<QLabel*>())
            texts << label->text();
        QVERIFY(texts.contains(QStringLiteral("Quorvex，1.0.0.4 版")));
        auto* ok = item<QPushButton>(about, IDOK);
        QCOMPARE(ok->text(), QStringLiteral("确定"));
        QVERIFY(ok->isDefault());
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    open();
    QVERIFY(seen);
    QVERIFY(!QApplication::activeModalWidget());
}

}  // namespace

class CQuorvexDlgTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { fake::reset(); }

    void windowTitleIconAndMenu() {
        Main m;
        QCOMPARE(m.dlg.windowTitle(), QStringLiteral("Quorvex 2022-01-13"));
        QVERIFY(!m.dlg.windowIcon().isNull());
        QCOMPARE(m.dlg.windowIcon().availableSizes().value(0), QSize(24, 24));
        QCOMPARE(m.dlg.OnQueryDragIcon().cacheKey(), m.dlg.windowIcon().cacheKey());
        auto* bar = m.dlg.findChild<QMenuBar*>();
        QVERIFY(bar);
        QCOMPARE(bar->actions().size(), 1);
        QCOMPARE(bar->actions()[0]->text(), QStringLiteral("说明"));
        const auto items = bar->actions()[0]->menu()->actions();
        QCOMPARE(items.size(), 1);
        QCOMPARE(items[0]->text(), QStringLiteral("关于Quorvex"));
        QCOMPARE(qvx::actionId(items[0]), ID_HELP_ABOUT);
    }

    void pagesInsideTheTabControl() {
        Main m;
        QCOMPARE(m.tab->count(), 2);
        QCOMPARE(m.tab->tabText(0), QStringLiteral("本地网络设置IP"));
        QCOMPARE(m.tab->tabText(1), QStringLiteral("其他网段设置IP"));
        QVERIFY(m.local && m.other);
        const QRect expected = m.tab->rect().adjusted(20, 25, -8, -8);
        QCOMPARE(m.local->geometry(), expected);
        QCOMPARE(m.other->geometry(), expected);
    }

    void tabSwitching_data() {
        QTest::addColumn<QList<int>>("clicks");
        QTest::addColumn<int>("current");
        QTest::newRow("start") << QList<int>{} << 0;
        QTest::newRow("to the other segment") << QList<int>{1} << 1;
        QTest::newRow("and back") << QList<int>{1, 0} << 0;
        QTest::newRow("the selected tab again") << QList<int>{0, 0} << 0;
        QTest::newRow("other twice") << QList<int>{1, 1} << 1;
    }
    void tabSwitching() {
        QFETCH(QList<int>, clicks);
        QFETCH(int, current);
        Main m;
        for (int index : clicks)
            m.clickTab(index);
        QCOMPARE(m.tab->currentIndex(), current);
        QCOMPARE(m.local->isVisible(), current == 0);
        QCOMPARE(m.other->isVisible(), current == 1);
    }

    void escapeInAPageKeepsIt() {
        Main m;
        QTest::keyClick(item<QPushButton>(m.local, IDC_BTN_SAVE), Qt::Key_Escape);
        QVERIFY(m.local->isVisible());
        QVERIFY(m.dlg.isVisible());
    }

    void aboutFromTheMenu() {
        Main m;
        QAction* about = m.dlg.findChild<QMenuBar*>()->actions()[0]->menu()->actions()[0];
        expectAboutBox([about] { about->trigger(); });
    }

    void aboutFromTheSystemCommand() {
        Main m;
        expectAboutBox([&m] { m.dlg.OnSysCommand(IDM_ABOUT_ITEM | 0x5); });
        m.dlg.OnSysCommand(0xF060);  // any other command opens nothing
        QVERIFY(!QApplication::activeModalWidget());
    }
};

QTEST_MAIN(CQuorvexDlgTest)
#include "CQuorvexDlg_test.moc"
