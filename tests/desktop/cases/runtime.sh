# shellcheck shell=bash
# The runtime folder of the lock file and the socket without XDG_RUNTIME_DIR, with
# a second local user about: that user can keep no start from running, a start
# that can neither run nor reach its running copy says so, and a clean exit
# leaves nothing behind.

# The user the cases act as a second local user (.ci/run makes it).
RUNTIME_OTHER_USER=vaultry-ci

runtime_need_other_user() {
    [ "$(id -u)" -eq 0 ] || vt_skip "acting as a second local user needs root (runuser)"
    command -v runuser >/dev/null || vt_fail "runuser is missing (Debian: util-linux)"
    id -u "$RUNTIME_OTHER_USER" >/dev/null 2>&1 ||
        vt_skip "no user $RUNTIME_OTHER_USER (.ci/run makes it: useradd --create-home $RUNTIME_OTHER_USER)"
}

# The entries of a folder, one line; empty for an empty or missing folder.
runtime_entries() {
    find "$1" -mindepth 1 -maxdepth 1 -printf '%f ' 2>/dev/null || true
}

# Makes USER the holder of a listening socket at PATH that accepts every
# connection and answers nothing, as a hostile user's would; the cleanup ends it.
runtime_hostile_listener() {
    local user=$1 path=$2 pidfile
    pidfile=$(mktemp -u "$VT_SHARED/listener.XXXXXX")
    runuser -u "$user" -- python3 -c '
import os, socket, sys
s = socket.socket(socket.AF_UNIX)
s.bind(sys.argv[1])
os.chmod(sys.argv[1], 0o777)
s.listen(16)
open(sys.argv[2], "w").write(str(os.getpid()))
while True:
    s.accept()' "$path" "$pidfile" >/dev/null 2>&1 &
    disown
    vt_poll "$VT_TIMEOUT" test -s "$pidfile" || vt_fail "the $user's socket did not listen"
    # Noted with the folder of its program, so that the cleanup ends it.
    local pid
    pid=$(cat "$pidfile")
    printf '%s %s\n' "$pid" "$(dirname "$(readlink "/proc/$pid/exe")")" >>"$VT_CASE_DIR/pids"
}

# The name a Vaultry of the program folder and the user id is found by.
runtime_instance_name() {
    printf 'vaultry-instance-%s_%s' "$2" "$(printf '%s/' "$1" | sha256sum | cut -c1-16)"
}

# Minimises the first window, starts a second copy with the same environment and
# checks that it ends with status 0 and that the first came forward.
runtime_second_start_reaches() {
    local first_pid=$1 first_wid=$2
    shift 2
    timeout "$VT_TIMEOUT" xdotool windowminimize --sync "$first_wid" ||
        vt_fail "the window manager did not minimise the first window"
    "$@"
    vt_wait_exit "$VT_PID" "$VT_TIMEOUT" "$VT_JOB"
    [ "$VT_STATUS" -eq 0 ] || vt_problem "the second start ended with status $VT_STATUS"
    vt_poll "$VT_TIMEOUT" vt_is_viewable "$first_wid" ||
        vt_problem "the first window did not come back from minimised"
}

# Without XDG_RUNTIME_DIR, another user has taken every name a start of root's
# could look for in the temp folder first: the private folder's name (a folder
# open to all), and the lock file and a listening socket named as Vaultry names
# its own. Vaultry runs all the same, with its lock and socket in root's cache
# folder; a second start finds it; nothing of the other user's is touched;
# quitting leaves the runtime folder empty.
case_runtime_name_taken_by_another_user() {
    runtime_need_other_user
    command -v python3 >/dev/null || vt_skip "the other user's listening socket needs python3"
    vt_shared_folder
    local taken=$VT_SHARED/vaultry-0
    runuser -u "$RUNTIME_OTHER_USER" -- mkdir -m 0777 "$taken"
    vt_new_copy
    local name
    name=$(runtime_instance_name "$VT_PROG" 0)
    runuser -u "$RUNTIME_OTHER_USER" -- touch "$VT_SHARED/$name.lock"
    runtime_hostile_listener "$RUNTIME_OTHER_USER" "$VT_SHARED/$name"
    vt_note "$RUNTIME_OTHER_USER took: $(runtime_entries "$VT_SHARED")"

    local cache=$VT_CASE_DIR/cache env=(XDG_RUNTIME_DIR= TMPDIR="$VT_SHARED")
    env+=(XDG_CACHE_HOME="$cache")
    vt_start "${env[@]}"
    local pid=$VT_PID wid
    vt_wait_window "$pid"
    wid=$VT_WID
    vt_wait_settled "$wid"
    local runtime
    runtime=$cache/vaultry-runtime-$(uname -n)
    [ -z "$(runtime_entries "$taken")" ] ||
        vt_problem "Vaultry wrote into the other user's folder: $(runtime_entries "$taken")"
    [[ $(runtime_entries "$runtime") == *.lock* ]] ||
        vt_problem "no lock file in $runtime (it holds: $(runtime_entries "$runtime"))"
    [ "$(stat -c '%U %a' "$runtime" 2>/dev/null)" = "root 700" ] ||
        vt_problem "the runtime folder is not private: $(stat -c '%U %a' "$runtime" 2>&1)"

    runtime_second_start_reaches "$pid" "$wid" vt_start "${env[@]}"
    vt_quit "$pid" "$wid"
    [ -z "$(runtime_entries "$runtime")" ] ||
        vt_problem "quitting left $(runtime_entries "$runtime") in $runtime"
    vt_check_problems
}

