#!/usr/bin/env bash
# Builds everything and runs every test.
#   test.sh             release build, all tests
#   test.sh --sanitize  the same under AddressSanitizer + UndefinedBehaviorSanitizer
#   test.sh --no-fuzz   skip the bounded libFuzzer runs of the file readers
# The sources' layout is checked first (scripts/check-format.sh).
# TESKA_FUZZ_SECONDS sets how long each fuzz harness runs (default 15).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
flavour=release
fuzz=1
for arg in "$@"; do
  case "$arg" in
    --sanitize) flavour=sanitize ;;
    --no-fuzz) fuzz=0 ;;
    *) echo "usage: $0 [--sanitize] [--no-fuzz]" >&2; exit 2 ;;
  esac
done
"$ROOT/scripts/deps.sh"
"$ROOT/scripts/check-format.sh"
"$ROOT/scripts/build.sh" "$flavour"
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d /tmp/teska-xdg.XXXXXX)}"
chmod 700 "$XDG_RUNTIME_DIR"
if [[ "$flavour" == sanitize ]]; then
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
  export LSAN_OPTIONS="suppressions=$ROOT/tests/support/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
fi
# The file readers meet random input for a bounded time, before the test run so
# that the test summary stays the last word.
if ((fuzz)) && command -v clang++ >/dev/null; then
  harnesses=()
  for src in "$ROOT"/tests/fuzz/*.cpp; do harnesses+=("fuzz_$(basename "$src" .cpp)"); done
  "$ROOT/scripts/build.sh" fuzz "${harnesses[@]}"
  for h in "${harnesses[@]}"; do
    name="${h#fuzz_}"
    corpus="$(mktemp -d /tmp/teska-corpus.XXXXXX)"
    if [[ -d "$ROOT/tests/fuzz/corpus/$name" ]]; then cp "$ROOT/tests/fuzz/corpus/$name"/* "$corpus"/; fi
    echo "Fuzzing $name for ${TESKA_FUZZ_SECONDS:-15} s"
    log="$corpus.log"
    status=0
    (cd "$corpus" && "$ROOT/build/fuzz/tests/$h" -max_total_time="${TESKA_FUZZ_SECONDS:-15}" \
       -print_final_stats=1 "$corpus" >"$log" 2>&1) || status=$?
    grep -E "stat::number_of_executed_units|ERROR|SUMMARY" "$log" || true
    if ((status != 0)); then
      tail -60 "$log" >&2
      echo "fuzz harness $name failed" >&2
      exit 1
    fi
    rm -rf "$corpus" "$log"
  done
fi

cd "$ROOT/build/$flavour"
ctest --output-on-failure -j "$(nproc)" --timeout 300
