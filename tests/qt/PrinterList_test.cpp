// The printer lists of both pages over the fake library: columns that show the longest serial
// numbers and MAC texts whole, rows sorted by a click on a heading, and saves that still reach
// the printer's own batch table slot once the rows have moved.
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTest>
#include <memory>

#include "COtherSetIp.h"
#include "GuiTest.h"
#include "ListView.h"
#include "PrinterList.h"
#include "Screenshot.h"
#include "SetIp.h"
#include "res/resource.h"

using fake::Script;

namespace {

enum class PageKind { Local, Other };

// One page shown on its own, as the main dialog's tab shows it.
struct Page {
    explicit Page(PageKind kind) {
        if (kind == PageKind::Local) {
            page = std::make_unique<SetIp>();
        } else {
            page = std::make_unique<COtherSetIp>();
        }
        search = kind == PageKind::Local ? IDC_BTN_SEARCH_PRINTERS : IDC_BTN_SEARCH_PRINTERS_OTHER;
        page->show();
        if (!QTest::qWaitForWindowExposed(page.get())) qFatal("page not exposed");
    }
    qvx::ListView* list() const { return item<qvx::ListView>(page.get(), IDC_LIST_PRINTERS); }
    void click(int id) const { QTest::mouseClick(item<QPushButton>(page.get(), id), Qt::LeftButton); }
    void clickHeading(int column) const {
        QHeaderView* header = list()->horizontalHeader();
        const QPoint where(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                           header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, where);
    }
    QStringList column(int c) const {
        QStringList texts;
        for (int r = 0; r < list()->itemCount(); ++r)
            texts << list()->itemText(r, c);
        return texts;
    }

    std::unique_ptr<QDialog> page;
    int search = 0;
};

/// Printers in answer order: serial numbers, MAC texts and addresses side by side.
Script printers(const QStringList& serials, const QStringList& macs, const QStringList& addresses) {
    Script script;
    for (int i = 0; i < serials.size(); ++i)
        script.printers.push_back(
            printerRecord(macs[i].toStdString(), serials[i].toStdString(), addresses[i].toStdString()));
    return script;
}

}  // namespace

Q_DECLARE_METATYPE(PageKind)

class PrinterListTest : public QObject {
    Q_OBJECT

  private slots:
    void columnsShowTheLongestTextsWhole_data() {
        QTest::addColumn<PageKind>("kind");
        QTest::addColumn<QString>("name");
        QTest::newRow("local page") << PageKind::Local << QStringLiteral("local-page-list");
        QTest::newRow("other page, a narrower list") << PageKind::Other << QStringLiteral("other-page-list");
    }
    void columnsShowTheLongestTextsWhole() {
        QFETCH(PageKind, kind);
        QFETCH(QString, name);
        MessageCapture messages;
        // ten-character serial numbers of wide and narrow letters, MAC texts of wide digits
        fake::setScript(
            printers({"WWWWWWWWWW", "MMMMMMMMMM", "mmmmmmmmmm", "QVA0000001", "8888888888"},
                     {"DD-DD-DD-DD-DD-DD", "00-00-00-00-00-00", "BB-BB-BB-BB-BB-BB", "dd-dd-dd-dd-dd-dd",
                      "02-51-56-0E-0F-AC"},
                     {"203.0.113.20", "198.51.100.200", "203.0.113.7", "255.255.255.255", "203.0.113.108"}));
        Page p(kind);
        p.click(p.search);
        auto* list = p.list();
        QCOMPARE(list->itemCount(), 5);

        // a cell shows its text whole when its place (the column less the grid line) holds what
        // the delegate asks for the text and its margins
        QStyleOptionViewItem option;
        option.initFrom(list);
        option.font = list->font();
        option.features |= QStyleOptionViewItem::HasDisplay;
        for (int c = 0; c < 3; ++c) {
            const int place = list->columnWidth(c) - 1;
            for (int r = 0; r < list->itemCount(); ++r) {
                const QModelIndex index = list->model()->index(r, c);
                const int needed = list->itemDelegate()->sizeHint(option, index).width();
                QVERIFY2(needed <= place, qPrintable(QStringLiteral("column %1 row %2 \"%3\": %4 > %5")
                                                         .arg(c)
                                                         .arg(r)
                                                         .arg(list->itemText(r, c))
                                                         .arg(needed)
                                                         .arg(place)));
            }
        }
        // never narrower than the share of the list the columns had
        const int w = list->contentsRect().width();
        QVERIFY(list->columnWidth(0) >= w / 6);
        QVERIFY(list->columnWidth(1) >= w / 3);
        // the three fit the list beside a vertical scroll bar: no sideways scrolling
        QVERIFY(list->columnWidth(0) + list->columnWidth(1) + list->columnWidth(2) <=
                w - list->scrollBarWidth());
        QVERIFY(messages.texts.isEmpty());
        screenshot(p.page.get(), name);
    }

