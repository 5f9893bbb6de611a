#!/usr/bin/env bash
# Builds everything and runs every test.
#   test.sh             release build, all tests
#   test.sh --sanitize  the same under AddressSanitizer + UndefinedBehaviorSanitizer
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
flavour=release
for arg in "$@"; do
  case "$arg" in
    --sanitize) flavour=sanitize ;;
    *) echo "usage: $0 [--sanitize]" >&2; exit 2 ;;
  esac
done
"$ROOT/scripts/deps.sh"
"$ROOT/scripts/build.sh" "$flavour"
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d /tmp/teska-xdg.XXXXXX)}"
chmod 700 "$XDG_RUNTIME_DIR"
if [[ "$flavour" == sanitize ]]; then
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
  export LSAN_OPTIONS="suppressions=$ROOT/tests/support/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
fi
cd "$ROOT/build/$flavour"
ctest --output-on-failure -j "$(nproc)" --timeout 300
