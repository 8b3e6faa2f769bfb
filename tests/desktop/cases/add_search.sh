# shellcheck shell=bash
# A disk from its mount to a found file: Add catalogs a loop-mounted ext4 volume
# by its label (its long mount point shown whole, on more lines), the find panel
# finds a file in it, and the result jump shows the file in the tree.

# Waits until a popup menu of the process is shown (a second visible window).
popup_shown() {
    local windows
    windows=$(xdotool search --onlyvisible --pid "$1" 2>/dev/null) || return 1
    [ "$(wc -l <<<"$windows")" -ge 2 ]
}

# Right-clicks at a point, waits for the popup menu and picks its command by its
# underlined letter.
popup_command() {
    local pid=$1 x=$2 y=$3 letter=$4
    vt_click "$x" "$y" 3
    vt_poll "$VT_TIMEOUT" popup_shown "$pid" || vt_fail "no popup menu after a right-click at $x,$y"
    xdotool key "$letter"
}

clipboard_is() {
    vt_clipboard >"$2" && cmp -s "$1" "$2"
}

# Waits until the clipboard holds exactly the bytes of the file EXPECTED; fails
# the case with both texts (tabs, CRs and line ends shown) otherwise.
wait_clipboard() {
    local expected=$1 what=$2 got="$VT_CASE_DIR/clipboard"
    vt_poll "$VT_TIMEOUT" clipboard_is "$expected" "$got" ||
        vt_fail "$what put on the clipboard: $(sed -n l "$got" | tr '\n' ' '), not: $(sed -n l "$expected" | tr '\n' ' ')"
}

