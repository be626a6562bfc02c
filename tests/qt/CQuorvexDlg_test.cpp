// The main dialog: its tabs and pages, the menus (list export, adapter choice, About) and the
// About box; the pages fitted to the place the tab control gives them; Qt's own buttons in Chinese.
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <QTableWidget>

#include "CJournalDlg.h"
#include "CQuorvexApp.h"
#include "CQuorvexDlg.h"
#include "GuiTest.h"
#include "ModalDriver.h"
#include "OwnJournal.h"
#include "TemporarySettings.h"
#include "quorvex/exported_choice.h"
#include "quorvex/journal.h"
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

    QMenu* popup(const QString& title) const {
        for (QAction* action : dlg.findChild<QMenuBar*>()->actions())
            if (action->text() == title) return action->menu();
        qFatal("no menu %s", qPrintable(title));
    }
    // The 网卡 menu as it opens.
    QList<QAction*> adapterItems() const {
        QMenu* menu = popup(QStringLiteral("网卡"));
        emit menu->aboutToShow();
        return menu->actions();
    }
    void click(QWidget* page, int id) const {
        QTest::mouseClick(item<QPushButton>(page, id), Qt::LeftButton);
    }

    CQuorvexDlg dlg;
    QTabWidget* tab = nullptr;
    SetIp* local = nullptr;
    COtherSetIp* other = nullptr;
};

const quorvex::Adapter kWired{"eth0", {{203, 0, 113, 10}}, 24};
const quorvex::Adapter kSecond{"eth1", {{198, 51, 100, 10}}, 24};

