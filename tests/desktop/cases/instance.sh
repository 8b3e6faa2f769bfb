# shellcheck shell=bash
# One Vaultry per program folder: a second start of the same copy brings the
# running window forward and ends with status 0, touching nothing.

# Starts the first copy, waits for its window and minimises it through the window
# manager. Sets FIRST_PID and FIRST_WID.
start_first_minimized() {
    vt_start
    FIRST_PID=$VT_PID
    vt_wait_window "$FIRST_PID"
    FIRST_WID=$VT_WID
    vt_wait_settled "$FIRST_WID"
    timeout "$VT_TIMEOUT" xdotool windowminimize --sync "$FIRST_WID" ||
        vt_fail "the window manager did not minimise the first window"
    vt_poll "$VT_TIMEOUT" vt_not vt_is_viewable "$FIRST_WID" ||
        vt_fail "the first window is still shown after minimising"
}

# Waits for a second start to end, at most TIMEOUT seconds, watching that it shows
# no window of its own. Sets SECOND_MS (from START, a vt_now time) and
# SECOND_STATUS.
watch_second_start() {
    local pid=$1 start=$2 timeout=$3 deadline
    deadline=$((SECONDS + timeout))
    while vt_alive "$pid"; do
        [ -z "$(vt_find_window "$pid" '.*')" ] ||
            vt_problem "the second start showed a window of its own"
        ((SECONDS < deadline)) || vt_fail "the second start did not end within ${timeout}s"
        sleep 0.05
    done
    SECOND_MS=$(vt_ms_since "$start")
    SECOND_STATUS=0
    wait "$pid" || SECOND_STATUS=$?
    vt_note "the second start ended after $SECOND_MS ms with status $SECOND_STATUS"
}

first_is_forward() {
    vt_is_viewable "$FIRST_WID" && vt_is_active "$FIRST_WID"
}

# Where the first window is, for a failure message.
first_window_state() {
    printf 'map state %s, state [%s], active window %s' \
        "$(xwininfo -id "$FIRST_WID" | sed -n 's/^ *Map State: *//p')" \
        "$(vt_wm_state "$FIRST_WID")" "$(xdotool getactivewindow 2>/dev/null || echo none)"
}

# The first copy is minimised; a second start of the same folder ends at once with
# status 0, the first comes back and is active, and Settings.ini is untouched.
case_second_start_brings_first_forward() {
    vt_new_copy
    vt_write_settings "Left=150" "Top=90" "Width=640" "Height=480" "Window state=0"
    start_first_minimized
    vt_shot first-minimized >/dev/null
    local settings_before
    settings_before=$(stat -c '%y %s' "$(vt_settings_file)")$(cksum <"$(vt_settings_file)")

    local start
    start=$(vt_now)
    vt_start
    watch_second_start "$VT_PID" "$start" "$VT_TIMEOUT"
    [ "$SECOND_STATUS" -eq 0 ] || vt_problem "the second start ended with status $SECOND_STATUS"
    [ "$SECOND_MS" -le 5000 ] || vt_problem "the second start took $SECOND_MS ms to end"

    vt_poll "$VT_TIMEOUT" first_is_forward ||
        vt_problem "the first window did not come forward ($(first_window_state))"
    vt_shot first-forward >/dev/null
    [ "$(stat -c '%y %s' "$(vt_settings_file)")$(cksum <"$(vt_settings_file)")" = "$settings_before" ] ||
        vt_problem "the second start changed Settings.ini"
    vt_quit "$FIRST_PID" "$FIRST_WID"
    vt_check_problems
}

# The first copy is busy with a long step that polls nothing (here: stopped with
# SIGSTOP) for longer than a second start would wait for an answer if it gave up.
# The second start waits while the first is alive, and once the first answers it
# comes forward and the second ends with status 0.
case_second_start_waits_for_busy_first() {
    vt_new_copy
    start_first_minimized
    kill -STOP "$FIRST_PID"
    vt_note "first (pid $FIRST_PID) stopped"

    local start second
    start=$(vt_now)
    vt_start
    second=$VT_PID
    # Four seconds, twice what a start that gives up waits: still waiting.
    if vt_poll 4 vt_not vt_alive "$second"; then
        watch_second_start "$second" "$start" 1
        vt_problem "the second start ended after $SECOND_MS ms (status $SECOND_STATUS) while the first was alive but busy"
    fi
    kill -CONT "$FIRST_PID"
    vt_note "first continued"
    if vt_alive "$second"; then
        watch_second_start "$second" "$start" "$VT_TIMEOUT"
        [ "$SECOND_STATUS" -eq 0 ] ||
            vt_problem "the second start ended with status $SECOND_STATUS once the first answered"
    fi
    vt_poll "$VT_TIMEOUT" first_is_forward ||
        vt_problem "the first window did not come forward ($(first_window_state))"
    vt_shot first-forward >/dev/null
    vt_quit "$FIRST_PID" "$FIRST_WID"
    vt_check_problems
}