# The same the other way round, for the unprivileged user: root has taken the
# names of that user's runtime folder, lock file and socket in the temp folder (a
# socket that answers nothing). The user's Vaultry runs, and a second start of
# the user's reaches it.
case_unprivileged_user_runs_despite_taken_name() {
    runtime_need_other_user
    command -v python3 >/dev/null || vt_skip "the taken socket needs python3"
    vt_shared_folder
    local uid
    uid=$(id -u "$RUNTIME_OTHER_USER")
    mkdir -m 0777 "$VT_SHARED/vaultry-$uid"
    local home=$VT_SHARED/home
    runuser -u "$RUNTIME_OTHER_USER" -- mkdir -m 0700 "$home"
    vt_new_copy "$VT_SHARED/prog"
    chown -R "$RUNTIME_OTHER_USER:" "$VT_PROG"
    local name
    name=$(runtime_instance_name "$VT_PROG" "$uid")
    touch "$VT_SHARED/$name.lock"
    runtime_hostile_listener root "$VT_SHARED/$name"
    local env=(XDG_RUNTIME_DIR= TMPDIR="$VT_SHARED" XDG_CACHE_HOME="$home/cache" HOME="$home")
    vt_start_as "$RUNTIME_OTHER_USER" "${env[@]}"
    local pid=$VT_PID job=$VT_JOB wid
    vt_wait_window "$pid"
    wid=$VT_WID
    vt_wait_settled "$wid"
    [ -z "$(runtime_entries "$VT_SHARED/vaultry-$uid")" ] ||
        vt_problem "Vaultry wrote into root's folder: $(runtime_entries "$VT_SHARED/vaultry-$uid")"
    runtime_second_start_reaches "$pid" "$wid" vt_start_as "$RUNTIME_OTHER_USER" "${env[@]}"
    vt_quit "$pid" "$wid" "$job"
    vt_check_problems
}

# A start that can neither run nor reach a running copy of its user's never ends
# silently: with no private folder to be had for the lock, it shows an error box
# that says why, and ends with status 1 once the box is closed.
case_start_without_private_folder_says_why() {
    runtime_need_other_user
    vt_shared_folder
    local uid
    uid=$(id -u "$RUNTIME_OTHER_USER")
    local home=$VT_SHARED/home
    runuser -u "$RUNTIME_OTHER_USER" -- mkdir -m 0700 "$home" "$home/cache"
    # Both names taken: one by root in the temp folder, one made a plain file.
    mkdir -m 0777 "$VT_SHARED/vaultry-$uid"
    runuser -u "$RUNTIME_OTHER_USER" -- touch "$home/cache/vaultry-runtime-$(uname -n)"
    vt_new_copy "$VT_SHARED/prog"
    chown -R "$RUNTIME_OTHER_USER:" "$VT_PROG"
    vt_start_as "$RUNTIME_OTHER_USER" XDG_RUNTIME_DIR= TMPDIR="$VT_SHARED" \
        XDG_CACHE_HOME="$home/cache" HOME="$home"
    local pid=$VT_PID
    vt_wait_window "$pid" Vaultry
    local box=$VT_WID shot
    shot=$(vt_shot error-box)
    vt_note "error box $box, see $shot"
    grep -q "no private folder for its lock file" "$VT_CASE_DIR/vaultry.log" ||
        vt_problem "the start did not say why on its standard error: $(tail -n 3 "$VT_CASE_DIR/vaultry.log")"
    [ -z "$(runtime_entries "$VT_PROG/Catalogs")" ] && [ ! -e "$VT_PROG/Settings.ini" ] ||
        vt_problem "the start that could not run touched its program folder"
    vt_keys "$box" Return
    vt_wait_exit "$pid" "$VT_TIMEOUT" "$VT_JOB"
    [ "$VT_STATUS" -eq 1 ] || vt_problem "the start that could not run ended with status $VT_STATUS, not 1"
    vt_check_problems
}