// Two adapters; the library's own rule takes the wired one.
fake::Script twoAdapters() {
    fake::Script script;
    script.adapters = {kWired, kSecond};
    script.ruleChooses = "eth0";
    return script;
}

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
    void initTestCase() {
        QVERIFY(m_settings.install());
        QVERIFY(qvx::installChineseTranslation(*QCoreApplication::instance()));
    }
    void init() {
        fake::reset();
        QSettings().clear();
    }

    void windowTitleIconAndMenu() {
        Main m;
        QCOMPARE(m.dlg.windowTitle(), QStringLiteral("Quorvex 2022-01-13"));  // no adapter known
        QVERIFY(!m.dlg.windowIcon().isNull());
        QCOMPARE(m.dlg.windowIcon().availableSizes().value(0), QSize(24, 24));
        QCOMPARE(m.dlg.OnQueryDragIcon().cacheKey(), m.dlg.windowIcon().cacheKey());
        auto* bar = m.dlg.findChild<QMenuBar*>();
        QVERIFY(bar);
        QStringList popups;
        for (const QAction* action : bar->actions())
            popups << action->text();
        QCOMPARE(popups, (QStringList{"文件", "网卡", "查看", "说明"}));
        const auto items = m.popup(QStringLiteral("说明"))->actions();
        QCOMPARE(items.size(), 1);
        QCOMPARE(items[0]->text(), QStringLiteral("关于Quorvex"));
        QCOMPARE(qvx::actionId(items[0]), ID_HELP_ABOUT);
        const auto file = m.popup(QStringLiteral("文件"))->actions();
        QCOMPARE(file.size(), 2);
        QCOMPARE(file[0]->text(), QStringLiteral("导出列表…"));
        QCOMPARE(file[1]->text(), QStringLiteral("操作记录…"));
        QCOMPARE(qvx::actionId(file[1]), ID_FILE_JOURNAL);
    }

    // 操作记录: the journal's rows, one a printer and run, newest first, under their headings.
    void journalListShowsTheNewestFirst() {
        QTemporaryDir folder;
        const QByteArray path = folder.filePath("journal.csv").toUtf8();
        const QByteArray saved = qgetenv("QUORVEX_JOURNAL");
        qputenv("QUORVEX_JOURNAL", path);
        quorvex::JournalWriter writer(path.toStdString());
        quorvex::JournalRow row;
        row.time = "2026-12-17T10:00:00+08:00";
        row.run = "20261217T020000Z-0a1b2c";
        row.face = "desktop";
        row.command = "batch";
        row.serial = "QVA0000001";
        row.mac = "02-51-56-00-00-01";
        row.oldAddress = "203.0.113.20";
        row.newAddress = "203.0.113.50";
        row.outcome = quorvex::JournalOutcome::Sent;
        QVERIFY(!writer.append(row));
        row.outcome = quorvex::JournalOutcome::Confirmed;
        QVERIFY(!writer.append(row));
        row.time = "2026-12-17T11:00:00+08:00";
        row.run = "20261217T030000Z-3d4e5f";
        row.face = "cli";
        row.command = "undo";
        row.serial = "QVA0000002";
        row.outcome = quorvex::JournalOutcome::Refused;
        QVERIFY(!writer.append(row));

        CJournalDlg dlg;
        qputenv("QUORVEX_JOURNAL", saved);
        QTableWidget* list = dlg.list();
        QCOMPARE(list->columnCount(), 8);
        QCOMPARE(list->horizontalHeaderItem(0)->text(), QStringLiteral("时间"));
        QCOMPARE(list->horizontalHeaderItem(1)->text(), QStringLiteral("来源"));
        QCOMPARE(list->horizontalHeaderItem(4)->text(), QStringLiteral("原IP地址"));
        QCOMPARE(list->horizontalHeaderItem(6)->text(), QStringLiteral("结果"));
        QCOMPARE(list->horizontalHeaderItem(7)->text(), QStringLiteral("运行"));
        QCOMPARE(list->rowCount(), 2);
        // The PC's local time, as people read it (the CSV export keeps the stored time).
        QCOMPARE(list->item(0, 0)->text(),
                 QString::fromStdString(quorvex::journalTimeForPeople("2026-12-17T11:00:00+08:00")));
        QVERIFY(!list->item(0, 0)->text().contains(QLatin1Char('T')));
        QCOMPARE(list->item(0, 2)->text(), QStringLiteral("QVA0000002"));
        // a refused undo reads as a refusal that sent nothing, not as a failed move
        QCOMPARE(list->item(0, 1)->text(), QStringLiteral("撤销"));
        QCOMPARE(list->item(0, 6)->text(), QStringLiteral("已拒绝（未发送）"));
        QCOMPARE(list->item(0, 7)->text(), QStringLiteral("3d4e5f"));
        QCOMPARE(list->item(1, 1)->text(), QStringLiteral("桌面批量"));
        QCOMPARE(list->item(1, 5)->text(), QStringLiteral("203.0.113.50"));
        QCOMPARE(list->item(1, 6)->text(), QStringLiteral("已确认"));
        QCOMPARE(list->item(1, 7)->text(), QStringLiteral("0a1b2c"));
    }

    // 释放保留: the selected row's reservation ends once the user agrees (a "released" row), and the
    // list is read again with the release first; without a row, or declined, nothing is written.
    void journalListReleasesAReservation_data() {
        QTest::addColumn<bool>("select");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QString>("told");
        QTest::newRow("released") << true << true << QStringLiteral("已保留给打印机 QVA0000009");
        QTest::newRow("declined") << true << false << QStringLiteral("确定释放吗？");
        QTest::newRow("no row") << false << true << QStringLiteral("请先在列表中选择一行。");
    }
    void journalListReleasesAReservation() {
        QFETCH(bool, select);
        QFETCH(bool, answer);
        QFETCH(QString, told);
        MessageCapture messages;
        messages.answers = {answer};
        OwnJournal journal;
        QVERIFY(OwnJournal::reserve("QVA0000009", "02-51-56-00-00-09", "203.0.113.50"));
        CJournalDlg dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QCOMPARE(dlg.releaseButton()->text(), QStringLiteral("释放保留"));
        QTableWidget* list = dlg.list();
        QCOMPARE(list->rowCount(), 1);
        if (select) list->selectRow(0);
        QTest::mouseClick(dlg.releaseButton(), Qt::LeftButton);
        const QString all = (messages.questions + messages.texts).join(QLatin1Char('\n'));
        QVERIFY2(all.contains(told), qPrintable(all));
        const bool released = select && answer;
        QCOMPARE(list->rowCount(), released ? 2 : 1);
        QCOMPARE(list->item(0, 6)->text(),
                 released ? QStringLiteral("已释放保留") : QStringLiteral("已确认"));
        if (released) QCOMPARE(list->item(0, 1)->text(), QStringLiteral("桌面释放保留"));
        // a release names the address it ends as the printer's former one
        QCOMPARE(list->item(0, released ? 4 : 5)->text(), QStringLiteral("203.0.113.50"));
    }

    // The tab control gives a page less room than its template: every control stays inside the
    // page, and the steps text shows all seven lines whole.
    void pagesFitTheirPlace() {
        MessageCapture messages;
        fake::Script script;
        for (int i = 0; i < 100; ++i)
            script.freeAddresses.push_back("203.0.113." + std::to_string(i + 1));
        fake::setScript(script);
        Main m;
        m.click(m.local, IDC_BTN_SEARCH_FREE);
        for (QWidget* page : {static_cast<QWidget*>(m.local), static_cast<QWidget*>(m.other)}) {
            for (QWidget* control : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                QVERIFY2(
                    page->rect().contains(control->geometry()),
                    qPrintable(QStringLiteral("control %1 leaves its page").arg(qvx::controlId(control))));
        }
        auto* free = item<qvx::ListView>(m.local, IDC_LIST_FREE);
        QVERIFY(free->verticalScrollBar()->isVisible());
        QVERIFY(m.local->rect().contains(free->verticalScrollBar()->geometry().translated(free->pos())));
        QCOMPARE(free->columnWidth(0), free->contentsRect().width() - 10);  // the column rule stays

        auto* steps = item<QLabel>(m.local, IDC_STATIC_STEPS);
        const QRect needed = QFontMetrics(steps->font())
                                 .boundingRect(QRect(0, 0, steps->width(), 10000),
                                               Qt::AlignLeft | Qt::TextWordWrap, steps->text());
        QVERIFY2(needed.height() <= steps->height(),
                 qPrintable(QStringLiteral("%1 > %2").arg(needed.height()).arg(steps->height())));
        QCOMPARE(steps->text().count(QLatin1Char('\n')), 6);
    }

    // The 网卡 menu lists the adapters with the one in use checked; the one chosen serves every
    // operation of both pages, is named in the title and is remembered for the next start.
    void adapterMenuChoosesThePcSide() {
        MessageCapture messages;
        fake::setScript(twoAdapters());
        {
            Main m;
            QCOMPARE(m.dlg.windowTitle(), QStringLiteral("Quorvex 2022-01-13 — 网卡 eth0  203.0.113.10/24"));
            QList<QAction*> items = m.adapterItems();
            QCOMPARE(items.size(), 2);
            QCOMPARE(items[0]->text(), QStringLiteral("eth0  203.0.113.10/24"));
            QCOMPARE(items[1]->text(), QStringLiteral("eth1  198.51.100.10/24"));
            QVERIFY(items[0]->isChecked() && !items[1]->isChecked());

            items[1]->trigger();
            QCOMPARE(m.dlg.windowTitle(), QStringLiteral("Quorvex 2022-01-13 — 网卡 eth1  198.51.100.10/24"));
            items = m.adapterItems();
            QVERIFY(!items[0]->isChecked() && items[1]->isChecked());

            m.click(m.local, IDC_BTN_SEARCH_PRINTERS);
            m.click(m.local, IDC_BTN_SEARCH_FREE);
            m.click(m.local, IDC_BTN_BATCH_SET);
            m.clickTab(1);
            m.click(m.other, IDC_BTN_SEARCH_PRINTERS_OTHER);
            // a batch with nothing saved calls nothing
            const auto calls = fake::calls();
            QCOMPARE(calls.sides.size(), std::size_t{3});
            for (const quorvex::LocalSide& side : calls.sides) {
                QCOMPARE(side.interfaceName, kSecond.name);
                QVERIFY(side.address == kSecond.address);
            }

            // another adapter: the lists searched before are searched again on it, the free
            // addresses of the other network are gone
            m.adapterItems()[0]->trigger();
            QCOMPARE(fake::calls().printerSearches, calls.printerSearches + 2);
            QCOMPARE(item<qvx::ListView>(m.local, IDC_LIST_FREE)->itemCount(), 0);
            m.adapterItems()[1]->trigger();
        }
        fake::reset();  // a new start: the process-wide choice is empty again
        fake::setScript(twoAdapters());
        Main restarted;
        QCOMPARE(quorvex::exportedLocalSide().interfaceName, kSecond.name);
        QVERIFY(restarted.dlg.windowTitle().endsWith(QStringLiteral("eth1  198.51.100.10/24")));
    }

    void aRememberedAdapterThatIsGoneLeavesTheRule_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("gone") << "wlan0"
                              << "192.0.2.5"
                              << "";
        QTest::newRow("new address") << "eth1"
                                     << "198.51.100.99"
                                     << "eth1";
        QTest::newRow("nothing remembered") << ""
                                            << ""
                                            << "";
    }
    void aRememberedAdapterThatIsGoneLeavesTheRule() {
        MessageCapture messages;
        QFETCH(QString, name);
        QFETCH(QString, address);
        QFETCH(QString, chosen);
        if (!name.isEmpty()) {
            QSettings settings;
            settings.setValue(QStringLiteral("adapter/name"), name);
            settings.setValue(QStringLiteral("adapter/address"), address);
        }
        fake::setScript(twoAdapters());
        Main m;
        QCOMPARE(QString::fromStdString(quorvex::exportedLocalSide().interfaceName), chosen);
        QVERIFY(m.dlg.windowTitle().contains(chosen.isEmpty() ? QStringLiteral("eth0") : chosen));
    }

    // 导出列表… writes the shown page's lists through a file dialog whose buttons are Chinese.
    void exportWritesTheListsAsCsv() {
        MessageCapture messages;
        fake::Script script;
        script.printers = {printerRecord("02-51-56-00-00-01", "QX20240001", "203.0.113.20"),
                           printerRecord("02-51-56-00-00-02", "=cmd|x,123", "203.0.113.21")};
        script.freeAddresses = {"203.0.113.30", "203.0.113.31"};
        fake::setScript(script);
        Main m;
        m.click(m.local, IDC_BTN_SEARCH_PRINTERS);
        m.click(m.local, IDC_BTN_SEARCH_FREE);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("lists.csv"));
        QStringList buttons;
        ModalDriver<QFileDialog> driver([&](QFileDialog& dialog) {
            for (const QPushButton* button : dialog.findChildren<QPushButton*>())
                buttons << button->text();
            dialog.selectFile(path);
            QMetaObject::invokeMethod(&dialog, "accept");
        });
        m.popup(QStringLiteral("文件"))->actions()[0]->trigger();
        QCOMPARE(driver.seen(), 1);
        QVERIFY2(buttons.contains(QStringLiteral("取消")), qPrintable(buttons.join(QLatin1Char('|'))));

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        QCOMPARE(QString::fromUtf8(bytes.mid(3)),
                 QStringLiteral("序列号,MAC地址,IP地址,待设置IP地址\r\n"
                                "\"'=cmd|x,123\",02-51-56-00-00-02,203.0.113.21,\r\n"  // the list's order
                                "QX20240001,02-51-56-00-00-01,203.0.113.20,\r\n"
                                "\r\n"
                                "可用空闲IP地址\r\n"
                                "203.0.113.30\r\n"
                                "203.0.113.31\r\n"));
        QVERIFY(messages.texts.isEmpty());
    }

    // Qt's own Chinese translation names the buttons of message boxes and button boxes.
    void buttonsOfTheToolkitAreChinese() {
        QMessageBox box(QMessageBox::NoIcon, QString(), QStringLiteral("x"), QMessageBox::Ok);
        QCOMPARE(box.button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
        QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));

        // the program's own message box, shown for real
        QString shown;
        ModalDriver<QMessageBox> driver([&](QMessageBox& message) {
            for (QAbstractButton* button : message.buttons())
                shown += button->text();
            message.accept();
        });
        QWidget owner;
        qvx::showMessage(&owner, QStringLiteral("seg >= 255"));
        QCOMPARE(shown, QStringLiteral("确定"));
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
        QAction* about = m.popup(QStringLiteral("说明"))->actions()[0];
        expectAboutBox([about] { about->trigger(); });
    }

    void aboutFromTheSystemCommand() {
        Main m;
        expectAboutBox([&m] { m.dlg.OnSysCommand(IDM_ABOUT_ITEM | 0x5); });
        m.dlg.OnSysCommand(0xF060);  // any other command opens nothing
        QVERIFY(!QApplication::activeModalWidget());
    }

  private:
    TemporarySettings m_settings;
};

QTEST_MAIN(CQuorvexDlgTest)
#include "CQuorvexDlg_test.moc"
