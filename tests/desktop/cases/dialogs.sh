# shellcheck shell=bash
# The dialogs and texts on a real desktop: what every dialog asks of the window
# manager (a close box, no minimise or maximise box, a fixed size), the windows'
# icon, and texts cut off showing whole in a tooltip.

# The _MOTIF_WM_HINTS of a window as "flags functions decorations".
motif_hints() {
    xprop -id "$1" _MOTIF_WM_HINTS 2>/dev/null |
        sed -n 's/.*= *\(0x[0-9a-f]*\), *\(0x[0-9a-f]*\), *\(0x[0-9a-f]*\).*/\1 \2 \3/p'
}

# True when WM_NORMAL_HINTS give the window equal minimum and maximum sizes.
fixed_size() {
    local hints min max
    hints=$(xprop -id "$1" WM_NORMAL_HINTS 2>/dev/null) || return 1
    min=$(sed -n 's/.*minimum size: *//p' <<<"$hints")
    max=$(sed -n 's/.*maximum size: *//p' <<<"$hints")
    [ -n "$min" ] && [ "$min" = "$max" ]
}

# True when WM_NORMAL_HINTS let the window grow beyond its minimum size.
grows() {
    local hints min max
    hints=$(xprop -id "$1" WM_NORMAL_HINTS 2>/dev/null) || return 1
    min=$(sed -n 's/.*minimum size: *//p' <<<"$hints")
    max=$(sed -n 's/.*maximum size: *//p' <<<"$hints")
    [ -n "$min" ] && [ "$min" != "$max" ]
}

# Opens a dialog with KEYS in the main window, checks what it asks of the window
# manager, takes a screenshot and closes it with Esc. A TITLE ending in "+" names
# a dialog the user may make larger (the Add and Update dialogs).
check_dialog() {
    local pid=$1 main=$2 title=$3 resizable=0
    shift 3
    if [[ $title == *+ ]]; then
        resizable=1
        title=${title%+}
    fi
    vt_keys "$main" "$@"
    vt_wait_window "$pid" "$title"
    local dialog=$VT_WID flags functions decorations
    # Framed: the window manager has read what the dialog asks of it.
    vt_poll "$VT_TIMEOUT" vt_frame "$dialog" >/dev/null || vt_fail "$title was not framed"
    read -r flags functions decorations <<<"$(motif_hints "$dialog")"
    vt_note "$title: _MOTIF_WM_HINTS flags $flags functions $functions decorations $decorations," \
        "allowed: $(xprop -id "$dialog" _NET_WM_ALLOWED_ACTIONS | sed 's/.*= //')"
    if [ -z "$flags" ]; then
        vt_problem "$title sets no _MOTIF_WM_HINTS"
    else
        # Motif: functions minimise 0x08, maximise 0x10; decorations 0x20, 0x40.
        ((functions & 0x18)) && vt_problem "$title asks for the minimise or maximise function ($functions)"
        ((decorations & 0x60)) && vt_problem "$title asks for a minimise or maximise box ($decorations)"
        ((functions & 0x20)) || vt_problem "$title asks for no close function ($functions)"
    fi
    if [ "$resizable" -eq 1 ]; then
        # openbox offers to maximise any window that can grow; the dialog asks
        # for no maximise box all the same.
        grows "$dialog" || vt_problem "$title can't be made larger: $(xprop -id "$dialog" WM_NORMAL_HINTS | tr '\n' ' ')"
    else
        fixed_size "$dialog" || vt_problem "$title is not of a fixed size: $(xprop -id "$dialog" WM_NORMAL_HINTS | tr '\n' ' ')"
        xprop -id "$dialog" _NET_WM_ALLOWED_ACTIONS | grep -q MAXIMIZE &&
            vt_problem "the window manager lets $title be maximised"
    fi
    vt_shot "$(tr ' ' '-' <<<"$title")" >/dev/null
    vt_keys "$dialog" Escape
    vt_poll "$VT_TIMEOUT" vt_not vt_window_shown "$pid" "$title" || vt_fail "Esc did not close $title"
}

