#!/usr/bin/env bash
# Fails when a C++ source differs from the checked-in clang-format style, or when shellcheck has
# anything to say about a shell script (every severity, sourced helpers followed).
set -euo pipefail
cd "$(dirname "$0")/.."

# Tracked and new (not ignored) files matching the patterns that exist in the work tree.
files_matching() {
    git ls-files --cached --others --exclude-standard -- "$@" | while read -r f; do
        if [[ -f $f ]]; then echo "$f"; fi
    done
}

mapfile -t sources < <(files_matching '*.h' '*.cpp')
if ((${#sources[@]})); then
    clang-format --dry-run --Werror "${sources[@]}"
fi

mapfile -t scripts < <(files_matching '*.sh' .ci/run cmake/debian/postinst '*.bash-completion')
if ((${#scripts[@]})); then
    shellcheck --external-sources "${scripts[@]}"
fi
