# shellcheck shell=bash
# Helpers of the desktop tests, sourced by tests/desktop/run and used by the cases
# in tests/desktop/cases/. The runner sets:
#   VT_BUILD     the build folder holding vaultry (and Functions.rtf)
#   VT_SHOTS     the folder the screenshots go to
#   VT_CASE      the name of the case that runs
#   VT_CASE_DIR  that case's own folder (program copies, logs, its result)
#   VT_RUNTIME   that case's runtime folder (XDG_RUNTIME_DIR of its copies), on a
#                short path as /run/user/UID is: a socket path has at most 107 bytes
#
# A case ends by vt_fail or vt_skip, or passes by returning. Everything a case
# starts (Vaultry copies, X servers, loop devices, mounts, shared folders) is
# noted in its folder, so that vt_case_cleanup ends it however the case ends.

# Seconds any single wait may take: generous, for a loaded two-core machine.
VT_TIMEOUT=${VAULTRY_DESKTOP_TIMEOUT:-30}

# ---------------------------------------------------------------------------
# Results and notes

vt_fail() {
    printf '%s\n' "$*" >"$VT_CASE_DIR/result"
    exit 1
}

vt_skip() {
    printf '%s\n' "$*" >"$VT_CASE_DIR/result"
    exit 77
}

# Notes a wrong outcome and lets the case go on, so that one run shows every
# fault it meets; vt_check_problems then fails the case with all of them.
VT_PROBLEMS=()
vt_problem() {
    VT_PROBLEMS+=("$*")
    vt_note "problem: $*"
}

