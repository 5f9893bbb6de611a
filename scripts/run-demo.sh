#!/usr/bin/env bash
# Builds TESKA and starts it on the bundled demo cell, against simulated USB
# modules with the demo's two arms behind them, so that a run can go online.
# TESKA_USB_BACKEND chooses other modules (none, absent); teska.ini is left as
# it is. Without a display it says so and runs the headless demo through
# teska-cli instead.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
"$ROOT/scripts/deps.sh"
"$ROOT/scripts/build.sh" release teska teska-cli teska_data
BIN="$ROOT/build/release/bin"
DEMO="$BIN/demo/Demo.tsk"
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d /tmp/teska-xdg.XXXXXX)}"
chmod 700 "$XDG_RUNTIME_DIR"
if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
  export TESKA_USB_BACKEND="${TESKA_USB_BACKEND:-simulated}"
  if [[ -f "$DEMO" ]]; then exec "$BIN/teska" "$DEMO" "$@"; else exec "$BIN/teska" "$@"; fi
fi
echo "No display is available (DISPLAY is not set): running the headless demo with teska-cli."
exec "$BIN/teska-cli" demo
