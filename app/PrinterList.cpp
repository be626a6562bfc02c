#include "PrinterList.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <cstdio>
#include <cstring>

#include "ListView.h"
#include "MessageBox.h"
#include "QuorvexDLL.h"

namespace qvx {

namespace {

constexpr int kRowHeight = 25;

// A field of a printer record: at most `length` bytes from `offset`, up to a zero byte.
QString recordField(const char* record, int offset, int length) {
    return fromDeviceText(record + offset, length);
}

}  // namespace

QString fromDeviceText(const char* text, int size) {
    const auto length = static_cast<qsizetype>(strnlen(text, static_cast<std::size_t>(size)));
    const QByteArrayView bytes(text, length);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = utf8.decode(bytes);
    if (!utf8.hasError()) return decoded;
    QStringDecoder gbk("GBK");
    if (gbk.isValid()) return gbk.decode(bytes);
    return QString::fromLatin1(bytes);
}

QByteArray toDeviceText(const QString& text) {
    QStringEncoder gbk("GBK");
    if (gbk.isValid()) return gbk.encode(text);
    return text.toLatin1();
}

void writeBatchEntry(BatchEntry& entry, const QByteArray& mac, const QByteArray& address) {
    std::memset(entry, 0, sizeof entry);
    std::snprintf(entry, sizeof entry, "%s\n%s", mac.constData(), address.constData());
}

QString describeResult(int result) {
    switch (result) {
        case QUORVEX_ERR_STARTUP:
            return QStringLiteral("网络服务无法启动");
        case QUORVEX_ERR_SOCKET:
            return QStringLiteral("无法创建UDP套接字");
        case QUORVEX_ERR_BROADCAST:
            return QStringLiteral("无法在套接字上启用广播");
        case QUORVEX_ERR_BIND:
            return QStringLiteral("无法绑定本地端口，可能另一个搜索正在进行");
        case QUORVEX_ERR_SEND:
            return QStringLiteral("请求无法发送");
        case QUORVEX_ERR_HOST_ADDRESS:
            return QStringLiteral("本机没有可用的IPv4地址");
        default:
            return QStringLiteral("未知错误（%1）").arg(result);
    }
}

QString failureMessage(const QString& command, int result) {
    return QStringLiteral("%1失败：%2。").arg(command, describeResult(result));
}

int FillPrinterList(QWidget* page, CQuorvexDLL& library, ListView& list, unsigned extendedStyles) {
    list.deleteAllItems();
    while (list.deleteColumn(0)) {
    }

    PrinterRecord records[PRINTER_SLOTS];
    std::memset(records, 0, sizeof records);
    int count = PRINTER_SLOTS;
    const int result = library.fnGetPrinterInfo(records, &count);

    // the client width: inside the border, no scroll bar yet
    const int width = list.contentsRect().width();
    list.setExtendedStyle(list.extendedStyle() | extendedStyles);
    list.insertListColumn(0, QStringLiteral("序列号"), Qt::AlignHCenter, width / 6);
    list.insertListColumn(1, QStringLiteral("MAC地址"), Qt::AlignHCenter, width / 3);
    list.insertListColumn(2, QStringLiteral("IP地址"), Qt::AlignLeft, width / 3);

    if (result < 0) {
        showMessage(page, failureMessage(QStringLiteral("搜索打印机信息"), result));
        return result;
    }
    count = std::clamp(count, 0, static_cast<int>(PRINTER_SLOTS));
    for (int i = 0; i < count; ++i) {
        const int item = list.insertItem(0, recordField(records[i], kSerialOffset, kSerialLength));
        list.setItemText(item, kMacColumn, recordField(records[i], 0, kMacLength));
        list.setItemText(item, kAddressColumn, recordField(records[i], kAddressOffset, kAddressLength));
    }
    list.setSmallImageHeight(kRowHeight);
    return result;
}

}  // namespace qvx
