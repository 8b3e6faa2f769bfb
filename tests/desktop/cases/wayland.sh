# shellcheck shell=bash
# Vaultry on Wayland: a headless sway of the case's own, Vaultry on Qt's Wayland
# platform. The window keeps the size Settings.ini gives it, and a second start
# ends at once and brings the running window forward: the compositor raises a
# window only for the activation token the new start hands over (or, as it is
# told, only marks it as asking for attention).

# Starts sway on the headless backend with a configuration of the case's own
# (Vaultry's windows float, so that they keep their size; an activation token
# gives the focus). sway refuses to run as root: as root it runs as the user
# vaultry-ci. Sets WL_DISPLAY (the socket's full path) and WL_SWAYSOCK.
wl_start_compositor() {
    command -v sway >/dev/null || vt_skip "no sway (Debian: sway)"
    command -v swaymsg >/dev/null || vt_skip "no swaymsg (Debian: sway)"
    compgen -G "/usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so" >/dev/null ||
        vt_skip "no Qt Wayland platform (Debian: qt6-wayland)"
    # Under /tmp, where the user vaultry-ci reaches it too.
    vt_shared_folder
    local run=$VT_SHARED/wl config=$VT_SHARED/sway.conf pidfile=$VT_SHARED/sway.pid
    mkdir -p "$run"
    chmod 700 "$run"
    printf '%s\n' 'output HEADLESS-1 resolution 1280x800' 'xwayland disable' \
        'focus_on_window_activation focus' 'for_window [app_id="vaultry"] floating enable' \
        >"$config"
    # shellcheck disable=SC2016 # $$ is the shell's own, in the launched shell
    local launch=(env -i PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$run" WLR_BACKENDS=headless
        WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman
        sh -c 'echo $$ > "$0"; exec sway -c "$1"' "$pidfile" "$config")
    if [ "$(id -u)" -eq 0 ]; then
        id -u vaultry-ci >/dev/null 2>&1 || vt_skip "sway does not run as root, and there is no user vaultry-ci"
        chown vaultry-ci: "$run"
        chmod 644 "$config"
        runuser -u vaultry-ci -- "${launch[@]}" >"$VT_CASE_DIR/sway.log" 2>&1 &
    else
        "${launch[@]}" >"$VT_CASE_DIR/sway.log" 2>&1 &
    fi
    vt_poll "$VT_TIMEOUT" test -s "$pidfile" || vt_fail "sway did not start"
    printf '%s %s\n' "$(cat "$pidfile")" /usr/bin >>"$VT_CASE_DIR/pids"
    vt_poll "$VT_TIMEOUT" wl_ready "$run" ||
        vt_fail "sway listens on no socket: $(tail -n 3 "$VT_CASE_DIR/sway.log" | tr '\n' ' ')"
    WL_DISPLAY=$run/wayland-1
    WL_SWAYSOCK=$(compgen -G "$run/sway-ipc.*.sock" | head -n 1)
    vt_note "sway (pid $(cat "$pidfile")) at $WL_DISPLAY"
}

# True when sway listens in its runtime folder: the Wayland socket and its IPC.
wl_ready() {
    [ -S "$1/wayland-1" ] && compgen -G "$1/sway-ipc.*.sock" >/dev/null
}

# The window of the process in sway's tree as "focused width height" (the
# window's own size, without sway's border); empty when it has none.
wl_window() {
    swaymsg -s "$WL_SWAYSOCK" -t get_tree 2>/dev/null | python3 -c '
import json, sys
def walk(node):
    if node.get("pid") == int(sys.argv[1]):
        r = node["window_rect"]
        print(int(bool(node.get("focused"))), r["width"], r["height"])
        return True
    return any(walk(c) for c in node.get("nodes", []) + node.get("floating_nodes", []))
walk(json.load(sys.stdin))' "$1"
}

# The con_id of the process's window in sway's tree, and whether it is urgent.
wl_node() {
    swaymsg -s "$WL_SWAYSOCK" -t get_tree 2>/dev/null | python3 -c '
import json, sys
def walk(node):
    if node.get("pid") == int(sys.argv[1]):
        print(node["id"], int(bool(node.get("urgent"))))
        return True
    return any(walk(c) for c in node.get("nodes", []) + node.get("floating_nodes", []))
walk(json.load(sys.stdin))' "$1"
}

