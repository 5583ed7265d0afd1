#!/usr/bin/env bash
# Fails, naming the files, when a C++ file of the tree is off the project's style
# (.clang-format). `scripts/check-format.sh --fix` rewrites them in place.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
    clang-format -i "${files[@]}"
    exit 0
fi
off=()
for file in "${files[@]}"; do
    clang-format --dry-run --Werror "$file" >/dev/null 2>&1 || off+=("$file")
done
if [ ${#off[@]} -gt 0 ]; then
    echo "Off the style of .clang-format (scripts/check-format.sh --fix rewrites them):" >&2
    printf '  %s\n' "${off[@]}" >&2
    exit 1
fi
echo "Formatting: ${#files[@]} files in style"
