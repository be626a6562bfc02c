// The template builder: dialog units, control kinds and styles, binding by ID, menus, strings.
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include "GuiTest.h"
#include "ListView.h"
#include "res/resource.h"

using namespace qvx;

namespace {

constexpr ControlTemplate kControls[] = {
    {IDOK, ControlKind::DefPushButton, 10, 20, 50, 14, "确定", TabStop},
    {2001, ControlKind::Edit, 4, 8, 33, 14, "12", DigitsOnly | Disabled | TabStop},
    {2002, ControlKind::Text, 0, 0, 40, 16, "a\r\nb", 0},
    {2003, ControlKind::ListView, 1, 2, 100, 50, "", Border | TabStop | ReportView},
    {2004, ControlKind::IpAddress, 5, 5, 100, 15, "", TabStop},
};
constexpr DialogTemplate kDialog{4000, 200, 100,      Popup | Caption | SysMenu, "标题", "MS Shell Dlg",
                                 8,    0,   kControls};

constexpr MenuItemTemplate kItems[] = {{700, "一"}, {0, ""}, {701, "二"}};
constexpr MenuPopupTemplate kPopups[] = {{"菜单", kItems}};
constexpr MenuTemplate kMenu{4001, kPopups};
constexpr StringTemplate kStrings[] = {{5, "five"}};

}  // namespace

class DialogTemplateTest : public QObject {
    Q_OBJECT

  private slots:
    void unitsFollowTheFontBaseUnits() {
        const QFont font = dialogFont("MS Shell Dlg", 8);
        const DialogUnits units(font);
        const QFontMetrics metrics(font);
        const int extent =
            metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
        QCOMPARE(units.baseX(), (extent / 26 + 1) / 2);
        QCOMPARE(units.baseY(), metrics.height());
        QCOMPARE(units.x(4), units.baseX());
        QCOMPARE(units.y(8), units.baseY());
        // rounding, not truncation: 2 units are half a base unit
        QCOMPARE(units.x(2), (units.baseX() + 1) / 2);
        QCOMPARE(font.pixelSize(), 11);  // 8 points at 96 dpi
    }

    void fontWithChineseGlyphs() {
        const QFontMetrics metrics(dialogFont("MS Shell Dlg", 9));
        QVERIFY(metrics.inFontUcs4(U'搜'));
    }

    void controlsAtTheirPlacesWithTheirStyles() {
        QDialog dialog;
        const QWidget* custom = nullptr;
        const DialogUnits units =
            buildDialog(dialog, kDialog, [&](const ControlTemplate& c, QWidget* parent) {
                auto* w = new QLabel(QStringLiteral("ip"), parent);
                if (c.id == 2004) custom = w;
                return w;
            });
        QCOMPARE(dialog.size(), QSize(units.x(200), units.y(100)));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("标题"));

        auto* ok = item<QPushButton>(&dialog, IDOK);
        QCOMPARE(ok->geometry(), QRect(units.x(10), units.y(20), units.x(50), units.y(14)));
        QVERIFY(ok->isDefault());
        QCOMPARE(ok->text(), QStringLiteral("确定"));

        auto* edit = item<QLineEdit>(&dialog, 2001);
        QVERIFY(!edit->isEnabled());
        QCOMPARE(edit->text(), QStringLiteral("12"));
        QVERIFY(edit->validator());
        QString typed = QStringLiteral("1a");
        int pos = 0;
        QCOMPARE(edit->validator()->validate(typed, pos), QValidator::Invalid);

        QCOMPARE(item<QLabel>(&dialog, 2002)->text(), QStringLiteral("a\nb"));
        QVERIFY(item<ListView>(&dialog, 2003));
        QCOMPARE(dialogItem(&dialog, 2004), custom);
        QCOMPARE(controlId(custom), 2004);
        QCOMPARE(dialogItem(&dialog, 9999), nullptr);
        QCOMPARE(bindItem<QPushButton>(&dialog, 2001), nullptr);  // wrong type does not bind
    }

    void childPageKeepsEscape() {
        constexpr DialogTemplate page{4002, 50, 50, Child, nullptr, "MS Shell Dlg", 8, 0, kControls};
        QWidget window;
        auto* dialog = new QDialog(&window);
        buildDialog(*dialog, page);
        window.show();
        dialog->show();
        QTest::keyClick(dialog, Qt::Key_Escape);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->result(), 0);
    }

    void menusCarryCommandIds() {
        QWidget owner;
        std::unique_ptr<QMenu> popup(buildPopupMenu(kMenu, 0, &owner));
        QVERIFY(popup);
        const auto actions = popup->actions();
        QCOMPARE(actions.size(), 3);
        QCOMPARE(actionId(actions[0]), 700);
        QVERIFY(actions[1]->isSeparator());
        QCOMPARE(actions[2]->text(), QStringLiteral("二"));
        QCOMPARE(buildPopupMenu(kMenu, 1, &owner), nullptr);
        QCOMPARE(loadString(kStrings, 5), QStringLiteral("five"));
        QVERIFY(loadString(kStrings, 6).isEmpty());
    }
};

QTEST_MAIN(DialogTemplateTest)
#include "DialogTemplate_test.moc"
