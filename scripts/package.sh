#!/usr/bin/env bash
# Builds the Debian package of TESKA: the release build's install (programs,
# data, desktop entry, file types, icons, manual pages, bash completion) as
# build/teska_<version>_<arch>.deb, installable with `apt-get install ./build/teska_*.deb`.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
"$ROOT/scripts/deps.sh"
"$ROOT/scripts/build.sh" release teska teska-cli teska_man
cd "$ROOT/build/release"
cpack -G DEB -B "$ROOT/build" >/dev/null
rm -rf "$ROOT/build/_CPack_Packages"
ls "$ROOT"/build/teska_*.deb
