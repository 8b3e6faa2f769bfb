# shellcheck shell=bash
# Files are never lost or left half-written: what saves that died left behind goes
# at the start, a save through a symbolic link writes the file the link leads to,
# and a full disk or a file size limit makes Update fail with its message and
# nothing left behind.

# Writes a file and gives it a modification time an hour ago: older than any
# program started now, as the file of a save that died is.
left_behind() {
    printf 'half a catalog\r\n' >"$1"
    touch -d '1 hour ago' "$1"
}

# The hidden entries of a folder, one line.
# Hidden entries of the folder but the trash a volume keeps at its top (.Trash-UID),
# where an Update puts the catalog it replaces.
hidden_in() {
    find "$1" -mindepth 1 -maxdepth 1 -name '.*' ! -name '.Trash-*' -printf '%f ' 2>/dev/null
}

case_dead_saves_go_and_linked_settings_stay_links() {
    vt_new_copy
    mkdir -p "$VT_PROG/Catalogs" "$VT_CASE_DIR/shared"
    printf 'Music\r\n\tLive\r\n' >"$VT_PROG/Catalogs/Disk.txt"
    left_behind "$VT_PROG/Catalogs/.vaultry-Ab12Cd"
    left_behind "$VT_PROG/Catalogs/.Disk.txt.Xy34Zq"
    left_behind "$VT_PROG/.vaultry-Ef56Gh"
    left_behind "$VT_PROG/.Settings.ini.4711-2.tmp"
    # Settings.ini lives elsewhere, behind a link.
    printf '[SETTINGS]\nLeft=100\nTop=80\nWidth=700\nHeight=500\n' >"$VT_CASE_DIR/shared/vaultry.ini"
    ln -s ../shared/vaultry.ini "$VT_PROG/Settings.ini"

    vt_start
    local pid=$VT_PID main
    vt_wait_window "$pid"
    main=$VT_WID
    vt_wait_settled "$main"
    nothing_hidden() { [ -z "$(hidden_in "$VT_PROG")$(hidden_in "$VT_PROG/Catalogs")" ]; }
    vt_poll "$VT_TIMEOUT" nothing_hidden ||
        vt_problem "left after the start: $(hidden_in "$VT_PROG") $(hidden_in "$VT_PROG/Catalogs")"
    vt_shot started >/dev/null

    # Quitting saves the settings: into the file the link leads to.
    vt_quit "$pid" "$main"
    [ -L "$VT_PROG/Settings.ini" ] || vt_problem "Settings.ini is no longer a link"
    grep -q '^Left panel=' "$VT_CASE_DIR/shared/vaultry.ini" ||
        vt_problem "the settings did not reach the link's file: $(tr '\n' ' ' <"$VT_CASE_DIR/shared/vaultry.ini")"
    [ -z "$(hidden_in "$VT_PROG")$(hidden_in "$VT_CASE_DIR/shared")" ] ||
        vt_problem "a temporary file stayed: $(hidden_in "$VT_PROG") $(hidden_in "$VT_CASE_DIR/shared")"
    vt_check_problems
}

