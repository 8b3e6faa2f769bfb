# shellcheck shell=bash
# The catalog tree at a large scale in the real window: Asterisk and Minus on a
# folder of 200,000 nodes leave the window responsive, and a catalog with a
# line of megabytes opens and takes clicks at once, its name shown cut short.

# Writes a catalog to FILE: the folder "Big" with FOLDERS folders of FILES files
# each, then the top-level file "End".
big_catalog() {
    awk -v folders="$2" -v files="$3" 'BEGIN {
        printf "Big\r\n"
        for (f = 0; f < folders; f++) {
            printf "\tfolder %d\r\n", f
            for (i = 0; i < files; i++)
                printf "\t\tfile %d\r\n", i
        }
        printf "End\r\n"
    }' >"$1"
}

# True when the process shows a second window (its popup menu).
tree_menu_shown() {
    [ "$(xdotool search --onlyvisible --pid "$1" 2>/dev/null | wc -l)" -ge 2 ]
}

# Copy tree from the tree's popup menu, opened with the Menu key.
copy_tree() {
    local pid=$1 wid=$2
    vt_keys "$wid" Menu
    vt_poll "$VT_TIMEOUT" tree_menu_shown "$pid" || vt_fail "no popup menu on the Menu key in the tree"
    xdotool key c
}

# True when the clipboard holds BYTES bytes; sets CLIPBOARD_SIZE to what it holds.
clipboard_size_is() {
    CLIPBOARD_SIZE=$(vt_clipboard | wc -c)
    [ "$CLIPBOARD_SIZE" -eq "$1" ]
}

# Waits until the clipboard holds LINES lines; sets CLIPBOARD_LINES to what it holds.
clipboard_lines_are() {
    CLIPBOARD_LINES=$(vt_clipboard | wc -l)
    [ "$CLIPBOARD_LINES" -eq "$1" ]
}

case_big_tree_expand_collapse() {
    vt_new_copy
    mkdir -p "$VT_PROG/Catalogs"
    local folders=400 files=500
    big_catalog "$VT_PROG/Catalogs/Big.txt" "$folders" "$files"
    local all=$((1 + folders * (files + 1)))

    vt_start
    local pid=$VT_PID main
    vt_wait_window "$pid"
    main=$VT_WID
    vt_wait_settled "$main"

    # Enter opens the catalog (the list has the focus and its only row); Shift+Tab
    # takes the focus back to the tree, onto its first node, Big. Asterisk expands
    # everything below Big; Copy tree (the tree's popup menu) puts the expanded
    # outline on the clipboard: every node below Big, and End.
    local start ms
    start=$(vt_now)
    vt_keys "$main" Return shift+Tab asterisk
    copy_tree "$pid" "$main"
    vt_poll "$VT_TIMEOUT" clipboard_lines_are $((all + 1)) ||
        vt_fail "Asterisk on Big: Copy tree gave $CLIPBOARD_LINES lines, not $((all + 1)) (see $(vt_shot expanded))"
    ms=$(vt_ms_since "$start")
    vt_note "open, Asterisk and Copy tree of $all nodes: $ms ms"
    vt_shot expanded >/dev/null

    # Minus collapses Big again: the outline is Big and End.
    start=$(vt_now)
    vt_keys "$main" minus
    copy_tree "$pid" "$main"
    vt_poll "$VT_TIMEOUT" clipboard_lines_are 2 ||
        vt_fail "Minus on Big: Copy tree gave $CLIPBOARD_LINES lines, not 2 (see $(vt_shot collapsed))"
    ms=$((ms + $(vt_ms_since "$start")))
    vt_shot collapsed >/dev/null
    vt_quit "$pid" "$main"
    # Expanding and collapsing that folder took minutes once; a second or two
    # now, so this bound holds on a loaded machine.
    [ "$ms" -lt 20000 ] || vt_fail "Asterisk and Minus on $all nodes took $ms ms"
}

case_long_line_catalog() {
    vt_new_copy
    mkdir -p "$VT_PROG/Catalogs"
    # A hand-made catalog whose second line is one name of 20 MB.
    {
        printf 'Top\r\n\t'
        head -c 20000000 /dev/zero | tr '\0' 'x'
        printf '\r\n\tafter\r\n'
    } >"$VT_PROG/Catalogs/Long.txt"

    vt_start
    local pid=$VT_PID main
    vt_wait_window "$pid"
    main=$VT_WID
    vt_wait_settled "$main"

    # Open, into the tree, expand Top, down to the long node, Copy tree: the
    # outline holds the whole name.
    local start ms
    start=$(vt_now)
    vt_keys "$main" Return shift+Tab plus Down
    copy_tree "$pid" "$main"
    # "Top" CR LF, TAB, the name, CR LF, TAB "after" CR LF.
    vt_poll "$VT_TIMEOUT" clipboard_size_is $((5 + 1 + 20000000 + 2 + 8)) ||
        vt_fail "Copy tree gave $CLIPBOARD_SIZE bytes, not the whole long name (see $(vt_shot long))"
    ms=$(vt_ms_since "$start")
    vt_shot long-name >/dev/null
    # Up and Down over the long node: each move shows the node's path in the
    # status bar, which once laid out the whole name every time.
    start=$(vt_now)
    vt_keys "$main" Down Up Down Up
    vt_quit "$pid" "$main"
    ms=$((ms + $(vt_ms_since "$start")))
    vt_note "open, keys and quit with a 20 MB name: $ms ms"
    [ "$ms" -lt 20000 ] || vt_fail "opening and moving over a 20 MB name took $ms ms"
}
