#!/usr/bin/env bash
# Links the fonts the program's windows ask for to the installed CJK font (fonts-wqy-microhei) in
# a wine prefix: without a link wine draws Chinese text as boxes. The dialogs use MS Shell Dlg
# (Tahoma behind it, MS Shell Dlg 2 for some controls) and the steps text of the local page is
# Arial.
#   wine-fonts.sh --arch i686|x86_64      (the prefix WINEPREFIX names, else wine-run.sh's own)
# Exits 77 (skipped) where wine-run.sh cannot run the architecture.
set -euo pipefail
[[ ${1:-} == --arch && -n ${2:-} ]] || { echo "wine-fonts: usage: wine-fonts.sh --arch ARCH" >&2; exit 2; }
# --display: the first wine process of a prefix starts its desktop, which takes the display it
# finds then; the program's windows come later and need the same one
run=("$(dirname "${BASH_SOURCE[0]}")/wine-run.sh" --arch "$2" --display)
for face in Tahoma 'MS Shell Dlg' 'MS Shell Dlg 2' Arial; do
    "${run[@]}" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' /v "$face" \
        /t REG_MULTI_SZ /d 'wqy-microhei.ttc,WenQuanYi Micro Hei' /f >/dev/null 2>&1
done
