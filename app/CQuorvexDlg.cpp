#include "CQuorvexDlg.h"

#include <QAction>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>

#include "DialogTemplate.h"
#include "res/CQuorvexDlg_res.h"
#include "res/resource.h"

namespace {

// The pages sit inside the tab control's client rectangle, short of its tabs and border.
constexpr int kPageLeft = 20;
constexpr int kPageTop = 25;
constexpr int kPageRight = 8;
constexpr int kPageBottom = 8;

constexpr int kLocalTab = 0;
constexpr int kOtherTab = 1;

}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    qvx::buildDialog(*this, qvx::res::kAboutDialog);
    connect(qvx::bindItem<QPushButton>(this, IDOK), &QPushButton::clicked, this, &QDialog::accept);
}

CQuorvexDlg::CQuorvexDlg(QWidget* parent) : QDialog(parent), m_hIcon(qvx::loadIcon(IDI_MAIN)) {
    qvx::buildDialog(*this, qvx::res::kMainDialog);
    QMenuBar* menu = qvx::setDialogMenu(*this, qvx::res::kMainMenu);
    DoDataExchange();
    OnInitDialog();

    // OnSysCommand, OnPaint and OnQueryDragIcon have no window messages here: the window
    // manager draws the minimised icon from the window icon and Linux sends no system commands.
    connect(m_tab, &QTabWidget::currentChanged, this, &CQuorvexDlg::OnTabSelChange);
    connect(menu, &QMenuBar::triggered, this, [this](QAction* action) {
        if (qvx::actionId(action) == ID_HELP_ABOUT) OnAbout();
    });
}

void CQuorvexDlg::DoDataExchange() {
    m_tab = qvx::bindItem<QTabWidget>(qvx::clientArea(*this), IDC_TAB_PAGES);
}

bool CQuorvexDlg::OnInitDialog() {
    // No system menu exists for a window on Linux, so IDS_ABOUT_ITEM has nowhere to go; the About
    // command is in the 说明 menu.
    setWindowIcon(m_hIcon);

    // Empty tab widgets: the pages below are children of the tab control itself, placed by hand.
    m_tab->addTab(new QWidget, QString::fromUtf8(qvx::res::kTabTexts[kLocalTab]));
    m_tab->addTab(new QWidget, QString::fromUtf8(qvx::res::kTabTexts[kOtherTab]));

    m_localPage.setParent(m_tab);
    m_otherPage.setParent(m_tab);
    const QRect pages = m_tab->rect().adjusted(kPageLeft, kPageTop, -kPageRight, -kPageBottom);
    m_localPage.setGeometry(pages);
    m_otherPage.setGeometry(pages);
    m_localPage.raise();
    m_otherPage.raise();

    m_localPage.show();
    m_otherPage.hide();
    m_tab->setCurrentIndex(kLocalTab);

    setWindowTitle(QString::fromUtf8(qvx::res::kMainTitle));
    return true;
}

void CQuorvexDlg::OnTabSelChange() {
    switch (m_tab->currentIndex()) {
        case kLocalTab:
            m_localPage.show();
            m_otherPage.hide();
            break;
        case kOtherTab:
            m_localPage.hide();
            m_otherPage.show();
            break;
        default:
            break;
    }
}

void CQuorvexDlg::OnSysCommand(int id) {
    if ((id & 0xFFF0) == IDM_ABOUT_ITEM) {
        CAboutDlg dlgAbout(this);
        dlgAbout.DoModal();
    }
}

void CQuorvexDlg::OnAbout() {
    CAboutDlg dlgAbout(this);
    dlgAbout.DoModal();
}
