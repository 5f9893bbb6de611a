#!/usr/bin/env bash
# Configures (once) and builds a tree: build.sh [release|sanitize|fuzz] [targets...]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
flavour="${1:-release}"
shift || true
case "$flavour" in
  release) dir="$ROOT/build/release"; opts=() ;;
  sanitize) dir="$ROOT/build/sanitize"; opts=(-DTESKA_SANITIZE=ON -DTESKA_BUILD_BENCH=OFF) ;;
  fuzz) dir="$ROOT/build/fuzz"; opts=(-DCMAKE_CXX_COMPILER=clang++ -DTESKA_FUZZ=ON -DTESKA_BUILD_UI=OFF
                                     "-DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link,address,undefined"
                                     -DTESKA_BUILD_BENCH=OFF) ;;
  *) echo "unknown build flavour: $flavour" >&2; exit 2 ;;
esac
if [[ ! -f "$dir/build.ninja" ]]; then
  cmake -S "$ROOT" -B "$dir" -G Ninja "${opts[@]}"
fi
if (($#)); then
  cmake --build "$dir" -j "$(nproc)" --target "$@"
else
  cmake --build "$dir" -j "$(nproc)"
fi
