# shellcheck shell=bash
# From a found file to the file itself: Open and Show in folder in the result
# list's and the tree's context menus, with the catalog's disk loop-mounted, a
# file manager on a session bus of the case's own and an xdg-open that notes
# what it is asked to open; then with no file manager (the folder opens), and
# with the disk unmounted (a box names the disk and where it is kept).

# True when the file holds the line.
holds_line() {
    [ -f "$1" ] && grep -qxF -- "$2" "$1"
}

# The number of lines of the file, 0 when it is missing.
line_count() {
    if [ -f "$1" ]; then wc -l <"$1" | tr -d ' '; else echo 0; fi
}

# A command of the context menu at a point, picked by its underlined letter. A
# left click comes first: it selects what lies there (below the tree's lines it
# keeps the selected node) and gives the view the focus, and the window takes
# the right-click that follows as the start of a menu even right after another
# menu closed.
menu_command() {
    local pid=$1 x=$2 y=$3 letter=$4
    vt_click "$x" "$y"
    vt_click "$x" "$y" 3
    vt_poll "$VT_TIMEOUT" popup_shown "$pid" || vt_fail "no menu after a right-click at $x,$y"
    xdotool key "$letter"
}

# True when the file holds COUNT lines.
has_lines() {
    [ "$(line_count "$1")" -eq "$2" ]
}

