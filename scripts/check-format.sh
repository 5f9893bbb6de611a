#!/usr/bin/env bash
# Fails when a C++ source of the project differs from the layout .clang-format
# gives it; `clang-format -i FILE` puts a file right.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
cd "$ROOT"
mapfile -t files < <(git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h' 2>/dev/null ||
                     find src tests bench -name '*.cpp' -o -name '*.h')
if ! clang-format --dry-run -Werror "${files[@]}" 2>/tmp/teska-format.$$; then
  grep -E "^[^ ].*(warning|error):" /tmp/teska-format.$$ | cut -d: -f1 | sort -u | sed 's/^/  not formatted: /' >&2
  rm -f /tmp/teska-format.$$
  echo "Run: clang-format -i <file> (the layout is .clang-format's)" >&2
  exit 1
fi
rm -f /tmp/teska-format.$$
echo "Sources are formatted"
