#include <windows.h>

#include "core/SendJournal.h"
#include "win32/CQuorvexDlg.h"
#include "win32/Text.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // The journal is UTF-8; the program's own texts are GBK here.
    qvx::core::SendJournal::programTextToUtf8() = [](const std::string& gbk) {
        return qvx::win32::utf8(qvx::win32::widen(gbk));
    };
    return qvx::win32::runQuorvex();
}
