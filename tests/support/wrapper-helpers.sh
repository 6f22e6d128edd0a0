# Shell functions shared by the test wrappers of this folder (with-buses,
# with-nm-double, with-real-nm, with-desktop-session, run-from-temp-copy).
# Sourced, not run.

# end_processes PID...: ends the processes, the last one given first (a
# command before the peers it talks to): TERM to each, then up to 5 s for each
# to go before it is killed. Every one is waited for, so none is left behind
# and no clean-up hangs on a process that ignores TERM.
end_processes() {
    local pids=("$@") pid i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill -TERM "${pids[i]}" 2>/dev/null
    done
    for pid in "${pids[@]}"; do
        for _ in $(seq 50); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
}

# end_command PID: ends a wrapped command (TERM) and waits for it as long as
# it takes: the command may itself be a wrapper that is still ending its own
# processes (bounded by end_processes), which a KILL would leave behind.
end_command() {
    [ -n "$1" ] || return 0
    kill -TERM "$1" 2>/dev/null
    wait "$1" 2>/dev/null
}

# run_command COMMAND [ARGS...]: runs the wrapped command and returns its
# status. It runs in the background with its pid in $child, so that a signal
# to the wrapper is acted on at once and the clean-up can end the command
# (end_command "$child"); $child is empty again once it has ended.
run_command() {
    "$@" &
    child=$!
    wait "$child"
    local status=$?
    child=
    return $status
}

# wait_for TRIES COMMAND [ARGS...]: runs the command every 0.1 s until it
# succeeds (status 0) or has been tried TRIES times (status 1).
wait_for() {
    local tries=$1; shift
    for _ in $(seq "$tries"); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    return 1
}

# bus_name_owned system|session NAME: whether NAME has an owner on that bus.
bus_name_owned() {
    dbus-send "--$1" --print-reply --reply-timeout=2000 --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.NameHasOwner "string:$2" 2>/dev/null | grep -q 'boolean true'
}
