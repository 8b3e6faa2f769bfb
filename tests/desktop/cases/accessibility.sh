# shellcheck shell=bash
# What a screen reader reads of the window, through AT-SPI on a session bus of
# the case's own: the find fields by their labels' words, the lists and the tree
# by what they hold, the tree's entries without a stray column header, and the
# connected mark of a catalog whose volume is mounted.

# Notes the processes below PID (the accessibility bus and its registry, which
# the session bus started for Vaultry) so that the cleanup ends them.
note_descendants() {
    local child
    for child in $(ps -o pid= --ppid "$1" 2>/dev/null); do
        note_descendants "$child"
        printf '%s %s\n' "$child" "$(dirname "$(readlink "/proc/$child/exe" 2>/dev/null || echo /)")" \
            >>"$VT_CASE_DIR/pids"
    done
}

# What the reader tells of the window of PID, into the file OUT; true when it
# lists the entry "ENTRY" of the tree (the catalog has been read).
read_window() {
    local pid=$1 out=$2 entry=$3
    DBUS_SESSION_BUS_ADDRESS=$CASE_BUS timeout 20 /usr/bin/python3 "$VT_HERE/atspi-read.py" "$pid" \
        >"$out" 2>>"$VT_CASE_DIR/log" || return 1
    grep -qxF "entry: Catalog tree | $entry | " "$out"
}

case_screen_reader_reads_the_window() {
    command -v dbus-daemon >/dev/null || vt_skip "no dbus-daemon (Debian: dbus)"
    [ -x /usr/libexec/at-spi-bus-launcher ] || vt_skip "no accessibility bus (Debian: at-spi2-core)"
    /usr/bin/python3 -c 'import pyatspi' 2>/dev/null || vt_skip "no pyatspi (Debian: python3-pyatspi)"
    # shellcheck disable=SC2154 # the runner's folder, tests/desktop
    VT_HERE=$here

    dbus-daemon --session --fork --print-address=1 --print-pid=3 \
        >"$VT_CASE_DIR/bus.address" 3>"$VT_CASE_DIR/bus.pid"
    local bus_pid
    bus_pid=$(cat "$VT_CASE_DIR/bus.pid")
    printf '%s %s\n' "$bus_pid" /usr/bin >>"$VT_CASE_DIR/pids"
    CASE_BUS=$(head -n 1 "$VT_CASE_DIR/bus.address")

    # With root, a mounted volume to add, for the connected mark.
    local media=$VT_CASE_DIR/media mounted=0
    if [ "$(id -u)" -eq 0 ] && losetup --find >/dev/null 2>&1; then
        vt_mount_ext4_image "$VT_CASE_DIR/disk.img" 16M ReadAloud "$media"
        mkdir -p "$media/Docs"
        mounted=1
    fi

    vt_new_copy
    mkdir -p "$VT_PROG/Catalogs"
    printf '%s\r\n' Docs $'\treadme.txt' Music >"$VT_PROG/Catalogs/Alpha.txt"
    vt_start DBUS_SESSION_BUS_ADDRESS="$CASE_BUS" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
    local pid=$VT_PID main
    vt_wait_window "$pid"
    main=$VT_WID
    vt_wait_settled "$main"
    if [ "$mounted" -eq 1 ]; then
        vt_keys "$main" ctrl+n
        vt_wait_window "$pid" Add
        vt_type "$VT_WID" "$media"
        vt_keys "$VT_WID" Return
        vt_poll "$VT_TIMEOUT" test -f "$VT_PROG/Catalogs/ReadAloud.txt" || vt_fail "Add wrote no catalog"
        vt_poll "$VT_TIMEOUT" vt_not vt_window_shown "$pid" Add || vt_fail "the Add dialog stayed open"
    fi
    # Alpha, the first catalog, opened with Enter; the find panel shown.
    vt_keys "$main" Home Return ctrl+f
    local out=$VT_CASE_DIR/reader.txt
    vt_poll "$VT_TIMEOUT" read_window "$pid" "$out" Docs ||
        vt_fail "the reader found no entry Docs in the catalog tree: $(tr '\n' ';' <"$out" 2>/dev/null)"
    note_descendants "$bus_pid"
    vt_shot read >/dev/null
    vt_note "the reader: $(tr '\n' ';' <"$out")"

    local line
    for line in \
        "control: text | Find text in selected catalogs containing | " \
        "control: text | and | Second search term" \
        "control: list | Search results | The entries of the selected catalogs that hold the search terms" \
        "control: tree | Catalog tree | The folders and files of the catalog on view, with their sizes and dates" \
        "entry: Catalog tree | Music | " \
        "entry: Catalogs | Alpha | "; do
        grep -qxF "$line" "$out" || vt_problem "the reader did not hear \"$line\""
    done
    grep -q '^control: list | Catalogs | ' "$out" || vt_problem "the reader heard no list named Catalogs"
    # The header of the tree and of the result list: words, not Qt's column
    # number. (The catalog list, a plain list widget, still reports "1"; no
    # screen reader reads a list's column header.)
    local headers
    headers=$(awk '/^control: / { control = $0 } /^header: / { print control " -> " $0 }' "$out")
    vt_note "headers: $headers"
    if grep -E '^control: (tree \| Catalog tree|list \| Search results).* -> header: 1$' <<<"$headers" >/dev/null; then
        vt_problem "the tree or the result list announces the column header \"1\": $headers"
    fi
    grep -qF 'control: list | Create catalog file from volume | ' "$out" ||
        vt_problem "the reader heard no drive list named by its label"
    if [ "$mounted" -eq 1 ]; then
        line="entry: Catalogs | ReadAloud | connected at $media"
        grep -qxF "$line" "$out" || vt_problem "the reader did not hear \"$line\""
    fi
    vt_quit "$pid" "$main"
    vt_check_problems
}