# Finds the two search fields of the find panel on a screenshot: the first row of
# the window with two white runs as wide as the fields. Sets FIELD_X and FIELD_Y
# (the middle of the first field) and RESULT_Y (the first line of the result list
# below them).
find_panel_fields() {
    local shot cx cy cw ch found
    shot=$(vt_shot find-panel)
    read -r cx cy cw ch <<<"$(vt_client_rect "$1")"
    found=$(vt_white_runs "$shot" "$cx" "$cy" "$cw" "$ch" 20 |
        awk -v full=$((cw - 20)) '
            !field_y && $3 >= 60 && $3 <= 200 {
                if ($1 == y && ++n == 2) { field_y = $1; x = first_x + int(first_len / 2) }
                else if ($1 != y) { y = $1; n = 1; first_x = $2; first_len = $3 }
                next
            }
            field_y && $1 > field_y + 15 && $3 >= full { print x, field_y + 5, $1 + 8; exit }')
    [ -n "$found" ] || return 1
    read -r FIELD_X FIELD_Y RESULT_Y <<<"$found"
}

# The height in pixels of the selection's colour in the window (the selected
# entry of a list).
selection_height() {
    local shot=$1 wid=$2 cx cy cw ch
    read -r cx cy cw ch <<<"$(vt_client_rect "$wid")"
    convert "$shot" -crop "${cw}x${ch}+${cx}+${cy}" +repage -fuzz 6% \
        -fill black +opaque '#308CC6' -fill white -opaque '#308CC6' -trim -format %h info:
}

# A point inside the first line of the selection's colour in the window (the
# selected entry of a list), at least 40 pixels long: "x y" on the screen.
selection_point() {
    local shot=$1 wid=$2 cx cy cw ch
    read -r cx cy cw ch <<<"$(vt_client_rect "$wid")"
    convert "$shot" -crop "${cw}x${ch}+${cx}+${cy}" +repage -fuzz 6% \
        -fill black +opaque '#308CC6' -fill white -opaque '#308CC6' -compress none pbm:- |
        awk -v x0="$cx" -v y0="$cy" '
            NR == 1 || /^#/ || found { next }
            !dims { width = $1; dims = 1; next }
            {
                gsub(/[ \t\r]/, "")
                for (i = 1; i <= length($0) && !found; i++) {
                    if (substr($0, i, 1) == "0") { if (run == 0) start = col; run++ }
                    else run = 0
                    if (run == 40) { print x0 + start + 20, y0 + row + 1; found = 1 }
                    if (++col == width) { col = 0; row++; run = 0 }
                }
            }'
}

case_add_loop_drive_search_jump() {
    [ "$(id -u)" -eq 0 ] ||
        vt_skip "attaching and mounting a loop device needs root (running as $(id -un))"
    local tool
    for tool in mkfs.ext4 losetup mount umount mountpoint; do
        command -v "$tool" >/dev/null || vt_fail "$tool is missing (Debian: e2fsprogs, mount, util-linux)"
    done
    losetup --find >/dev/null 2>&1 || vt_skip "no free loop device on this machine (losetup --find failed)"

    # The volume: label Photos2019, a few folders and files (and ext4's lost+found).
    local media=$VT_CASE_DIR/media
    vt_mount_ext4_image "$VT_CASE_DIR/photos.img" 16M Photos2019 "$media"
    mkdir -p "$media/DCIM/Summer" "$media/DCIM/Winter" "$media/Notes"
    touch "$media/DCIM/Summer/beach.jpg" "$media/DCIM/Summer/sunset.jpg" \
        "$media/DCIM/Winter/snow.jpg" "$media/Notes/trip.txt"

    vt_new_copy
    vt_start
    local pid=$VT_PID main
    vt_wait_window "$pid"
    main=$VT_WID
    vt_wait_settled "$main"

    # Add: the drive list finds the entry by the first letters of its mount point
    # ("<mount point> <label>"); choosing it puts the label into the name field,
    # and Enter presses OK.
    vt_keys "$main" ctrl+n
    vt_wait_window "$pid" Add
    local dialog=$VT_WID
    vt_type "$dialog" "$media"
    local shot point height
    shot=$(vt_shot add-dialog)
    # The entry, its long mount point and its label, is wider than the list:
    # it shows whole on more lines, its selection more than one line high.
    point=$(selection_point "$shot" "$dialog")
    [ -n "$point" ] || vt_fail "no selected drive entry in the Add dialog (see $shot)"
    height=$(selection_height "$shot" "$dialog")
    [ "${height:-0}" -ge 24 ] ||
        vt_fail "the long drive entry is not shown on more lines (selection ${height:-0} px high, see $shot)"
    vt_keys "$dialog" Return

    local catalog=$VT_PROG/Catalogs/Photos2019.txt
    vt_poll "$VT_TIMEOUT" test -f "$catalog" ||
        vt_fail "no Catalogs/Photos2019.txt after Add (Catalogs holds: $(find "$VT_PROG/Catalogs" -mindepth 1 -printf '%f ' 2>/dev/null))"
    vt_poll "$VT_TIMEOUT" vt_not vt_window_shown "$pid" Add ||
        vt_fail "the Add dialog stayed open"
    local expected=$VT_CASE_DIR/expected
    printf '%s\r\n' DCIM $'\tSummer' $'\t\tbeach.jpg' $'\t\tsunset.jpg' $'\tWinter' \
        $'\t\tsnow.jpg' lost+found Notes $'\ttrip.txt' >"$expected"
    cmp -s "$expected" "$catalog" ||
        vt_fail "Catalogs/Photos2019.txt holds: $(sed -n l "$catalog" | tr '\n' ' ')"
    vt_shot added >/dev/null

    # Find: the panel, a click into its first field, a term, Enter for the Find
    # button; then a click on the result line and Enter to jump. (Ctrl+F leaves
    # the focus where it was, and the result list takes the focus without
    # selecting a line, so the mouse picks the field and the line.)
    vt_keys "$main" ctrl+f
    vt_poll "$VT_TIMEOUT" find_panel_fields "$main" || vt_fail "Ctrl+F showed no search fields"
    local cx cy cw ch
    read -r cx cy cw ch <<<"$(vt_client_rect "$main")"
    vt_click "$FIELD_X" "$FIELD_Y"
    vt_type "$main" sunset
    vt_keys "$main" Return
    vt_click $((cx + 40)) "$RESULT_Y"
    vt_keys "$main" Return

    # The jump loaded the catalog and opened the tree down to the file: the tree's
    # outline, as "Copy tree" (a right-click below its lines) gives it, shows DCIM
    # and Summer open. The screenshot shows the file selected and its path in the
    # status bar.
    printf '%s\r\n' DCIM $'\tSummer' $'\t\tbeach.jpg' $'\t\tsunset.jpg' $'\tWinter' \
        lost+found Notes >"$expected"
    popup_command "$pid" $((cx + cw - 60)) $((cy + ch - 60)) c
    wait_clipboard "$expected" "Copy tree after the jump"
    vt_shot jumped >/dev/null

    # The result list holds the one line "Photos2019: sunset.jpg".
    printf '%s\r\n' 'Photos2019: sunset.jpg' >"$expected"
    popup_command "$pid" $((cx + 40)) "$RESULT_Y" c
    wait_clipboard "$expected" "Copy search results"

    vt_quit "$pid" "$main"
}
