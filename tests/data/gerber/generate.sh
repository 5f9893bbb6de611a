#!/usr/bin/env bash
# Regenerates the PCB fixtures from board.pcb with the Debian packages
# pcb-rnd and gerbv (apt-get install pcb-rnd gerbv); the tests use only the
# files written here and need neither tool.
#   board.gbr          top copper, pcb-rnd's Gerber (RS-274X, %FSLAX25Y25%, inch)
#   board-mm.drl       plated holes, pcb-rnd's Excellon in METRIC,000.000
#   board-inch.drl     plated holes, pcb-rnd's Excellon in INCH with no digit format
#   pads.txt           the pad centres as gerbv reads board.gbr (inch)
#   holes.txt          the hole centres as gerbv reads board-mm.drl (inch)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$here/board.pcb" .
pcb-rnd -x gerber --gerberfile "$work/g" board.pcb >/dev/null 2>&1
pcb-rnd -x excellon --filename "$work/mm" --coord-format um board.pcb >/dev/null 2>&1
pcb-rnd -x excellon --filename "$work/inch" board.pcb >/dev/null 2>&1
# Dates and user names out, so that a rerun changes nothing.
grep -v -e CreationDate -e '^G04 For:' g.top.copper.none.3.gbr > "$here/board.gbr"
cp mm.plated.cnc "$here/board-mm.drl"
cp inch.plated.cnc "$here/board-inch.drl"
# gerbv's own reading, written out in one known format (%FSLAX36Y36%, inch):
# every flash (D03) is a pad or hole centre.
centres() {
  gerbv -x rs274x -o "$work/out.gbr" "$1" >/dev/null 2>&1
  python3 - "$work/out.gbr" <<'PY'
import re, sys
x = y = 0
for block in open(sys.argv[1]).read().replace('\n', '').split('*'):
    if block.startswith('%') or block.startswith('G04'):
        continue
    m = re.search(r'X(-?\d+)', block); x = int(m.group(1)) if m else x
    m = re.search(r'Y(-?\d+)', block); y = int(m.group(1)) if m else y
    if block.endswith('D03'):
        print('%.6f %.6f' % (x / 1e6, y / 1e6))
PY
}
centres "$here/board.gbr" > "$here/pads.txt"
centres "$here/board-mm.drl" > "$here/holes.txt"
