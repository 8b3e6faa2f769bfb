# shellcheck shell=bash
# An installed Vaultry (the Debian package's, under /usr): it can't write its
# program folder, so it keeps its catalogs and settings in the user's XDG folders,
# and Explore opens the catalog folder. Runs only when VAULTRY_DESKTOP_INSTALLED
# names the installed program (.ci/run sets it while the package is installed).

# A stand-in for xdg-open, the desktop's opener that Explore goes through: it
# notes what it was asked to open.
fake_opener() {
    local bin=$1
    mkdir -p "$bin"
    # shellcheck disable=SC2016 # $1 is the opener's own argument
    printf '#!/bin/sh\nprintf "%%s\\n" "$1" >>"%s"\n' "$VT_CASE_DIR/opened" >"$bin/xdg-open"
    chmod 755 "$bin/xdg-open"
}

case_installed_program_keeps_catalogs_in_xdg_folders() {
    local program=${VAULTRY_DESKTOP_INSTALLED:-}
    [ -n "$program" ] || vt_skip "VAULTRY_DESKTOP_INSTALLED names no installed Vaultry"
    [ -x "$program" ] || vt_fail "VAULTRY_DESKTOP_INSTALLED=$program is no program"
    [ "$(id -u)" -eq 0 ] ||
        vt_skip "attaching and mounting a loop device needs root (running as $(id -un))"
    losetup --find >/dev/null 2>&1 || vt_skip "no free loop device on this machine (losetup --find failed)"

    local media=$VT_CASE_DIR/media
    vt_mount_ext4_image "$VT_CASE_DIR/disk.img" 16M PackagedDisk "$media"
    mkdir -p "$media/Music"
    touch "$media/Music/song.ogg"

    local home=$VT_CASE_DIR/home folder
    folder=$(cd "$(dirname "$(readlink -f "$program")")" && pwd)
    local before
    before=$(find "$folder" -printf '%p %s %T@\n' | sort)
    fake_opener "$VT_CASE_DIR/bin"
    # shellcheck disable=SC2034 # read by vt_start
    VT_PROG=$folder
    vt_start HOME="$home" XDG_DATA_HOME= XDG_CONFIG_HOME= PATH="$VT_CASE_DIR/bin:$PATH"
    local pid=$VT_PID main
    # The cleanup ends only copies it can tell by their folder.
    printf '%s %s\n' "$pid" "$folder" >>"$VT_CASE_DIR/pids"
    vt_wait_window "$pid"
    main=$VT_WID
    vt_wait_settled "$main"
    vt_shot started >/dev/null

    vt_keys "$main" ctrl+n
    vt_wait_window "$pid" Add
    vt_type "$VT_WID" "$media"
    vt_keys "$VT_WID" Return
    local catalogs=$home/.local/share/vaultry/Catalogs
    vt_poll "$VT_TIMEOUT" test -f "$catalogs/PackagedDisk.txt" ||
        vt_fail "no PackagedDisk.txt in $catalogs after Add (see $(vt_shot no-catalog))"
    vt_shot added >/dev/null

    vt_keys "$main" shift+ctrl+e
    vt_poll "$VT_TIMEOUT" test -s "$VT_CASE_DIR/opened" ||
        vt_problem "Shift+Ctrl+E opened nothing"
    local opened
    opened=$(cat "$VT_CASE_DIR/opened" 2>/dev/null || true)
    [ "$opened" = "file://$catalogs/" ] || [ -z "$opened" ] ||
        vt_problem "Shift+Ctrl+E opened $opened, not the catalog folder file://$catalogs/"

    vt_quit "$pid" "$main"
    [ -f "$home/.config/vaultry/Settings.ini" ] ||
        vt_problem "no Settings.ini in $home/.config/vaultry after quitting"
    [ "$(find "$folder" -printf '%p %s %T@\n' | sort)" = "$before" ] ||
        vt_problem "the program folder $folder changed: $(find "$folder" -newer "$program" -printf '%f ')"
    vt_check_problems
}
