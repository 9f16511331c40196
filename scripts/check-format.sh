#!/bin/sh
# Fails, naming each place, when a C++ file of src, tests or bench differs from what
# clang-format makes of it with the repository's .clang-format.
#   sh scripts/check-format.sh [SOURCE_DIR]
set -eu
cd "${1:-$(dirname "$0")/..}"
count=$(find src tests bench \( -name '*.cpp' -o -name '*.h' \) -type f | wc -l)
[ "$count" -gt 0 ] || { echo "no C++ files under src, tests or bench" >&2; exit 1; }
find src tests bench \( -name '*.cpp' -o -name '*.h' \) -type f \
    -exec clang-format --dry-run --Werror {} +
echo "format ok: $count files"