case_full_catalog_disk_and_linked_catalog() {
    [ "$(id -u)" -eq 0 ] ||
        vt_skip "attaching and mounting loop devices needs root (running as $(id -un))"
    losetup --find >/dev/null 2>&1 || vt_skip "no free loop device on this machine"

    # The drive: a small volume with a few files.
    local media=$VT_CASE_DIR/media
    vt_mount_ext4_image "$VT_CASE_DIR/photos.img" 8M Photos2019 "$media"
    mkdir -p "$media/DCIM/Summer"
    touch "$media/DCIM/Summer/beach.jpg" "$media/DCIM/Summer/sunset.jpg"

    # The catalog folder is a volume of its own, and the catalog Photos2019 a link
    # to a file in a folder beside it.
    vt_new_copy
    vt_mount_ext4_image "$VT_CASE_DIR/catalogs.img" 2M Catalogs "$VT_PROG/Catalogs"
    mkdir -p "$VT_PROG/Catalogs/store"
    printf 'old\r\n' >"$VT_PROG/Catalogs/store/photos.cat"
    ln -s store/photos.cat "$VT_PROG/Catalogs/Photos2019.txt"

    vt_start
    local pid=$VT_PID main
    vt_wait_window "$pid"
    main=$VT_WID
    vt_wait_settled "$main"

    # Update of the focused (only) catalog with the volume, while the catalog
    # volume is full to the last block: the message, and the catalog as it was.
    # One block at a time (1 KiB on so small a volume), so that no block stays free.
    dd if=/dev/zero of="$VT_PROG/Catalogs/filler" bs=1k 2>/dev/null || true
    update_with_media() {
        vt_keys "$main" shift+ctrl+n
        vt_wait_window "$pid" Update
        local dialog=$VT_WID
        vt_type "$dialog" "$media"
        vt_keys "$dialog" Return
        vt_poll "$VT_TIMEOUT" vt_not vt_window_shown "$pid" Update || vt_fail "the Update dialog stayed open"
    }
    update_with_media
    vt_wait_window "$pid" Information
    vt_shot disk-full-box >/dev/null
    vt_keys "$VT_WID" Return
    vt_poll "$VT_TIMEOUT" vt_not vt_window_shown "$pid" Information || vt_fail "the message stayed"
    [ "$(cat "$VT_PROG/Catalogs/store/photos.cat")" = $'old\r' ] ||
        vt_problem "the catalog changed on a full disk: $(sed -n l "$VT_PROG/Catalogs/store/photos.cat" | tr '\n' ' ')"
    [ -z "$(hidden_in "$VT_PROG/Catalogs")$(hidden_in "$VT_PROG/Catalogs/store")" ] ||
        vt_problem "a temporary file stayed: $(hidden_in "$VT_PROG/Catalogs") $(hidden_in "$VT_PROG/Catalogs/store")"

    # With room again, the scan goes into the link's file, and the link stays.
    rm -f "$VT_PROG/Catalogs/filler"
    update_with_media
    local expected=$VT_CASE_DIR/expected
    printf '%s\r\n' DCIM $'\tSummer' $'\t\tbeach.jpg' $'\t\tsunset.jpg' lost+found >"$expected"
    vt_poll "$VT_TIMEOUT" cmp -s "$expected" "$VT_PROG/Catalogs/store/photos.cat" ||
        vt_problem "the link's file holds: $(sed -n l "$VT_PROG/Catalogs/store/photos.cat" | tr '\n' ' ')"
    [ -L "$VT_PROG/Catalogs/Photos2019.txt" ] || vt_problem "Photos2019.txt is no longer a link"
    # The catalog it replaced is in the trash of the catalog volume, and only
    # once: the failed Update on the full disk took its copy out again.
    local trashed
    trashed=$(grep -lx $'old\r' "$VT_PROG/Catalogs/.Trash-0/files/"* 2>/dev/null | wc -l)
    [ "$trashed" = 1 ] || vt_problem "the trash of the catalog volume holds $trashed copies of the old catalog"
    [ -z "$(hidden_in "$VT_PROG/Catalogs")$(hidden_in "$VT_PROG/Catalogs/store")" ] ||
        vt_problem "a temporary file stayed: $(hidden_in "$VT_PROG/Catalogs/store")"
    vt_shot updated-through-link >/dev/null
    vt_quit "$pid" "$main"
    vt_check_problems
}

case_file_size_limit_update_says_so() {
    [ "$(id -u)" -eq 0 ] ||
        vt_skip "attaching and mounting loop devices needs root (running as $(id -un))"
    losetup --find >/dev/null 2>&1 || vt_skip "no free loop device on this machine"
    command -v prlimit >/dev/null || vt_skip "prlimit is missing"

    # A volume whose catalog is larger than the file size limit below.
    local media=$VT_CASE_DIR/media i
    vt_mount_ext4_image "$VT_CASE_DIR/archive.img" 8M Archive "$media"
    mkdir -p "$media/Letters"
    for ((i = 0; i < 200; ++i)); do
        touch "$media/Letters/letter to the tax office number $i.odt"
    done

    vt_new_copy
    mkdir -p "$VT_PROG/Catalogs"
    printf 'old\r\n' >"$VT_PROG/Catalogs/Archive.txt"
    # No file of the program may grow past 4 KiB: the catalog's write fails with
    # EFBIG (SIGXFSZ would end a program that does not ignore it).
    vt_start prlimit --fsize=4096
    local pid=$VT_PID main
    vt_wait_window "$pid"
    main=$VT_WID
    vt_wait_settled "$main"

    vt_keys "$main" shift+ctrl+n
    vt_wait_window "$pid" Update
    local dialog=$VT_WID
    vt_type "$dialog" "$media"
    vt_keys "$dialog" Return
    vt_wait_window "$pid" Information
    vt_shot file-size-limit-box >/dev/null
    vt_keys "$VT_WID" Return
    vt_poll "$VT_TIMEOUT" vt_not vt_window_shown "$pid" Information || vt_fail "the message stayed"
    vt_alive "$pid" || vt_fail "the program ended at the file size limit"
    [ "$(cat "$VT_PROG/Catalogs/Archive.txt")" = $'old\r' ] ||
        vt_problem "the catalog changed: $(head -c 200 "$VT_PROG/Catalogs/Archive.txt" | sed -n l | tr '\n' ' ')"
    [ -z "$(hidden_in "$VT_PROG/Catalogs")" ] ||
        vt_problem "a temporary file stayed: $(hidden_in "$VT_PROG/Catalogs")"
    # The settings are small enough: quitting saves them.
    vt_quit "$pid" "$main"
    grep -q '^Left panel=' "$VT_PROG/Settings.ini" ||
        vt_problem "the settings were not saved on quitting"
    vt_check_problems
}
