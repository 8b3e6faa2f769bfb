# shellcheck shell=bash
# Where the window goes: what Settings.ini keeps of its place, its panels and its
# maximised state, and what a start makes of it under a real window manager.

# The settings a start and a quit write, in the order Vaultry writes them.
placement_settings() {
    local left=$1 top=$2 width=$3 height=$4 left_panel=$5 top_panel=$6 find_visible=$7
    vt_write_settings "Width=$width" "Height=$height" "Left=$left" "Top=$top" \
        "Left panel=$left_panel" "Top panel=$top_panel" "Window state=0" \
        "Find window visible=$find_visible" "Catalog filter=" "Sort order=1"
}

# Lines of the old file that the new one does not hold as they were, as
# "Key=old -> new" (or "-> missing").
settings_changes() {
    local old=$1 new=$2
    awk -F= 'NR == FNR { if (index($0, "=")) kept[$1] = substr($0, index($0, "=") + 1); next }
             index($0, "=") { now[$1] = substr($0, index($0, "=") + 1) }
             END {
                 for (k in kept) {
                     if (!(k in now)) printf "%s=%s -> missing; ", k, kept[k]
                     else if (now[k] != kept[k]) printf "%s=%s -> %s; ", k, kept[k], now[k]
                 }
             }' "$old" "$new"
}

# The number of rows of the window's screenshot in which the catalog list, a
# white pane LIST_WIDTH pixels wide (its frame included) at the window's left
# edge, is followed by a second white pane, the tree.
list_and_tree_rows() {
    local shot=$1 wid=$2 list_width=$3 cx cy cw ch
    read -r cx cy cw ch <<<"$(vt_client_rect "$wid")"
    vt_white_runs "$shot" "$cx" "$cy" "$cw" "$ch" 20 |
        awk -v left="$cx" -v lo=$((list_width - 8)) -v hi="$list_width" '
            $1 != y { if (both) n++; y = $1; runs = 0; list = 0; both = 0 }
            { runs++ }
            runs == 1 && $2 <= left + 6 && $3 >= lo && $3 <= hi { list = 1; next }
            list && $3 >= 40 { both = 1 }
            END { if (both) n++; print n + 0 }'
}

# Starting with no Settings.ini, then quitting and starting again six times, the
# window comes back exactly where it was, and the file keeps the same bounds: the
# frame's left and top and the window's size.
case_restarts_keep_place() {
    vt_new_copy
    local run frames=() saved=()
    for run in 0 1 2 3 4 5 6; do
        vt_start
        vt_wait_window "$VT_PID"
        vt_wait_settled "$VT_WID"
        frames+=("$VT_FRAME")
        case $run in 0) vt_shot first-start >/dev/null ;; 6) vt_shot last-start >/dev/null ;; esac
        vt_quit "$VT_PID" "$VT_WID"
        saved+=("$(vt_ini_bounds)")
        vt_note "start $run: window at ${frames[run]}, saved ${saved[run]}"
    done

    local list_frames list_saved
    list_frames=$(printf '%s -> ' "${frames[@]}")
    list_saved=$(printf '%s -> ' "${saved[@]}")
    for run in 1 2 3 4 5 6; do
        if [ "${frames[run]}" != "${frames[0]}" ]; then
            vt_problem "the window moves from start to start: ${list_frames% -> }"
            break
        fi
    done
    for run in 1 2 3 4 5 6; do
        if [ "${saved[run]}" != "${saved[0]}" ]; then
            vt_problem "the saved bounds change from quit to quit: ${list_saved% -> }"
            break
        fi
    done
    for run in 0 1 2 3 4 5 6; do
        if [ "${saved[run]}" != "${frames[run]}" ]; then
            vt_problem "start $run: a window at ${frames[run]} (frame left,top, window size) was saved as ${saved[run]}"
            break
        fi
    done
    vt_check_problems
}

# Panel sizes larger than the start-up window survive a start and a quit: the file
# comes back unchanged, and the catalog list and the tree are on the screen, side
# by side below the find panel.
case_large_panels_kept() {
    vt_new_copy
    local before="$VT_CASE_DIR/Settings.before"
    placement_settings 100 40 1000 700 700 440 1
    cp "$(vt_settings_file)" "$before"

    vt_start
    vt_wait_window "$VT_PID"
    vt_wait_settled "$VT_WID"
    local shot frame=$VT_FRAME
    shot=$(vt_shot started)
    vt_note "window at $frame"

    local rows
    rows=$(list_and_tree_rows "$shot" "$VT_WID" 700)
    vt_note "rows showing the catalog list and the tree side by side: $rows"

    vt_quit "$VT_PID" "$VT_WID"
    local changes
    if ! cmp -s "$before" "$(vt_settings_file)"; then
        changes=$(settings_changes "$before" "$(vt_settings_file)")
        [ -n "$changes" ] || changes=$(diff "$before" "$(vt_settings_file)" | tr '\n' ' ')
        vt_problem "a start and a quit changed Settings.ini: ${changes%; }"
    fi
    [ "$rows" -ge 20 ] ||
        vt_problem "the catalog list (700 wide) and the tree are not both on the screen below the find panel ($rows rows show both; see $shot)"
    vt_check_problems
}