vt_check_problems() {
    local joined
    [ ${#VT_PROBLEMS[@]} -eq 0 ] && return 0
    joined=$(printf '%s; ' "${VT_PROBLEMS[@]}")
    vt_fail "${joined%; }"
}

# A line for the case's log, shown when the case fails.
vt_note() {
    printf '%s\n' "$*" >>"$VT_CASE_DIR/log"
}

# Runs a command until it succeeds, every tenth of a second, for at most
# TIMEOUT seconds. Returns 1 when time ran out.
vt_poll() {
    local timeout=$1 deadline
    shift
    deadline=$((SECONDS + timeout))
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.1
    done
}

# True when the command fails: vt_poll vt_not vt_alive PID waits for PID to end.
vt_not() {
    ! "$@"
}

vt_now() {
    printf '%s\n' "$EPOCHREALTIME"
}

# Milliseconds since a time vt_now gave.
vt_ms_since() {
    local start=${1/./} now=${EPOCHREALTIME/./}
    printf '%d\n' $(((now - start) / 1000))
}

# ---------------------------------------------------------------------------
# The program copy

# Makes a fresh program folder (default: prog in the case folder) with vaultry,
# its printing module and Functions.rtf. Sets VT_PROG.
vt_new_copy() {
    VT_PROG=${1:-$VT_CASE_DIR/prog}
    mkdir -p "$VT_PROG"
    cp "$VT_BUILD/vaultry" "$VT_PROG/"
    local file
    for file in vaultry-print.so Functions.rtf; do
        if [ -f "$VT_BUILD/$file" ]; then
            cp "$VT_BUILD/$file" "$VT_PROG/"
        fi
    done
}

vt_settings_file() {
    printf '%s\n' "$VT_PROG/Settings.ini"
}

# Writes Settings.ini of the copy: [SETTINGS] and the given KEY=VALUE lines.
vt_write_settings() {
    {
        printf '[SETTINGS]\n'
        printf '%s\n' "$@"
    } >"$(vt_settings_file)"
}

# The value of a key of Settings.ini (names without regard to case); empty when
# the file or the key is missing.
vt_ini() {
    local file
    file=$(vt_settings_file)
    [ -f "$file" ] || return 0
    awk -v key="$1" '
        { sub(/\r$/, "") }
        index($0, "=") > 0 {
            name = substr($0, 1, index($0, "=") - 1)
            gsub(/^[ \t]+|[ \t]+$/, "", name)
            if (tolower(name) == tolower(key)) {
                value = substr($0, index($0, "=") + 1)
                gsub(/^[ \t]+|[ \t]+$/, "", value)
                print value
                exit
            }
        }' "$file"
}

# The saved window bounds as "Left,Top WidthxHeight".
vt_ini_bounds() {
    printf '%s,%s %sx%s\n' "$(vt_ini Left)" "$(vt_ini Top)" "$(vt_ini Width)" "$(vt_ini Height)"
}

# The saved bounds before maximize, in the same form.
vt_ini_restore_bounds() {
    printf '%s,%s %sx%s\n' "$(vt_ini 'Left before maximize')" "$(vt_ini 'Top before maximize')" \
        "$(vt_ini 'Width before maximize')" "$(vt_ini 'Height before maximize')"
}

# Starts the copy in the background, with the NAME=VALUE settings given added to
# its environment (XDG_RUNTIME_DIR= leaves it without a runtime folder). Sets
# VT_PID and VT_JOB (the same: the background job that is the program); the
# process is noted so that the cleanup ends it.
vt_start() {
    (cd "$VT_PROG" && exec env XDG_RUNTIME_DIR="$VT_RUNTIME" "$@" ./vaultry) \
        >>"$VT_CASE_DIR/vaultry.log" 2>&1 &
    VT_PID=$!
    VT_JOB=$VT_PID
    printf '%s\n' "$VT_PID" >>"$VT_CASE_DIR/pids"
    vt_note "started vaultry, pid $VT_PID"
}

# Starts the copy in VT_PROG as another local user (runuser), with the NAME=VALUE
# settings given added to its environment. Sets VT_PID to the program's own
# process and VT_JOB to runuser's, the background job whose status is the
# program's; the cleanup ends the program.
vt_start_as() {
    local user=$1 pidfile
    shift
    pidfile=$(mktemp -u "$VT_SHARED/pid.XXXXXX")
    runuser -u "$user" -- env DISPLAY="$DISPLAY" "$@" sh -c \
        'echo $$ > "$0"; cd "$1" && exec ./vaultry' "$pidfile" "$VT_PROG" \
        >>"$VT_CASE_DIR/vaultry.log" 2>&1 &
    VT_JOB=$!
    vt_poll "$VT_TIMEOUT" test -s "$pidfile" || vt_fail "vaultry did not start as $user"
    VT_PID=$(cat "$pidfile")
    printf '%s %s\n' "$VT_PID" "$VT_PROG" >>"$VT_CASE_DIR/pids"
    vt_note "started vaultry as $user, pid $VT_PID"
}

# Makes VT_SHARED, a folder under /tmp that every user can reach and write (mode
# 1777, as /tmp), for cases with a second local user; the cleanup removes it.
vt_shared_folder() {
    VT_SHARED=$(mktemp -d /tmp/vt-shared.XXXXXX)
    chmod 1777 "$VT_SHARED"
    printf '%s\n' "$VT_SHARED" >>"$VT_CASE_DIR/remove"
}

vt_alive() {
    kill -0 "$1" 2>/dev/null
}

# Waits until the process ends, at most TIMEOUT seconds (default VT_TIMEOUT).
# Sets VT_STATUS to the exit status of JOB (default: the process itself, which
# must then be a job of this shell); fails the case when it does not end.
vt_wait_exit() {
    local pid=$1 timeout=${2:-$VT_TIMEOUT} job=${3:-$1}
    vt_poll "$timeout" vt_not vt_alive "$pid" ||
        vt_fail "vaultry (pid $pid) did not end within ${timeout}s"
    VT_STATUS=0
    wait "$job" || VT_STATUS=$?
}

# ---------------------------------------------------------------------------
# Windows

# The shown top-level window of the process with exactly this title.
vt_find_window() {
    local found
    found=$(xdotool search --all --onlyvisible --pid "$1" --name "^$2\$" 2>/dev/null) || true
    printf '%s' "${found%%$'\n'*}"
}

vt_window_shown() {
    [ -n "$(vt_find_window "$1" "$2")" ]
}

# Waits for the shown window of PID titled TITLE (default "Vaultry"); sets VT_WID.
vt_wait_window() {
    local pid=$1 title=${2:-Vaultry} deadline=$((SECONDS + VT_TIMEOUT))
    VT_WID=
    while :; do
        VT_WID=$(vt_find_window "$pid" "$title")
        [ -n "$VT_WID" ] && return 0
        vt_alive "$pid" || vt_fail "vaultry (pid $pid) ended before a window \"$title\" showed"
        ((SECONDS < deadline)) || vt_fail "no window \"$title\" of pid $pid within ${VT_TIMEOUT}s"
        sleep 0.1
    done
}

# The window's place as "Left,Top WidthxHeight": the left and top of its outer
# frame (the window manager's decoration included) and the size of the window
# itself, as Settings.ini keeps them. Fails while the window manager has not
# framed the window yet.
vt_frame() {
    local info extents x y w h
    info=$(xwininfo -id "$1" 2>/dev/null) || return 1
    extents=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null) || return 1
    [[ $extents =~ =\ *([0-9]+),\ *([0-9]+),\ *([0-9]+),\ *([0-9]+) ]] || return 1
    x=$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$info")
    y=$(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$info")
    w=$(sed -n 's/^ *Width: *//p' <<<"$info")
    h=$(sed -n 's/^ *Height: *//p' <<<"$info")
    printf '%d,%d %dx%d\n' $((x - BASH_REMATCH[1])) $((y - BASH_REMATCH[3])) "$w" "$h"
}

# The frame extents "left right top bottom" the window manager gave the window.
vt_frame_extents() {
    local extents
    extents=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null) || return 1
    [[ $extents =~ =\ *([0-9]+),\ *([0-9]+),\ *([0-9]+),\ *([0-9]+) ]] || return 1
    printf '%s %s %s %s\n' "${BASH_REMATCH[@]:1:4}"
}

# Waits until the window is framed and its place has stayed the same for half a
# second (Vaultry places itself while it is shown); sets VT_FRAME to that place.
vt_wait_settled() {
    local wid=$1 last="" same=0 now deadline=$((SECONDS + VT_TIMEOUT))
    while ((same < 5)); do
        ((SECONDS < deadline)) || vt_fail "window $wid did not settle within ${VT_TIMEOUT}s (last: ${last:-not framed})"
        sleep 0.1
        now=$(vt_frame "$wid") || now=""
        if [ -n "$now" ] && [ "$now" = "$last" ]; then
            same=$((same + 1))
        else
            same=0
        fi
        last=$now
    done
    # shellcheck disable=SC2034 # read by the cases
    VT_FRAME=$last
}

# The window's _NET_WM_STATE atoms, one line, e.g. "_NET_WM_STATE_MAXIMIZED_VERT, ...".
vt_wm_state() {
    xprop -id "$1" _NET_WM_STATE 2>/dev/null | sed -n 's/^_NET_WM_STATE(ATOM) = *//p'
}

vt_is_maximized() {
    local state
    state=$(vt_wm_state "$1")
    [[ $state == *_NET_WM_STATE_MAXIMIZED_VERT* && $state == *_NET_WM_STATE_MAXIMIZED_HORZ* ]]
}

vt_is_normal() {
    local state
    state=$(vt_wm_state "$1")
    [[ $state != *_NET_WM_STATE_MAXIMIZED* && $state != *_NET_WM_STATE_HIDDEN* ]]
}

vt_is_viewable() {
    xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'
}

vt_is_active() {
    [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]
}

# ---------------------------------------------------------------------------
# Input. Keys and clicks go through XTEST to the window that has the focus, as a
# user's do, so the window is activated first.

vt_activate() {
    timeout "$VT_TIMEOUT" xdotool windowactivate --sync "$1" >/dev/null 2>&1 ||
        vt_fail "window $1 could not be activated"
}

# Sends keys (xdotool names: ctrl+q, F12, Return, ...) to the window.
vt_keys() {
    local wid=$1
    shift
    vt_activate "$wid"
    xdotool key --clearmodifiers --delay 60 "$@"
}

# Types text into the window's focused control.
vt_type() {
    vt_activate "$1"
    xdotool type --clearmodifiers --delay 40 -- "$2"
}

# Clicks at a screen point: BUTTON (default 1), COUNT times (2 = double-click).
# mousemove --sync waits for a movement, which never comes when the pointer is
# there already: it steps aside first then.
vt_click() {
    local x=$1 y=$2 button=${3:-1} count=${4:-1} X="" Y="" SCREEN="" WINDOW=""
    eval "$(xdotool getmouselocation --shell 2>/dev/null)"
    if [ "$X" = "$x" ] && [ "$Y" = "$y" ]; then
        timeout "$VT_TIMEOUT" xdotool mousemove --sync "$((x + 1))" "$y" ||
            vt_fail "the pointer did not move to $((x + 1)),$y"
    fi
    timeout "$VT_TIMEOUT" xdotool mousemove --sync "$x" "$y" || vt_fail "the pointer did not move to $x,$y"
    xdotool click --repeat "$count" --delay 120 "$button"
}

# Double-clicks the middle of the window's title bar: the window manager's own
# maximise and restore.
vt_titlebar_double_click() {
    local frame left top width
    frame=$(vt_frame "$1") || vt_fail "window $1 has no frame"
    read -r left _ top _ <<<"$(vt_frame_extents "$1")"
    [[ $frame =~ ^(-?[0-9]+),(-?[0-9]+)\ ([0-9]+)x ]]
    width=${BASH_REMATCH[3]}
    vt_click $((BASH_REMATCH[1] + (left + width) / 2)) $((BASH_REMATCH[2] + top / 2)) 1 2
}

# Ends Vaultry as a user does, with Ctrl+Q, and waits for it; fails the case
# unless it (or JOB, the job it runs under) ends with status 0.
vt_quit() {
    local pid=$1 wid=$2 job=${3:-$1}
    vt_keys "$wid" ctrl+q
    vt_wait_exit "$pid" "$VT_TIMEOUT" "$job"
    [ "$VT_STATUS" -eq 0 ] || vt_fail "vaultry (pid $pid) ended with status $VT_STATUS after Ctrl+Q"
}

# The text of the clipboard.
vt_clipboard() {
    timeout 10 xclip -selection clipboard -o 2>/dev/null
}

# ---------------------------------------------------------------------------
# Screenshots

# Takes a screenshot of the whole screen as <case>-<name>.png in VT_SHOTS and
# prints its path.
vt_shot() {
    local file="$VT_SHOTS/$VT_CASE-$1.png"
    import -window root "$file"
    printf '%s\n' "$file"
}

# The runs of pure white (the list and edit backgrounds) in a rectangle of a
# screenshot, at least MIN pixels long: one line "y x length" per run, in screen
# coordinates, row by row from the top.
vt_white_runs() {
    local png=$1 x=$2 y=$3 w=$4 h=$5 min=$6
    convert "$png" -crop "${w}x${h}+${x}+${y}" +repage -fill black +opaque white \
        -compress none pbm:- |
        awk -v x0="$x" -v y0="$y" -v min="$min" '
            NR == 1 || /^#/ { next }
            !dims { width = $1; dims = 1; next }
            {
                gsub(/[ \t\r]/, "")
                for (i = 1; i <= length($0); i++) {
                    if (substr($0, i, 1) == "0") { if (run == 0) start = col; run++ }
                    else { flush() }
                    if (++col == width) { flush(); col = 0; row++ }
                }
            }
            function flush() {
                if (run >= min) print y0 + row, x0 + start, run
                run = 0
            }'
}

# The screen rectangle "x y width height" of the window itself (its client area).
vt_client_rect() {
    local info
    info=$(xwininfo -id "$1") || return 1
    printf '%s %s %s %s\n' \
        "$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$info")" \
        "$(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$info")" \
        "$(sed -n 's/^ *Width: *//p' <<<"$info")" \
        "$(sed -n 's/^ *Height: *//p' <<<"$info")"
}

# ---------------------------------------------------------------------------
# Loop devices and mounts (root only)

# Makes an ext4 image of SIZE with the volume label, attaches it to a loop device
# and mounts it at MOUNTPOINT. Sets VT_LOOP.
vt_mount_ext4_image() {
    local image=$1 size=$2 label=$3 mountpoint=$4
    truncate -s "$size" "$image"
    mkfs.ext4 -q -F -L "$label" "$image"
    VT_LOOP=$(losetup --find --show "$image")
    printf '%s\n' "$VT_LOOP" >>"$VT_CASE_DIR/loops"
    mkdir -p "$mountpoint"
    mount "$VT_LOOP" "$mountpoint"
    printf '%s\n' "$mountpoint" >>"$VT_CASE_DIR/mounts"
    vt_note "mounted $image ($VT_LOOP, label $label) at $mountpoint"
}

# ---------------------------------------------------------------------------
# Cleanup: ends what the case started, whatever way it ended. Safe to call twice.

vt_case_cleanup() {
    local dir=${VT_CASE_DIR:-} pid folder m loop
    [ -n "$dir" ] || return 0
    if [ -f "$dir/pids" ]; then
        while read -r pid folder; do
            # Only a copy of this case's own: a process id may be in use again.
            [[ $(readlink "/proc/$pid/exe" 2>/dev/null) == "${folder:-$dir}"/* ]] || continue
            kill -CONT "$pid" 2>/dev/null || true
            kill -TERM "$pid" 2>/dev/null || true
            vt_poll 5 vt_not vt_alive "$pid" || kill -KILL "$pid" 2>/dev/null || true
        done <"$dir/pids"
        rm -f "$dir/pids"
    fi
    if [ -f "$dir/servers" ]; then
        # X servers of the case's own (only an Xvfb: a process id may be in use again).
        while read -r pid; do
            [[ $(readlink "/proc/$pid/exe" 2>/dev/null) == */Xvfb ]] || continue
            kill -TERM "$pid" 2>/dev/null || true
            vt_poll 5 vt_not vt_alive "$pid" || kill -KILL "$pid" 2>/dev/null || true
        done <"$dir/servers"
        rm -f "$dir/servers"
    fi
    if [ -f "$dir/mounts" ]; then
        tac "$dir/mounts" | while read -r m; do
            mountpoint -q "$m" || continue
            vt_poll 10 umount "$m" 2>/dev/null || umount -l "$m" || true
        done
        rm -f "$dir/mounts"
    fi
    if [ -f "$dir/loops" ]; then
        while read -r loop; do
            losetup -d "$loop" 2>/dev/null || true
        done <"$dir/loops"
        rm -f "$dir/loops"
    fi
    if [ -f "$dir/remove" ]; then
        while read -r m; do
            [[ $m == /tmp/vt-shared.* ]] && rm -rf "$m"
        done <"$dir/remove"
        rm -f "$dir/remove"
    fi
}