# Every dialog: a close box, no minimise or maximise box, a fixed size (Add and
# Update: a smallest size they open at, and room to grow). (A window
# manager may add boxes of its own accord: openbox keeps a minimise box on every
# window and shows a maximise box disabled; the screenshots show what it made.)
case_dialogs_have_close_box_only() {
    vt_new_copy
    mkdir -p "$VT_PROG/Catalogs"
    printf 'root\r\n' >"$VT_PROG/Catalogs/Disk.txt"
    vt_start
    local pid=$VT_PID main
    vt_wait_window "$pid"
    main=$VT_WID
    vt_wait_settled "$main"
    check_dialog "$pid" "$main" Add+ ctrl+n
    check_dialog "$pid" "$main" Update+ ctrl+shift+n
    check_dialog "$pid" "$main" Rename F2
    check_dialog "$pid" "$main" "Catalog filter" F5
    check_dialog "$pid" "$main" About alt+h Up Return
    check_dialog "$pid" "$main" "Additional shortcuts" ctrl+F1
    vt_quit "$pid" "$main"
    vt_check_problems
}

window_has_icon() {
    [ "$(xprop -id "$1" _NET_WM_ICON 2>/dev/null | wc -c)" -gt 1000 ]
}

# The windows' icon is set once the main window has been painted: the main
# window gets it, and so does a dialog shown later.
case_windows_get_their_icon() {
    vt_new_copy
    vt_start
    local pid=$VT_PID main
    vt_wait_window "$pid"
    main=$VT_WID
    vt_poll "$VT_TIMEOUT" window_has_icon "$main" || vt_problem "the main window has no icon"
    vt_keys "$main" alt+h Up Return
    vt_wait_window "$pid" About
    vt_poll "$VT_TIMEOUT" window_has_icon "$VT_WID" || vt_problem "the About window has no icon"
    vt_shot about >/dev/null
    vt_keys "$VT_WID" Escape
    vt_quit "$pid" "$main"
    vt_check_problems
}

# True when the process shows a window besides the ones counted before (a tooltip).
tooltip_shown() {
    local windows
    windows=$(xdotool search --onlyvisible --pid "$1" 2>/dev/null) || return 1
    [ "$(wc -l <<<"$windows")" -gt "$2" ]
}

# A catalog name too long for the catalog list ends in an ellipsis; the pointer
# resting on it shows it whole in a tooltip.
case_long_catalog_name_shows_in_tooltip() {
    vt_new_copy
    mkdir -p "$VT_PROG/Catalogs"
    local name="Backup of the family photos and the holiday videos of twenty nineteen"
    printf 'root\r\n' >"$VT_PROG/Catalogs/$name.txt"
    vt_start
    local pid=$VT_PID main
    vt_wait_window "$pid"
    main=$VT_WID
    vt_wait_settled "$main"
    local cx cy cw ch before
    read -r cx cy cw ch <<<"$(vt_client_rect "$main")"
    before=$(xdotool search --onlyvisible --pid "$pid" | wc -l)
    # The list's first line lies just below the menu bar, at the window's left;
    # Qt shows tooltips in the active window. The pointer rests a moment on each
    # height the line may have.
    vt_activate "$main"
    local y shown=""
    for y in 22 26 30 34 38; do
        timeout "$VT_TIMEOUT" xdotool mousemove --sync $((cx + 60)) $((cy + y)) ||
            vt_fail "the pointer did not move"
        if vt_poll 3 tooltip_shown "$pid" "$before"; then
            shown=$y
            break
        fi
    done
    [ -n "$shown" ] || vt_fail "no tooltip over the catalog's name (see $(vt_shot no-tooltip))"
    vt_shot tooltip >/dev/null
    vt_quit "$pid" "$main"
}