case_open_and_show_in_folder() {
    [ "$(id -u)" -eq 0 ] ||
        vt_skip "attaching and mounting a loop device needs root (running as $(id -un))"
    local tool
    for tool in mkfs.ext4 losetup mount umount mountpoint dbus-daemon; do
        command -v "$tool" >/dev/null ||
            vt_fail "$tool is missing (Debian: e2fsprogs, mount, util-linux, dbus-daemon)"
    done
    local manager_program=$VT_BUILD/tests/desktop/vaultry-fake-file-manager
    [ -x "$manager_program" ] || vt_fail "no $manager_program (built with the tests)"
    losetup --find >/dev/null 2>&1 || vt_skip "no free loop device on this machine (losetup --find failed)"

    # The disk and its catalog, written by vaultry-cli scan with the disk's facts
    # and a note of where the disk is kept.
    local media=$VT_CASE_DIR/media
    vt_mount_ext4_image "$VT_CASE_DIR/stick.img" 16M OPENSTICK "$media"
    mkdir -p "$media/Docs"
    printf 'plan\n' >"$media/Docs/plan.txt"
    vt_new_copy
    mkdir -p "$VT_PROG/Catalogs"
    "$VT_BUILD/vaultry-cli" scan "$media" "$VT_PROG/Catalogs/OPENSTICK.txt" >/dev/null ||
        vt_fail "vaultry-cli scan of $media failed"
    printf 'note: Shelf 9, blue box\n' >>"$VT_PROG/Catalogs/OPENSTICK.vol"

    # A session bus of the case's own (no service is started on demand), and the
    # file manager on it. Both run from the case's folder, so that the cleanup
    # ends them as it ends the program.
    local bin=$VT_CASE_DIR/bin bus=$VT_CASE_DIR/bus shown=$VT_CASE_DIR/shown opened=$VT_CASE_DIR/opened
    mkdir -p "$bin"
    cp "$(command -v dbus-daemon)" "$bin/dbus-daemon"
    cp "$manager_program" "$bin/file-manager"
    cat >"$VT_CASE_DIR/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
    "$bin/dbus-daemon" --config-file="$VT_CASE_DIR/bus.conf" --nofork --nopidfile \
        >>"$VT_CASE_DIR/bus.log" 2>&1 &
    printf '%s\n' "$!" >>"$VT_CASE_DIR/pids"
    vt_poll "$VT_TIMEOUT" test -S "$bus" || vt_fail "the session bus did not start ($(cat "$VT_CASE_DIR/bus.log"))"
    local address=unix:path=$bus
    DBUS_SESSION_BUS_ADDRESS=$address "$bin/file-manager" "$shown" >"$VT_CASE_DIR/manager.out" 2>&1 &
    local manager=$!
    printf '%s\n' "$manager" >>"$VT_CASE_DIR/pids"
    vt_poll "$VT_TIMEOUT" grep -q ready "$VT_CASE_DIR/manager.out" ||
        vt_fail "the file manager did not start: $(cat "$VT_CASE_DIR/manager.out")"
    # xdg-open, as Qt finds it on the PATH, notes the address it is given.
    # shellcheck disable=SC2016 # "$1" is the script's own
    printf '#!/bin/sh\nprintf "%%s\\n" "$1" >>"%s"\n' "$opened" >"$bin/xdg-open"
    chmod +x "$bin/xdg-open"

    vt_start PATH="$bin:$PATH" DBUS_SESSION_BUS_ADDRESS="$address"
    local pid=$VT_PID main
    vt_wait_window "$pid"
    main=$VT_WID
    vt_wait_settled "$main"

    # Find plan.txt (Ctrl+A selects the lone catalog, Enter finds).
    vt_keys "$main" ctrl+f
    vt_poll "$VT_TIMEOUT" find_panel_fields "$main" || vt_fail "Ctrl+F showed no search fields"
    local cx cy cw ch
    read -r cx cy cw ch <<<"$(vt_client_rect "$main")"
    vt_click "$FIELD_X" "$FIELD_Y"
    vt_type "$main" plan
    vt_keys "$main" ctrl+a Return
    local file_url=file://$media/Docs/plan.txt folder_url=file://$media/Docs

    # The result list's menu: Open hands the file to xdg-open, Show in folder asks
    # the file manager.
    vt_click $((cx + 40)) "$RESULT_Y"
    vt_click $((cx + 40)) "$RESULT_Y" 3
    vt_poll "$VT_TIMEOUT" popup_shown "$pid" || vt_fail "no menu after a right-click on the result"
    vt_shot result-menu >/dev/null
    xdotool key o
    vt_poll "$VT_TIMEOUT" holds_line "$opened" "$file_url" ||
        vt_fail "Open of the result gave xdg-open: $(cat "$opened" 2>/dev/null)"
    menu_command "$pid" $((cx + 40)) "$RESULT_Y" f
    vt_poll "$VT_TIMEOUT" holds_line "$shown" "$file_url" ||
        vt_fail "Show in folder of the result asked the file manager for: $(cat "$shown" 2>/dev/null)"

    # The jump, then the tree's menu (a right-click below its lines keeps the
    # selected node): the same entry, from the tree.
    vt_click $((cx + 40)) "$RESULT_Y" 1 2
    vt_click $((cx + cw - 60)) $((cy + ch - 60)) 3
    vt_poll "$VT_TIMEOUT" popup_shown "$pid" || vt_fail "no menu after a right-click in the tree"
    vt_shot tree-menu >/dev/null
    xdotool key f
    vt_poll "$VT_TIMEOUT" has_lines "$shown" 2 ||
        vt_fail "Show in folder of the node did not reach the file manager"
    if ! holds_line "$shown" "$file_url" || [ "$(sort -u "$shown" | wc -l)" -ne 1 ]; then
        vt_problem "the file manager was asked for: $(tr '\n' ' ' <"$shown")"
    fi
    # Ctrl+O in the tree, which has the focus now.
    vt_keys "$main" ctrl+o
    vt_poll "$VT_TIMEOUT" has_lines "$opened" 2 ||
        vt_fail "Ctrl+O in the tree did not open the file"

    # No file manager: Show in folder opens the folder.
    kill -TERM "$manager"
    vt_poll "$VT_TIMEOUT" vt_not vt_alive "$manager" || vt_fail "the file manager did not end"
    menu_command "$pid" $((cx + 40)) "$RESULT_Y" f
    vt_poll "$VT_TIMEOUT" holds_line "$opened" "$folder_url" ||
        vt_fail "without a file manager, Show in folder gave xdg-open: $(tr '\n' ' ' <"$opened")"

    # The disk unmounted: the box names the disk and where it is kept; nothing
    # is opened.
    umount "$media" || vt_fail "umount $media failed"
    local before
    before=$(line_count "$opened")
    menu_command "$pid" $((cx + 40)) "$RESULT_Y" o
    vt_wait_window "$pid" Information
    vt_shot not-connected >/dev/null
    vt_keys "$VT_WID" Return
    vt_poll "$VT_TIMEOUT" vt_not vt_window_shown "$pid" Information ||
        vt_fail "the box stayed open"
    [ "$(line_count "$opened")" -eq "$before" ] ||
        vt_problem "something was opened with the disk unmounted: $(tail -n 1 "$opened")"

    vt_check_problems
    vt_quit "$pid" "$main"
}
