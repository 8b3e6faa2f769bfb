# shellcheck shell=bash
# What a scan can't do, told before or instead of doing it: a volume labelled with
# a '/' gives the Add dialog a name no catalog file can have, and OK refuses it
# with the message for a wrong name before any scan runs.

case_label_with_a_slash_is_refused_before_the_scan() {
    [ "$(id -u)" -eq 0 ] ||
        vt_skip "attaching and mounting a loop device needs root (running as $(id -un))"
    local tool
    for tool in mkfs.ext4 losetup mount umount; do
        command -v "$tool" >/dev/null || vt_fail "$tool is missing (Debian: e2fsprogs, mount, util-linux)"
    done
    losetup --find >/dev/null 2>&1 || vt_skip "no free loop device on this machine (losetup --find failed)"

    local media=$VT_CASE_DIR/media
    vt_mount_ext4_image "$VT_CASE_DIR/backup.img" 16M "Backup 01/26" "$media"
    mkdir -p "$media/Photos"
    touch "$media/Photos/a.jpg"

    vt_new_copy
    vt_start XDG_DATA_HOME="$VT_CASE_DIR/data"
    local pid=$VT_PID main
    vt_wait_window "$pid"
    main=$VT_WID
    vt_wait_settled "$main"

    # Choosing the drive puts its label into the name: the dialog warns of the '/'.
    vt_keys "$main" ctrl+n
    vt_wait_window "$pid" Add
    local add=$VT_WID
    vt_type "$add" "$media"
    vt_wait_window "$pid" Information
    vt_shot wrong-character-as-chosen >/dev/null
    vt_keys "$VT_WID" Return
    vt_poll "$VT_TIMEOUT" vt_not vt_window_shown "$pid" Information ||
        vt_fail "the warning did not close"

    # OK: refused with the same message, the dialog stays, nothing is scanned or written.
    vt_keys "$add" Return
    vt_wait_window "$pid" Information
    vt_shot wrong-name-refused-at-ok >/dev/null
    vt_keys "$VT_WID" Return
    vt_poll "$VT_TIMEOUT" vt_not vt_window_shown "$pid" Information ||
        vt_fail "the refusal did not close"
    vt_window_shown "$pid" Add || vt_problem "the Add dialog closed on a name that can't be written"
    vt_shot add-dialog-kept >/dev/null
    vt_keys "$add" Escape
    vt_poll "$VT_TIMEOUT" vt_not vt_window_shown "$pid" Add || vt_fail "Esc did not close Add"
    local written
    written=$(ls -A "$VT_PROG/Catalogs" 2>/dev/null | tr '\n' ' ')
    [ -z "$written" ] || vt_problem "Catalogs holds '$written' after the refused Add"
    [ ! -e "$VT_PROG/Catalogs/Backup 01" ] || vt_problem "a folder Backup 01 was made"

    vt_check_problems
    vt_quit "$pid" "$main"
}

# kill -9 of the window at random moments of an Update: the catalog is the old
# file or the new one, and its facts are its own, or, when the kill fell between
# the two writes, the old ones, which `vaultry-cli info` tells as the facts of an
# earlier scan. VAULTRY_KILL_ROUNDS=N runs N rounds (default 8).
case_kill_during_update_leaves_a_pair_that_tells_the_truth() {
    [ "$(id -u)" -eq 0 ] ||
        vt_skip "attaching and mounting a loop device needs root (running as $(id -un))"
    losetup --find >/dev/null 2>&1 || vt_skip "no free loop device on this machine (losetup --find failed)"
    local media=$VT_CASE_DIR/media cli=$VT_BUILD/vaultry-cli
    vt_mount_ext4_image "$VT_CASE_DIR/stick.img" 64M KILLSTICK "$media"
    local d
    for d in $(seq -w 1 12); do
        mkdir -p "$media/folder-$d"
        (cd "$media/folder-$d" && touch $(seq -f "photo-%04g.jpg" 1 300))
    done
    vt_new_copy
    mkdir -p "$VT_PROG/Catalogs"
    local catalog=$VT_PROG/Catalogs/KILLSTICK.txt facts=$VT_PROG/Catalogs/KILLSTICK.vol
    # The old pair: a scan of the stick with only its first folder.
    "$cli" scan "$media/folder-01" "$catalog" >/dev/null || vt_fail "the first scan failed"
    cp "$catalog" "$VT_CASE_DIR/old.txt"
    cp "$facts" "$VT_CASE_DIR/old.vol"
    "$cli" scan "$media" "$VT_CASE_DIR/new.txt" >/dev/null || vt_fail "the full scan failed"

    local rounds=${VAULTRY_KILL_ROUNDS:-8} round pid main ms old=0 new=0 earlier=0 info
    for round in $(seq 1 "$rounds"); do
        cp "$VT_CASE_DIR/old.txt" "$catalog"
        cp "$VT_CASE_DIR/old.vol" "$facts"
        vt_start XDG_DATA_HOME="$VT_CASE_DIR/data"
        pid=$VT_PID
        vt_wait_window "$pid"
        main=$VT_WID
        vt_wait_settled "$main"
        vt_keys "$main" ctrl+shift+n
        vt_wait_window "$pid" Update
        vt_type "$VT_WID" "$media"
        # The moment: up to 60 ms after the key goes, which spans the scan and both
        # writes; the kill is on its way before the key is sent.
        ms=$((RANDOM % 60))
        vt_activate "$VT_WID"
        (
            sleep "$(printf '0.%03d' "$ms")"
            kill -KILL "$pid" 2>/dev/null || true
        ) &
        local killer=$!
        xdotool key --clearmodifiers Return
        wait "$killer"
        vt_poll "$VT_TIMEOUT" vt_not vt_alive "$pid" || vt_fail "the window outlived kill -9"
        info=$("$cli" info "$catalog" | sed -n 's/^pairing: //p')
        if cmp -s "$catalog" "$VT_CASE_DIR/old.txt"; then
            old=$((old + 1))
            cmp -s "$facts" "$VT_CASE_DIR/old.vol" || vt_problem "round $round: old catalog, other facts"
        elif cmp -s "$catalog" "$VT_CASE_DIR/new.txt"; then
            if cmp -s "$facts" "$VT_CASE_DIR/old.vol"; then
                earlier=$((earlier + 1))
                [[ $info == "facts of an earlier scan"* ]] ||
                    vt_problem "round $round: the old facts beside the new catalog read as '$info'"
            else
                new=$((new + 1))
                [ "$(facts_value "$facts" entries)" = "$(wc -l <"$catalog")" ] ||
                    vt_problem "round $round: new facts of $(facts_value "$facts" entries) entries"
                [ "$info" = "these facts belong to the catalog" ] ||
                    vt_problem "round $round: the new pair reads as '$info'"
            fi
        else
            vt_problem "round $round (kill after $ms ms): the catalog is neither the old nor the new one"
        fi
    done
    local tally="$rounds rounds of kill -9 during Update: $old kept the old pair, $earlier had the new catalog with the facts of the earlier scan (told as such), $new the new pair"
    vt_note "$tally"
    printf 'desktop: %s\n' "$tally"
    vt_check_problems
}
