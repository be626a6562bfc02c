#include "CQuorvexDlg.h"

#include <QAction>
#include <QActionGroup>
#include <QMenuBar>
#include <QPushButton>
#include <QSaveFile>
#include <QSettings>
#include <QTabWidget>

#include "CJournalDlg.h"
#include "DialogTemplate.h"
#include "FileDialog.h"
#include "ListView.h"
#include "MessageBox.h"
#include "core/AdapterText.h"
#include "core/Batch.h"
#include "core/CsvExport.h"
#include "quorvex/exported_choice.h"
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

constexpr int kExportPopup = 0;   // 文件 of the list-and-adapter menu
constexpr int kAdapterPopup = 1;  // 网卡
constexpr int kViewPopup = 2;     // 查看
// where the chosen adapter is remembered between runs
constexpr const char* kAdapterNameKey = "adapter/name";
constexpr const char* kAdapterAddressKey = "adapter/address";

std::optional<quorvex::Adapter> adapterInUse(const std::vector<quorvex::Adapter>& adapters) {
    return qvx::core::adapterInUse(adapters, quorvex::findLocalInterface(quorvex::exportedLocalSide()));
}

std::string utf8(const QString& text) {
    return text.toStdString();
}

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
    // what a sending of one page gave away, the other page shows too
    connect(&m_localPage, &SetIp::addressesGiven, &m_otherPage, &COtherSetIp::OnAddressesGiven);
    connect(&m_otherPage, &COtherSetIp::addressesGiven, this,
            [this](const std::vector<std::string>& given) { m_localPage.OnAddressesGiven(given); });
    connect(menu, &QMenuBar::triggered, this, [this](QAction* action) {
        const int id = qvx::actionId(action);
        if (id == ID_HELP_ABOUT) OnAbout();
        if (id == ID_FILE_EXPORT) OnExportList();
        if (id == ID_FILE_JOURNAL) CJournalDlg(this).DoModal();
        if (id == ID_VIEW_ADDRESS_MAP) OnAddressMap();
        const auto index = static_cast<std::size_t>(id - ID_ADAPTER_FIRST);
        if (id >= ID_ADAPTER_FIRST && index < m_adapters.size()) OnAdapterChosen(m_adapters[index]);
    });
    m_adapterMenu = qvx::buildPopupMenu(qvx::res::kListAndAdapterMenu, kAdapterPopup, menu);
    QAction* const help = menu->actions().value(0);
    menu->insertMenu(help, qvx::buildPopupMenu(qvx::res::kListAndAdapterMenu, kExportPopup, menu));
    menu->insertMenu(help, m_adapterMenu);
    menu->insertMenu(help, qvx::buildPopupMenu(qvx::res::kListAndAdapterMenu, kViewPopup, menu));
    connect(m_adapterMenu, &QMenu::aboutToShow, this, &CQuorvexDlg::OnAdapterMenu);
    RestoreAdapter();
    ShowAdapterInTitle();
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

void CQuorvexDlg::RestoreAdapter() {
    const QSettings settings;
    const std::string name = utf8(settings.value(QString::fromLatin1(kAdapterNameKey)).toString());
    if (name.empty()) return;
    const std::optional<quorvex::Ipv4Address> address =
        quorvex::Ipv4Address::parse(utf8(settings.value(QString::fromLatin1(kAdapterAddressKey)).toString()));
    if (const auto adapter = qvx::core::rememberedAdapter(quorvex::listAdapters(), name, address))
        quorvex::setExportedLocalSide({adapter->name, adapter->address});
}

void CQuorvexDlg::ShowAdapterInTitle() {
    setWindowTitle(QString::fromStdString(
        qvx::core::titleWithAdapter(qvx::res::kMainTitle, adapterInUse(quorvex::listAdapters()))));
}

void CQuorvexDlg::OnAdapterMenu() {
    m_adapterMenu->clear();
    m_adapters = quorvex::listAdapters();
    const std::optional<quorvex::Adapter> inUse = adapterInUse(m_adapters);
    auto* group = new QActionGroup(m_adapterMenu);
    for (std::size_t i = 0; i < m_adapters.size(); ++i) {
        QAction* action = qvx::addMenuItem(*m_adapterMenu, ID_ADAPTER_FIRST + static_cast<int>(i),
                                           QString::fromStdString(qvx::core::adapterLabel(m_adapters[i])));
        action->setCheckable(true);
        action->setChecked(inUse && inUse->name == m_adapters[i].name &&
                           inUse->address == m_adapters[i].address);
        group->addAction(action);
    }
    if (m_adapters.empty())
        m_adapterMenu->addAction(QString::fromUtf8(qvx::core::kNoAdapter))->setEnabled(false);
}

void CQuorvexDlg::OnAdapterChosen(const quorvex::Adapter& adapter) {
    quorvex::setExportedLocalSide({adapter.name, adapter.address});
    QSettings settings;
    settings.setValue(QString::fromLatin1(kAdapterNameKey), QString::fromStdString(adapter.name));
    settings.setValue(QString::fromLatin1(kAdapterAddressKey),
                      QString::fromStdString(adapter.address.toString()));
    ShowAdapterInTitle();
    m_localPage.OnAdapterChanged();
    m_otherPage.OnAdapterChanged();
}

void CQuorvexDlg::OnExportList() {
    const bool local = m_tab->currentIndex() == kLocalTab;
    QWidget* page = local ? static_cast<QWidget*>(&m_localPage) : &m_otherPage;
    std::vector<qvx::core::PrinterFields> printers;
    if (const auto* list = qvx::bindItem<qvx::ListView>(page, IDC_LIST_PRINTERS)) {
        for (int row = 0; row < list->itemCount(); ++row)
            printers.push_back({utf8(list->itemText(row, 0)),
                                utf8(list->itemText(row, qvx::core::kMacColumn)),
                                utf8(list->itemText(row, qvx::core::kAddressColumn))});
    }
    std::vector<std::string> free;
    if (const auto* list = local ? qvx::bindItem<qvx::ListView>(page, IDC_LIST_FREE) : nullptr) {
        for (int row = 0; row < list->itemCount(); ++row)
            free.push_back(qvx::core::freeRowAddress(utf8(list->itemText(row, 0))));
    }

    const QString path = qvx::chooseExportFile(this, QStringLiteral("打印机列表.csv"));
    if (path.isEmpty()) return;
    const std::string csv = qvx::core::listsCsv(printers, free);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(csv.data(), static_cast<qint64>(csv.size())) != static_cast<qint64>(csv.size()) ||
        !file.commit()) {
        qvx::showMessage(this, QStringLiteral("导出列表失败：%1").arg(file.errorString()));
    }
}

void CQuorvexDlg::OnAddressMap() {
    // the map fills the local page's boxes: that page is the one shown
    m_tab->setCurrentIndex(kLocalTab);
    m_localPage.OnAddressMap();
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