wl_is_urgent() { [[ $(wl_node "$1") == *\ 1 ]]; }

wl_has_window() { [ -n "$(wl_window "$1")" ]; }
wl_is_focused() { [[ $(wl_window "$1") == 1\ * ]]; }

# A screenshot of the compositor's output (grim, when there), as vt_shot names it.
wl_shot() {
    command -v grim >/dev/null || return 0
    local file="$VT_SHOTS/$VT_CASE-$1.png"
    XDG_RUNTIME_DIR=${WL_DISPLAY%/*} WAYLAND_DISPLAY=$WL_DISPLAY grim "$file" 2>/dev/null || return 0
    printf '%s\n' "$file"
}

wl_start() {
    vt_start QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY="$WL_DISPLAY"
}

case_wayland_native_window_and_second_start() {
    wl_start_compositor
    vt_new_copy
    vt_write_settings "Width=700" "Height=500" "Window state=0"
    local first_prog=$VT_PROG
    wl_start
    local first=$VT_PID
    vt_poll "$VT_TIMEOUT" wl_has_window "$first" ||
        vt_fail "no Wayland window of Vaultry in sway (log: $(tail -n 3 "$VT_CASE_DIR/vaultry.log" | tr '\n' ' '))"
    local size
    size=$(wl_window "$first" | cut -d' ' -f2-)
    vt_note "first window: $(wl_window "$first")"
    [ "$size" = "700 500" ] || vt_problem "Settings.ini says 700x500, the window is ${size/ /x}"

    # Another Vaultry (another folder, so another program) takes the focus.
    vt_new_copy "$VT_CASE_DIR/other"
    wl_start
    local other=$VT_PID
    vt_poll "$VT_TIMEOUT" wl_is_focused "$other" || vt_fail "the other Vaultry did not get the focus"
    wl_shot other-focused >/dev/null

    # A second start of the first copy ends with status 0 and brings it forward.
    VT_PROG=$first_prog
    local start
    start=$(vt_now)
    wl_start
    watch_second_start "$VT_PID" "$start" "$VT_TIMEOUT"
    [ "$SECOND_STATUS" -eq 0 ] || vt_problem "the second start ended with status $SECOND_STATUS"
    [ "$SECOND_MS" -le 5000 ] || vt_problem "the second start took $SECOND_MS ms to end"
    vt_poll "$VT_TIMEOUT" wl_is_focused "$first" ||
        vt_problem "the first window did not come forward (first: $(wl_window "$first"), other: $(wl_window "$other"))"
    wl_shot first-forward >/dev/null

    # Where the compositor only lets an activation ask for attention, the first
    # window is marked urgent instead.
    swaymsg -s "$WL_SWAYSOCK" focus_on_window_activation urgent >/dev/null
    swaymsg -s "$WL_SWAYSOCK" "[con_id=$(wl_node "$other" | cut -d' ' -f1)] focus" >/dev/null
    vt_poll "$VT_TIMEOUT" wl_is_focused "$other" || vt_fail "the other Vaultry did not get the focus back"
    start=$(vt_now)
    wl_start
    watch_second_start "$VT_PID" "$start" "$VT_TIMEOUT"
    vt_poll "$VT_TIMEOUT" wl_is_urgent "$first" ||
        vt_problem "the first window did not ask for attention (first: $(wl_node "$first"))"
    wl_is_focused "$other" || vt_problem "the compositor gave the focus away although it only marks"

    # Closed by the compositor, as the close box does; what it saves is the size it
    # had.
    swaymsg -s "$WL_SWAYSOCK" "[app_id=vaultry] kill" >/dev/null
    vt_wait_exit "$first"
    [ "$VT_STATUS" -eq 0 ] || vt_problem "the first Vaultry ended with status $VT_STATUS when closed"
    [ "$(vt_ini Width)x$(vt_ini Height)" = 700x500 ] ||
        vt_problem "the window of 700x500 was saved as $(vt_ini Width)x$(vt_ini Height)"
    vt_check_problems
}
