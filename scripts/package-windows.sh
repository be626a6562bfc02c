#!/usr/bin/env bash
# Makes the folders a Windows user gets, as zip files:
#   dist/quorvex-<version>-win32.zip (32-bit, i686) and dist/quorvex-<version>-win64.zip (x86_64)
# each with quorvex-cli.exe, QuorvexDLL.dll and Quorvex.exe (when the desktop program is built)
# side by side, lib/ (the import library), include/ (QuorvexDLL.h and the core API), README.txt.
# Whatever the Windows build installs goes in: a program that adds an install rule is packed too.
# Usage: scripts/package-windows.sh [--skip-build] [ARCH...]   (ARCH: i686 x86_64; default both)
# The builds are build/windows-<arch>, as scripts/test.sh makes them.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=1
arches=()
for arg in "$@"; do
    case $arg in
        --skip-build) build=0 ;;
        i686 | x86_64) arches+=("$arg") ;;
        *) echo "package-windows: unknown argument $arg (i686, x86_64, --skip-build)" >&2; exit 2 ;;
    esac
done
((${#arches[@]})) || arches=(i686 x86_64)

version=$(sed -n 's/^project(Quorvex VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
mkdir -p dist

readme() {  # bits
    # CR LF line ends: Notepad of older Windows shows nothing else. UTF-8 with its mark, so that
    # Windows editors read the Chinese text as such.
    printf '\xEF\xBB\xBF'
    sed -e "s/@VERSION@/$version/; s/@BITS@/$1/" -e 's/$/\r/' <<'EOF_README'
Quorvex @VERSION@ for Windows (@BITS@-bit)
======================================

中文
----
本文件夹可以直接在 Windows 上使用，无需安装，也不需要管理员权限。

  quorvex-cli.exe       命令行工具：discover（查找打印机）、assign、batch、onekey、free
  Quorvex.exe           桌面程序（若本包含有）
  QuorvexDLL.dll        设备库；程序与它放在同一文件夹即可运行
  lib\libQuorvexDLL.dll.a  导入库；include\QuorvexDLL.h  头文件

第一次查找打印机时，Windows 防火墙可能会询问是否允许本程序通信：请允许它在
“专用网络”上通信。程序从本机的 UDP 端口 9100（查找）和 9110（设置地址）发送广播，
打印机回复到这两个端口；若不允许，将找不到任何打印机。

查找空闲地址（free）使用系统的 SendARP。若系统无法发出 ARP 请求，程序会明确报错，
而不会把地址误报为空闲。

示例（在“命令提示符”中，进入本文件夹后）：
  quorvex-cli discover
  quorvex-cli assign 02-51-56-00-00-01 192.168.1.60
  quorvex-cli batch moves.csv

English
-------
This folder runs on Windows as it is: nothing to install, no administrator rights needed.

  quorvex-cli.exe       the command line: discover, assign, batch, onekey, free
  Quorvex.exe           the desktop program (where this package has it)
  QuorvexDLL.dll        the device library; programs find it in their own folder
  lib\libQuorvexDLL.dll.a  import library; include\QuorvexDLL.h  header

The first time you search for printers, Windows Firewall may ask whether to let the program
communicate: allow it on private networks. The program broadcasts from UDP ports 9100
(discovery) and 9110 (assignment) of this PC and the printers answer to those ports; if the
firewall blocks them, no printer is found.

The free-address search (free) uses the system's SendARP. Where the system cannot send ARP
requests, the program says so instead of calling addresses free.

Linking the library: the class CQuorvexDLL is exported with the C++ ABI of mingw-w64 (GCC), so
only programs built with mingw-w64 GCC (or a compiler using its ABI, such as clang targeting
*-w64-mingw32) can call it through lib\libQuorvexDLL.dll.a. Microsoft Visual C++ mangles names
and lays out classes differently: build the library with MSVC from the sources to use it there.
EOF_README
}

for arch in "${arches[@]}"; do
    case $arch in i686) bits=32 ;; x86_64) bits=64 ;; esac
    dir=$root/build/windows-$arch
    if ((build)); then
        cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
            -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/$arch-w64-mingw32.cmake" >/dev/null
        cmake --build "$dir"
    fi
    name=quorvex-$version-win$bits
    stage=$(mktemp -d)
    cmake --install "$dir" --prefix "$stage/$name" >/dev/null
    readme "$bits" >"$stage/$name/README.txt"
    # Only what a Windows user needs: no CMake package files of the build.
    rm -rf "$stage/$name/lib/cmake"
    cmake -DOBJDUMP="$arch-w64-mingw32-objdump" -DFOLDER="$stage/$name" \
        -P "$root/cmake/CheckWindowsImports.cmake" >/dev/null
    rm -f "dist/$name.zip"
    (cd "$stage" && cmake -E tar cf "$root/dist/$name.zip" --format=zip "$name")
    rm -rf "$stage"
    echo "package-windows: dist/$name.zip"
done
