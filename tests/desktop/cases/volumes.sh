# shellcheck shell=bash
# The volume facts in the real program: the connected mark of the catalog list
# following a mount and an unmount while the window runs, the Update dialog's
# mark, the change report that leaves the keyboard with the main window, and the
# Catalog details window.

# The colour of the connected mark's dot.
VT_MARK_COLOUR=3CB043

# The number of pixels of the mark's colour in the window's client area, as the
# screenshot shows it.
mark_pixels() {
    local shot=$1 wid=$2 x y w h count
    read -r x y w h <<<"$(vt_client_rect "$wid")"
    count=$(convert "$shot" -crop "${w}x${h}+${x}+${y}" +repage -format %c histogram:info:- |
        grep -i "#$VT_MARK_COLOUR" | sed -n 's/^ *\([0-9]*\):.*/\1/p')
    printf '%d\n' "${count:-0}"
}

# True when the window shows the mark (SHOULD=1) or shows none (SHOULD=0); the
# screenshot taken last is in MARK_SHOT.
mark_shown_is() {
    local wid=$1 should=$2 name=$3 pixels
    MARK_SHOT=$(vt_shot "$name")
    pixels=$(mark_pixels "$MARK_SHOT" "$wid")
    if [ "$should" -eq 1 ]; then [ "$pixels" -gt 10 ]; else [ "$pixels" -eq 0 ]; fi
}

# The value of a key of a facts file ("key: value" lines).
facts_value() {
    sed -n "s/^$2: //p" "$1" | head -n 1
}

case_connected_mark_follows_mounts() {
    [ "$(id -u)" -eq 0 ] ||
        vt_skip "attaching and mounting a loop device needs root (running as $(id -un))"
    local tool
    for tool in mkfs.ext4 losetup mount umount mountpoint blkid; do
        command -v "$tool" >/dev/null || vt_fail "$tool is missing (Debian: e2fsprogs, mount, util-linux)"
    done
    losetup --find >/dev/null 2>&1 || vt_skip "no free loop device on this machine (losetup --find failed)"

    local media=$VT_CASE_DIR/media
    vt_mount_ext4_image "$VT_CASE_DIR/stick.img" 16M VAULTSTICK "$media"
    local loop=$VT_LOOP uuid
    uuid=$(blkid -s UUID -o value "$loop")
    mkdir -p "$media/Docs"
    touch "$media/Docs/old.txt"

    vt_new_copy
    # The trash of Update goes to the case's folder, never the user's own.
    vt_start XDG_DATA_HOME="$VT_CASE_DIR/data"
    local pid=$VT_PID main
    vt_wait_window "$pid"
    main=$VT_WID
    vt_wait_settled "$main"

    # Add the stick: the catalog and its facts, with the UUID blkid reads.
    vt_keys "$main" ctrl+n
    vt_wait_window "$pid" Add
    vt_type "$VT_WID" "$media"
    vt_keys "$VT_WID" Return
    local facts=$VT_PROG/Catalogs/VAULTSTICK.vol
    vt_poll "$VT_TIMEOUT" test -f "$facts" ||
        vt_fail "no Catalogs/VAULTSTICK.vol after Add (Catalogs holds: $(ls "$VT_PROG/Catalogs" | tr '\n' ' '))"
    [ "$(facts_value "$facts" uuid)" = "$uuid" ] ||
        vt_problem "facts uuid '$(facts_value "$facts" uuid)', blkid says '$uuid'"
    [ "$(facts_value "$facts" label)" = VAULTSTICK ] ||
        vt_problem "facts label '$(facts_value "$facts" label)'"
    [ "$(facts_value "$facts" mountpoint)" = "$media" ] ||
        vt_problem "facts mount point '$(facts_value "$facts" mountpoint)'"

    # Mounted: marked. Unmounted while the window runs: the mark goes; mounted
    # again: it comes back.
    vt_poll "$VT_TIMEOUT" mark_shown_is "$main" 1 mounted ||
        vt_fail "no connected mark while the stick is mounted (see $MARK_SHOT)"
    umount "$media" || vt_fail "umount $media failed"
    vt_poll "$VT_TIMEOUT" mark_shown_is "$main" 0 unmounted ||
        vt_fail "the connected mark stayed after the unmount (see $MARK_SHOT)"
    mount "$loop" "$media" || vt_fail "mounting $loop again failed"
    vt_poll "$VT_TIMEOUT" mark_shown_is "$main" 1 mounted-again ||
        vt_fail "no connected mark after mounting again (see $MARK_SHOT)"

    # Update from the stick, chosen by typing its mount point: the dialog marks
    # its entry; afterwards the change report shows and the main window keeps
    # the keyboard.
    rm "$media/Docs/old.txt"
    touch "$media/Docs/new.txt"
    vt_keys "$main" ctrl+shift+n
    vt_wait_window "$pid" Update
    local update=$VT_WID
    vt_type "$update" "$media"
    mark_shown_is "$update" 1 update-dialog ||
        vt_problem "the Update dialog shows no mark on the stick's entry (see $MARK_SHOT)"
    vt_keys "$update" Return
    vt_wait_window "$pid" "Changes since the last scan"
    local report=$VT_WID
    vt_shot change-report >/dev/null
    vt_poll 5 vt_is_active "$main" ||
        vt_problem "the change report took the keyboard (active window $(xdotool getactivewindow))"
    # The catalog, attributes and facts the Update replaced are in the case's own trash.
    local trashed
    trashed=$(ls "$VT_CASE_DIR/data/Trash/files" 2>/dev/null | tr '\n' ' ')
    [ "$trashed" = "VAULTSTICK.atr VAULTSTICK.txt VAULTSTICK.vol " ] ||
        vt_problem "the trash holds '$trashed' after the Update"
    # The keys still go to the main window: Ctrl+I opens the details there.
    xdotool key --clearmodifiers ctrl+i
    vt_wait_window "$pid" "Catalog details"
    vt_shot details-after-update >/dev/null
    vt_keys "$VT_WID" Escape
    vt_poll "$VT_TIMEOUT" vt_not vt_window_shown "$pid" "Catalog details" ||
        vt_fail "Esc did not close the details window"
    vt_keys "$report" Escape

    vt_check_problems
    vt_quit "$pid" "$main"
}

