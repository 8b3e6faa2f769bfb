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