# A file with "Window state=1" and no bounds before maximize: the window starts
# maximised, and F12 restores it to the default bounds 331,185 640x524.
case_maximized_start_restores_default() {
    vt_new_copy
    vt_write_settings "Window state=1"
    vt_start
    vt_wait_window "$VT_PID"
    vt_poll "$VT_TIMEOUT" vt_is_maximized "$VT_WID" ||
        vt_fail "the window did not start maximised (state: $(vt_wm_state "$VT_WID"))"
    vt_wait_settled "$VT_WID"
    vt_shot maximized >/dev/null

    vt_keys "$VT_WID" F12
    vt_poll "$VT_TIMEOUT" vt_is_normal "$VT_WID" ||
        vt_fail "F12 did not restore the window (state: $(vt_wm_state "$VT_WID"))"
    vt_wait_settled "$VT_WID"
    local restored=$VT_FRAME
    vt_shot restored >/dev/null
    vt_quit "$VT_PID" "$VT_WID"
    local saved
    saved=$(vt_ini_bounds)
    vt_note "restored to $restored, saved $saved, Window state=$(vt_ini 'Window state')"
    [ "$restored" = "331,185 640x524" ] ||
        vt_problem "F12 restored the window to $restored, not 331,185 640x524"
    if [ "$saved" != "$restored" ] || [ "$(vt_ini 'Window state')" != 0 ]; then
        vt_problem "the window restored to $restored was saved as $saved, Window state=$(vt_ini 'Window state')"
    fi
    vt_check_problems
}

# Maximised with the window manager (a double-click on the title bar), quit,
# started again: the window comes back maximised, and the window manager's restore
# gives back the bounds it had before.
case_wm_maximize_round_trip() {
    vt_new_copy
    placement_settings 200 100 700 500 200 120 0
    vt_start
    vt_wait_window "$VT_PID"
    vt_wait_settled "$VT_WID"
    local normal=$VT_FRAME
    vt_note "started at $normal"
    [ "$normal" = "200,100 700x500" ] ||
        vt_problem "the file says 200,100 700x500, the window started at $normal"

    vt_titlebar_double_click "$VT_WID"
    vt_poll "$VT_TIMEOUT" vt_is_maximized "$VT_WID" ||
        vt_fail "a double-click on the title bar did not maximise (state: $(vt_wm_state "$VT_WID"))"
    vt_wait_settled "$VT_WID"
    vt_shot maximized >/dev/null
    local noted
    noted=$(vt_ini_restore_bounds)
    vt_note "maximised; bounds before maximize in the file: $noted"
    vt_quit "$VT_PID" "$VT_WID"
    [ "$noted" = "$normal" ] ||
        vt_problem "maximising a window at $normal wrote $noted as its bounds before maximize"
    [ "$(vt_ini 'Window state')" = 1 ] ||
        vt_fail "quitting maximised saved Window state=$(vt_ini 'Window state')"

    vt_start
    vt_wait_window "$VT_PID"
    vt_poll "$VT_TIMEOUT" vt_is_maximized "$VT_WID" ||
        vt_fail "the window did not start maximised (state: $(vt_wm_state "$VT_WID"))"
    vt_wait_settled "$VT_WID"
    vt_titlebar_double_click "$VT_WID"
    vt_poll "$VT_TIMEOUT" vt_is_normal "$VT_WID" ||
        vt_fail "a double-click on the title bar did not restore (state: $(vt_wm_state "$VT_WID"))"
    vt_wait_settled "$VT_WID"
    local restored=$VT_FRAME
    vt_shot restored >/dev/null
    vt_quit "$VT_PID" "$VT_WID"
    vt_note "restored to $restored, saved $(vt_ini_bounds)"
    [ "$restored" = "$normal" ] ||
        vt_problem "maximised at $normal, quit, started, restored: the window is at $restored"
    [ "$(vt_ini_bounds)" = "$restored" ] ||
        vt_problem "the restored window at $restored was saved as $(vt_ini_bounds)"
    vt_check_problems
}

# Bounds that would put the window off the screen come back on it: saved from a
# larger screen (Left=2200 Top=1300 on this 1280x800 one), and the default
# centred at a scale of 2, where the screen is 640x400 and the default window
# larger. The title bar and the frame stay within the screen, and what is saved
# is the place on it.
case_window_kept_on_screen() {
    local run settings scale expected_frame
    for run in saved scaled; do
        vt_new_copy "$VT_CASE_DIR/$run"
        scale=1
        if [ "$run" = saved ]; then
            placement_settings 2200 1300 640 480 200 120 0
        else
            rm -f "$(vt_settings_file)"
            scale=2
        fi
        vt_start QT_SCALE_FACTOR=$scale
        vt_wait_window "$VT_PID"
        vt_wait_settled "$VT_WID"
        vt_shot "$run" >/dev/null
        local x y w h left top right bottom
        read -r x y w h <<<"$(vt_client_rect "$VT_WID")"
        read -r left right top bottom <<<"$(vt_frame_extents "$VT_WID")"
        vt_note "$run: client at $x,$y ${w}x$h, frame extents $left $right $top $bottom"
        if ((x - left < 0 || y - top < 0 || x + w + right > 1280 || y + h + bottom > 800)); then
            vt_problem "$run: the window's frame leaves the 1280x800 screen (client at $x,$y ${w}x$h, frame $left $right $top $bottom)"
        fi
        vt_quit "$VT_PID" "$VT_WID"
        settings=$(vt_ini_bounds)
        vt_note "$run: saved $settings"
        [[ $settings =~ ^([0-9]+),([0-9]+)\ ([0-9]+)x([0-9]+)$ ]] ||
            { vt_problem "$run: saved bounds $settings"; continue; }
        expected_frame=$(((BASH_REMATCH[1] + BASH_REMATCH[3]) * scale <= 1280 &&
            (BASH_REMATCH[2] + BASH_REMATCH[4]) * scale <= 800))
        [ "$expected_frame" -eq 1 ] || vt_problem "$run: saved bounds $settings (scale $scale) leave the screen"
    done
    vt_check_problems
}