    void aClickOnAHeadingSortsTheRows_data() {
        QTest::addColumn<PageKind>("kind");
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("clicks");
        QTest::addColumn<QStringList>("expected");  // the clicked column's texts, top to bottom
        const QStringList ascending{"198.51.100.200", "203.0.113.9", "203.0.113.10", "203.0.113.100"};
        QStringList descending = ascending;
        std::reverse(descending.begin(), descending.end());
        QTest::newRow("address by number") << PageKind::Local << 2 << 1 << ascending;
        QTest::newRow("address, second click reverses") << PageKind::Local << 2 << 2 << descending;
        QTest::newRow("address, third click ascending again") << PageKind::Other << 2 << 3 << ascending;
        QTest::newRow("serial as text")
            << PageKind::Other << 0 << 1
            << QStringList{"QVA0000001", "qva0000002", "QVB0000001", "QVC0000009"};
        QTest::newRow("MAC descending") << PageKind::Local << 1 << 2
                                        << QStringList{"02-51-56-00-00-0d", "02-51-56-00-00-0C",
                                                       "02-51-56-00-00-0b", "02-51-56-00-00-0A"};
    }
    void aClickOnAHeadingSortsTheRows() {
        QFETCH(PageKind, kind);
        QFETCH(int, column);
        QFETCH(int, clicks);
        QFETCH(QStringList, expected);
        MessageCapture messages;
        fake::setScript(
            printers({"QVC0000009", "QVA0000001", "qva0000002", "QVB0000001"},
                     {"02-51-56-00-00-0A", "02-51-56-00-00-0b", "02-51-56-00-00-0C", "02-51-56-00-00-0d"},
                     {"203.0.113.10", "203.0.113.9", "198.51.100.200", "203.0.113.100"}));
        Page p(kind);
        p.click(p.search);
        auto* list = p.list();
        // until a click, the rows stand in the reverse order of the answers
        QCOMPARE(p.column(2),
                 (QStringList{"203.0.113.100", "198.51.100.200", "203.0.113.9", "203.0.113.10"}));
        // the row the user marked: printer 0d
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                          list->visualRect(list->model()->index(0, 1)).center());
        QCOMPARE(list->selectionMark(), 0);

        for (int i = 0; i < clicks; ++i)
            p.clickHeading(column);
        QCOMPARE(p.column(column), expected);
        QCOMPARE(list->horizontalHeader()->sortIndicatorSection(), column);
        QCOMPARE(list->horizontalHeader()->sortIndicatorOrder(),
                 clicks % 2 ? Qt::AscendingOrder : Qt::DescendingOrder);
        // rows move whole, with their mark and their printer's slot
        for (int r = 0; r < list->itemCount(); ++r) {
            const QString mac = list->itemText(r, 1);
            const auto answer = QStringList{"0A", "0B", "0C", "0D"}.indexOf(mac.right(2).toUpper());
            QCOMPARE(qvx::batchSlot(*list, r), int(3 - answer));  // slot r for row r as filled
        }
        QCOMPARE(list->itemText(list->selectionMark(), 1), QStringLiteral("02-51-56-00-00-0d"));
        QCOMPARE(qvx::batchSlot(*list, -1), -1);
        QCOMPARE(qvx::batchSlot(*list, list->itemCount()), -1);

        // a new search stands the rows as filled again, without a sort
        p.click(p.search);
        QCOMPARE(list->horizontalHeader()->sortIndicatorSection(), -1);
        QCOMPARE(p.column(2),
                 (QStringList{"203.0.113.100", "198.51.100.200", "203.0.113.9", "203.0.113.10"}));
        QVERIFY(messages.texts.isEmpty());
    }

    void saveAfterASortReachesThePrintersSlot() {
        MessageCapture messages;
        const QString a = "02-51-56-00-00-0A", b = "02-51-56-00-00-0B", c = "02-51-56-00-00-0C";
        fake::setScript(onLabNetwork(printers({"QVA0000001", "QVA0000002", "QVA0000003"}, {a, b, c},
                                              {"203.0.113.30", "203.0.113.9", "203.0.113.100"})));
        Page p(PageKind::Local);
        p.click(p.search);
        auto* list = p.list();
        auto* host = item<QLineEdit>(p.page.get(), IDC_EDIT_OCTET4);
        const auto save = [&](const QString& number) {
            host->clear();
            QTest::keyClicks(host, number);
            p.click(IDC_BTN_SAVE);
        };
        // as filled: C (slot 0), B (slot 1), A (slot 2)
        doubleClickRow(list, 1);  // B
        p.clickHeading(2);        // B .9, A .30, C .100: B moves to the top
        QCOMPARE(p.column(1), (QStringList{b, a, c}));
        save(QStringLiteral("50"));  // the printer double-clicked, not the row's new occupant
        // the saved address stands beside the printer's own
        QCOMPARE(p.column(2), (QStringList{"203.0.113.9 → 203.0.113.50", "203.0.113.30", "203.0.113.100"}));

        p.clickHeading(2);        // descending: C, A, B
        doubleClickRow(list, 0);  // C
        p.clickHeading(1);        // by MAC: A, B, C
        save(QStringLiteral("60"));
        QCOMPARE(p.column(2),
                 (QStringList{"203.0.113.30", "203.0.113.9 → 203.0.113.50", "203.0.113.100 → 203.0.113.60"}));

        messages.answers << true;  // the plan accepted
        p.click(IDC_BTN_BATCH_SET);
        const auto batches = fake::calls().batches;
        QCOMPARE(batches.size(), std::size_t{1});
        const std::vector<std::pair<int, std::string>> expected = {{0, c.toStdString() + "\n203.0.113.60"},
                                                                   {1, b.toStdString() + "\n203.0.113.50"}};
        QCOMPARE(batches[0].entries, expected);
    }
};

QTEST_MAIN(PrinterListTest)
#include "PrinterList_test.moc"
