#include <windows.h>

#include "win32/CQuorvexDlg.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    return qvx::win32::runQuorvex();
}
