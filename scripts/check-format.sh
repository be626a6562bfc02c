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

# Not shellcheck-clean yet: remove a script from this list once it is.
not_yet_clean=(tools/lab/lab.sh)
mapfile -t scripts < <(files_matching '*.sh' .ci/run cmake/debian/postinst '*.bash-completion' |
    grep -vxF -f <(printf '%s\n' "${not_yet_clean[@]}"))
if ((${#scripts[@]})); then
    shellcheck --external-sources "${scripts[@]}"
fi