case_details_window_keeps_the_note() {
    vt_new_copy
    mkdir -p "$VT_PROG/Catalogs"
    printf 'Docs\r\n\tplan.txt\r\n' >"$VT_PROG/Catalogs/Archive.txt"
    printf '%s\n' 'label: ARCHIVE' 'uuid: 0f3c-51aa' 'filesystem: exfat' \
        'capacity: 128035676160' 'free: 53687091200' 'mountpoint: /media/user/ARCHIVE' \
        'root: /' 'device: /dev/sdc1' 'model: Acme Portable SSD' \
        'scanned: 2026-12-01T18:04:11+01:00' 'entries: 2' >"$VT_PROG/Catalogs/Archive.vol"
    vt_start XDG_DATA_HOME="$VT_CASE_DIR/data"
    local pid=$VT_PID main
    vt_wait_window "$pid"
    main=$VT_WID
    vt_wait_settled "$main"

    vt_keys "$main" ctrl+i
    vt_wait_window "$pid" "Catalog details"
    local details=$VT_WID
    vt_shot details >/dev/null
    # The note has the focus: type it, Tab to OK, Space presses it.
    vt_type "$details" "Shelf 2, box 3"
    vt_keys "$details" Tab space
    vt_poll "$VT_TIMEOUT" vt_not vt_window_shown "$pid" "Catalog details" ||
        vt_fail "OK did not close the details window (see $(vt_shot details-open))"
    local facts=$VT_PROG/Catalogs/Archive.vol
    [ "$(facts_value "$facts" note)" = "Shelf 2, box 3" ] ||
        vt_problem "the note saved is '$(facts_value "$facts" note)'"
    [ "$(facts_value "$facts" uuid)" = 0f3c-51aa ] ||
        vt_problem "the other facts were not kept: $(tr '\n' ' ' <"$facts")"

    # The note is found by the search: Ctrl+F, the term, Ctrl+A (a lone catalog
    # starts focused but not selected), Enter.
    vt_keys "$main" ctrl+f
    vt_poll "$VT_TIMEOUT" find_panel_fields "$main" || vt_fail "Ctrl+F showed no search fields"
    vt_click "$FIELD_X" "$FIELD_Y"
    vt_type "$main" "box 3"
    vt_keys "$main" ctrl+a Return
    local cx cy cw ch expected=$VT_CASE_DIR/expected
    read -r cx cy cw ch <<<"$(vt_client_rect "$main")"
    printf '%s\r\n' 'Note of Archive: Shelf 2, box 3' >"$expected"
    popup_command "$pid" $((cx + 40)) "$RESULT_Y" c
    wait_clipboard "$expected" "Copy search results with a note line"
    vt_shot note-found >/dev/null

    vt_check_problems
    vt_quit "$pid" "$main"
}

