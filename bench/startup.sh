#!/usr/bin/env bash
# Start to first paint: Vaultry against the smallest Qt Widgets window, and, for
# information, against a main window with a menu bar and a label, on an X server
# of the benchmark's own (Xvfb, no window manager). bench/run runs it; it runs
# alone too:
#
#   bench/startup.sh [BUILD_DIR]
#
# BUILD_DIR is a configured build (bench/run passes its Release build); without it,
# a Release build in build-release/ is configured here. Only the targets measured
# are built. VAULTRY_BENCH_RUNS sets the number of pairs (default 15). Needs Xvfb
# (Debian: xvfb) and libxcb; without them it says it skipped and why.
set -euo pipefail

REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${1:-}
if [[ -z $BUILD ]]; then
    BUILD=$REPO/build-release
    cmake -S "$REPO" -B "$BUILD" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
RUNS=${VAULTRY_BENCH_RUNS:-15}

say() { printf '%s\n' "$*"; }

if ! command -v Xvfb >/dev/null; then
    say "   (start to first paint skipped: no Xvfb; Debian: xvfb)"
    exit 0
fi
targets=(vaultry vaultry-minimal-window vaultry-bench-startup)
if [[ $(cmake --build "$BUILD" --target help) != *vaultry-bench-startup* ]]; then
    say "   (start to first paint skipped: this build has no window or no libxcb)"
    exit 0
fi
cmake --build "$BUILD" --parallel 2 --target "${targets[@]}" >/dev/null ||
    { say "   (start to first paint: the build failed; cmake --build $BUILD --target ${targets[*]})"; exit 1; }

# An X server of its own, on a display number it picks itself; stopped by its
# process id however this script ends.
tmp=$(mktemp -d "${TMPDIR:-/tmp}/vaultry-startup-x.XXXXXX")
xvfb_pid=""
cleanup() {
    if [[ -n $xvfb_pid ]] && kill -0 "$xvfb_pid" 2>/dev/null; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$tmp"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$tmp/display" \
    >"$tmp/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
    grep -q '^[0-9][0-9]*$' "$tmp/display" 2>/dev/null && break
    sleep 0.1
done
grep -q '^[0-9][0-9]*$' "$tmp/display" || { say "   (Xvfb did not start)"; cat "$tmp/xvfb.log"; exit 1; }
export DISPLAY=":$(head -n 1 "$tmp/display")"

"$BUILD/vaultry-bench-startup" --runs "$RUNS" --target 1.3 \
    "$BUILD/vaultry" "$BUILD/vaultry-minimal-window"
"$BUILD/vaultry-bench-startup" --runs "$RUNS" --name start_to_first_paint_vs_menu_and_label \
    "$BUILD/vaultry" "$BUILD/vaultry-minimal-window" --menu-label
# What any window with text pays before its first paint (Qt's style, the font
# database, the text laid out and drawn), which the bare window never does: the
# main window with a menu bar and a label against the bare window.
"$BUILD/vaultry-bench-startup" --runs "$RUNS" --name start_to_first_paint_menu_and_label_vs_bare \
    --first-arg --menu-label "$BUILD/vaultry-minimal-window" "$BUILD/vaultry-minimal-window"
