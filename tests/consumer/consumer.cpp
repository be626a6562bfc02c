// A separate program that sees only the public header and the shared library, as the desktop
// program does: it constructs the object and calls the three operations with the program's
// slot counts. Run it only inside the lab: it broadcasts and probes.
#include <cstdio>
#include <cstring>

#include "QuorvexDLL.h"

int main() {
    CQuorvexDLL library;
    CQuorvexDLL copy;
    copy = library;

    PrinterRecord printers[PRINTER_SLOTS];
    std::memset(printers, 0, sizeof printers);
    int printerCount = PRINTER_SLOTS;
    const int found = library.fnGetPrinterInfo(printers, &printerCount);
    std::printf("fnGetPrinterInfo=%d count=%d\n", found, printerCount);
    for (int i = 0; found == QUORVEX_OK && i < printerCount; ++i)
        std::printf("  [%s]\n", printers[i]);

    BatchEntry entries[BATCH_SLOTS];
    std::memset(entries, 0, sizeof entries);
    ReplyRecord replies[REPLY_SLOTS];
    std::memset(replies, 0, sizeof replies);
    int entryCount = BATCH_SLOTS;
    const int assigned = library.fnBatchSetAddr(entries, &entryCount, replies, nullptr, nullptr);
    std::printf("fnBatchSetAddr=%d count=%d\n", assigned, entryCount);

    FreeAddress free[FREE_SLOTS];
    std::memset(free, 0, sizeof free);
    int freeCount = FREE_SLOTS;
    const int scanned = copy.fnGetOfflineAddr(free, &freeCount);
    std::printf("fnGetOfflineAddr=%d count=%d\n", scanned, freeCount);
    return found == QUORVEX_OK && assigned == QUORVEX_OK && scanned == QUORVEX_OK ? 0 : 1;
}
