# shellcheck shell=bash
# Ends that are not the user's: the session's signals (SIGTERM at logout, from
# systemctl --user stop or timeout; SIGHUP when the terminal goes; SIGINT from
# Ctrl+C) end Vaultry as File > Exit does, a running scan aborted first; a lost
# display connection leaves the settings saved all the same. Every end leaves the
# runtime folder empty: no socket, no lock file.

# The entries of a folder, one line; empty for an empty or missing folder.
session_entries() {
    find "$1" -mindepth 1 -maxdepth 1 -printf '%f ' 2>/dev/null || true
}

# Maximises the window with F12, a state of this run that Settings.ini keeps.
session_maximize() {
    vt_keys "$1" F12
    vt_poll "$VT_TIMEOUT" vt_is_maximized "$1" || vt_fail "F12 did not maximise the window"
}

# Checks what every end leaves: Settings.ini with the state the window had (the
# window maximised) and an empty runtime folder.
session_check_end() {
    local how=$1
    [ "$(vt_ini 'Window state')" = 1 ] ||
        vt_problem "$how: Settings.ini does not keep the window maximised: $(tr '\r\n' '  ' <"$(vt_settings_file)" 2>/dev/null)"
    [ -z "$(session_entries "$VT_RUNTIME")" ] ||
        vt_problem "$how left $(session_entries "$VT_RUNTIME") in the runtime folder"
}

# Each of the three signals, while the window waits for the user.
case_signals_end_as_exit_does() {
    vt_new_copy
    local signal pid wid t0 ms
    for signal in TERM HUP INT; do
        rm -f "$(vt_settings_file)"
        vt_start
        pid=$VT_PID
        vt_wait_window "$pid"
        wid=$VT_WID
        vt_wait_settled "$wid"
        session_maximize "$wid"
        t0=$(vt_now)
        kill -"$signal" "$pid"
        vt_wait_exit "$pid"
        ms=$(vt_ms_since "$t0")
        vt_note "SIG$signal: ended with status $VT_STATUS after $ms ms"
        [ "$VT_STATUS" -eq 0 ] || vt_problem "SIG$signal: ended with status $VT_STATUS, not 0"
        session_check_end "SIG$signal"
    done
    vt_check_problems
}

# SIGTERM while Add scans a volume: the scan is aborted as Esc aborts it, nothing
# is written to the catalogs, the settings are saved. The scan is held after its
# first folder (VAULTRY_TEST_HOLD_SCAN) for as long as this case keeps its FIFO
# open, so that the signal surely comes while it runs.
case_sigterm_during_a_scan_aborts_it() {
    [ "$(id -u)" -eq 0 ] ||
        vt_skip "attaching and mounting a loop device needs root (running as $(id -un))"
    losetup --find >/dev/null 2>&1 || vt_skip "no free loop device on this machine (losetup --find failed)"
    local media=$VT_CASE_DIR/media hold=$VT_CASE_DIR/hold held=$VT_CASE_DIR/held
    vt_mount_ext4_image "$VT_CASE_DIR/stick.img" 16M TERMSTICK "$media"
    mkdir -p "$media/Photos/2019" "$media/Music"
    touch "$media/Photos/2019/a.jpg" "$media/Music/b.mp3"
    mkfifo "$hold"
    vt_new_copy
    vt_start VAULTRY_TEST_HOLD_SCAN="$hold" XDG_DATA_HOME="$VT_CASE_DIR/data"
    local pid=$VT_PID main
    vt_wait_window "$pid"
    main=$VT_WID
    vt_wait_settled "$main"
    session_maximize "$main"
    vt_keys "$main" ctrl+n
    vt_wait_window "$pid" Add
    vt_type "$VT_WID" "$media"
    vt_keys "$VT_WID" Return
    # The writer's open returns once the scan holds; it stays open until
    # Vaultry has ended.
    (
        exec 3>"$hold"
        : >"$held"
        tail --pid="$pid" -f /dev/null
    ) &
    vt_poll "$VT_TIMEOUT" test -e "$held" || vt_fail "the scan did not start (nothing opened the hold)"
    local shot t0 ms
    shot=$(vt_shot scan-running)
    vt_note "scan running, see $shot"
    t0=$(vt_now)
    kill -TERM "$pid"
    vt_wait_exit "$pid"
    ms=$(vt_ms_since "$t0")
    vt_note "SIGTERM during the scan: ended with status $VT_STATUS after $ms ms"
    printf 'desktop: SIGTERM during a scan ended Vaultry after %s ms\n' "$ms"
    [ "$VT_STATUS" -eq 0 ] || vt_problem "ended with status $VT_STATUS, not 0"
    [ -z "$(session_entries "$VT_PROG/Catalogs")" ] ||
        vt_problem "the aborted scan wrote $(session_entries "$VT_PROG/Catalogs")"
    session_check_end "SIGTERM during a scan"
    vt_check_problems
}

# The X server goes away under the window (a killed session, a crashed server):
# Qt ends the process, and the settings are saved first, the socket and the lock
# file removed. On an X server of the case's own, which it then kills.
case_lost_display_saves_the_settings() {
    local display_file=$VT_CASE_DIR/display xvfb
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset \
        3>"$display_file" >"$VT_CASE_DIR/xvfb.log" 2>&1 &
    xvfb=$!
    printf '%s\n' "$xvfb" >>"$VT_CASE_DIR/servers"
    vt_poll "$VT_TIMEOUT" grep -q '^[0-9][0-9]*$' "$display_file" || vt_fail "the case's Xvfb did not start"
    local display
    display=:$(head -n 1 "$display_file")
    vt_new_copy
    # The state of this run, without a window manager to maximise it: a
    # maximised start and a filter.
    vt_write_settings 'Window state=1' 'Catalog filter=Dis'
    DISPLAY=$display vt_start
    local pid=$VT_PID
    DISPLAY=$display vt_wait_window "$pid"
    kill -TERM "$xvfb"
    vt_wait_exit "$pid"
    vt_note "the display gone: ended with status $VT_STATUS"
    [ "$VT_STATUS" -eq 1 ] || vt_problem "ended with status $VT_STATUS, not 1 (Qt's status for a lost display)"
    grep -q 'The X11 connection broke' "$VT_CASE_DIR/vaultry.log" ||
        vt_problem "Qt did not say the display was lost: $(tail -n 2 "$VT_CASE_DIR/vaultry.log")"
    if [ "$(vt_ini 'Catalog filter')" != Dis ] || [ -z "$(vt_ini Width)" ]; then
        vt_problem "Settings.ini was not written: $(tr '\r\n' '  ' <"$(vt_settings_file)")"
    fi
    session_check_end "the lost display"
    vt_check_problems
}