# Two labelled disks mounted at once. The Update dialog opens on its first entry,
# another disk than the catalog's: Shift+Ctrl+N, Enter, Enter asks whether to
# replace the catalog with that disk's scan and answers No, so nothing changes.
# The catalog's own disk, chosen by its mount point, updates without a question;
# File > Restore previous version then puts the replaced catalog back, byte for
# byte. The Add dialog grows with the width it is given.
case_update_asks_before_another_disk() {
    [ "$(id -u)" -eq 0 ] ||
        vt_skip "attaching and mounting a loop device needs root (running as $(id -un))"
    local tool
    for tool in mkfs.ext4 losetup mount umount blkid; do
        command -v "$tool" >/dev/null || vt_fail "$tool is missing (Debian: e2fsprogs, mount, util-linux)"
    done
    losetup --find >/dev/null 2>&1 || vt_skip "no free loop device on this machine (losetup --find failed)"

    # The other disk is mounted first, so that it comes before the catalog's.
    local other=$VT_CASE_DIR/media/OTHERDISK mine=$VT_CASE_DIR/media/MYDISK
    vt_mount_ext4_image "$VT_CASE_DIR/other.img" 16M OTHERDISK "$other"
    vt_mount_ext4_image "$VT_CASE_DIR/mine.img" 16M MYDISK "$mine"
    mkdir -p "$other/Lots" "$mine/Docs"
    touch "$other/Lots/a" "$other/Lots/b" "$mine/Docs/plan.txt"

    vt_new_copy
    vt_start XDG_DATA_HOME="$VT_CASE_DIR/data"
    local pid=$VT_PID main
    vt_wait_window "$pid"
    main=$VT_WID
    vt_wait_settled "$main"
    vt_keys "$main" ctrl+n
    vt_wait_window "$pid" Add
    vt_type "$VT_WID" "$mine"
    vt_keys "$VT_WID" Return
    local catalog=$VT_PROG/Catalogs/MYDISK.txt facts=$VT_PROG/Catalogs/MYDISK.vol
    vt_poll "$VT_TIMEOUT" test -f "$facts" || vt_fail "no Catalogs/MYDISK.vol after Add"
    cp "$catalog" "$VT_CASE_DIR/catalog-before"
    cp "$facts" "$VT_CASE_DIR/facts-before"

    # Keys only: the dialog's first entry, then Enter on the question.
    vt_keys "$main" ctrl+shift+n
    vt_wait_window "$pid" Update
    vt_keys "$VT_WID" Return
    vt_wait_window "$pid" Confirm
    local question=$VT_WID
    vt_shot other-disk-question >/dev/null
    vt_keys "$question" Return
    vt_poll "$VT_TIMEOUT" vt_not vt_window_shown "$pid" Confirm ||
        vt_fail "Enter did not close the question"
    cmp -s "$catalog" "$VT_CASE_DIR/catalog-before" ||
        vt_problem "Enter, Enter replaced the catalog: $(tr '\r\n' '  ' <"$catalog")"
    cmp -s "$facts" "$VT_CASE_DIR/facts-before" ||
        vt_problem "Enter, Enter changed the facts: $(tr '\n' ' ' <"$facts")"
    [ -z "$(ls "$VT_CASE_DIR/data/Trash/files" 2>/dev/null)" ] ||
        vt_problem "the trash holds $(ls "$VT_CASE_DIR/data/Trash/files" | tr '\n' ' ') after No"
    vt_window_shown "$pid" "Changes since the last scan" &&
        vt_problem "a change report showed after No"

    # Its own disk: no question, the report lists the change.
    touch "$mine/Docs/new.txt"
    vt_keys "$main" ctrl+shift+n
    vt_wait_window "$pid" Update
    vt_type "$VT_WID" "$mine"
    vt_keys "$VT_WID" Return
    vt_wait_window "$pid" "Changes since the last scan"
    vt_window_shown "$pid" Confirm && vt_problem "the catalog's own disk was asked about"
    grep -q 'new.txt' "$catalog" || vt_problem "the Update of the own disk did not record new.txt"
    vt_shot change-report >/dev/null
    vt_keys "$VT_WID" Escape

    # File > Restore previous version, Enter: the catalog from before the Update.
    vt_keys "$main" alt+f p
    vt_wait_window "$pid" "Restore previous version"
    local restore=$VT_WID
    vt_shot restore-list >/dev/null
    vt_keys "$restore" Return
    vt_poll "$VT_TIMEOUT" cmp -s "$catalog" "$VT_CASE_DIR/catalog-before" ||
        vt_problem "the restored catalog is not the one from before the Update"
    vt_shot restore-list-after >/dev/null
    vt_keys "$restore" Escape
    vt_poll "$VT_TIMEOUT" vt_not vt_window_shown "$pid" "Restore previous version" ||
        vt_fail "Esc did not close the restore window"

    # The Add dialog made wider shows the long entries on one line each.
    vt_keys "$main" ctrl+n
    vt_wait_window "$pid" Add
    local add=$VT_WID
    xdotool windowsize "$add" 620 300
    vt_poll "$VT_TIMEOUT" bash -c "xwininfo -id $add | grep -q 'Width: 620'" ||
        vt_problem "the Add dialog could not be made 620 pixels wide"
    vt_shot add-dialog-wide >/dev/null
    vt_keys "$add" Escape

    vt_check_problems
    vt_quit "$pid" "$main"
}
