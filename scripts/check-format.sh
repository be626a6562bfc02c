#!/usr/bin/env bash
# Fails when a C++ source differs from the checked-in clang-format style.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.h' '*.cpp' | while read -r f; do [[ -f $f ]] && echo "$f"; done)
((${#files[@]})) || exit 0
clang-format --dry-run --Werror "${files[@]}"
