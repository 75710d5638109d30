# Helpers to run the desktop program on a private X server, with or without
# a window manager, and drive it from the keyboard, the Open dialog included.
# Source this file; it needs Xvfb, xdotool, ImageMagick and openbox.

session_dir=$(mktemp -d)
xvfb_pid=
openbox_pid=
kelpor_pid=

# Keeps the script's own exit status: the programs it ends die by a signal.
end_session() {
    local status=$?
    [ -n "$kelpor_pid" ] && kill "$kelpor_pid" 2>/dev/null && wait "$kelpor_pid" 2>/dev/null || true
    [ -n "$openbox_pid" ] && kill "$openbox_pid" 2>/dev/null && wait "$openbox_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null || true
    rm -rf "$session_dir"
    exit "$status"
}
trap end_session EXIT

# Starts Xvfb on the first free display from $XVFB_FIRST_DISPLAY (57) on, so
# as to keep clear of the displays people use, and exports DISPLAY. A display
# taken meanwhile by another session makes that server exit: try the next.
start_xvfb() {
    local first=${XVFB_FIRST_DISPLAY:-57} number
    for number in $(seq "$first" $((first + 40))); do
        [ -e "/tmp/.X$number-lock" ] && continue
        : >"$session_dir/display"
        Xvfb ":$number" -displayfd 3 -screen 0 800x600x24 -nolisten tcp \
            3>"$session_dir/display" 2>"$session_dir/xvfb.log" &
        xvfb_pid=$!
        for _ in $(seq 100); do
            [ -s "$session_dir/display" ] && break
            kill -0 "$xvfb_pid" 2>/dev/null || break
            sleep 0.1
        done
        if [ -s "$session_dir/display" ]; then
            export DISPLAY=":$(head -n1 "$session_dir/display")"
            return 0
        fi
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
        xvfb_pid=
    done
    echo "Xvfb did not start" >&2
    cat "$session_dir/xvfb.log" >&2
    return 1
}

# Starts openbox on DISPLAY and waits until it manages windows: it runs its
# startup command only then.
start_openbox() {
    openbox --sm-disable --startup "touch $session_dir/openbox-ready" >"$session_dir/openbox.log" 2>&1 &
    openbox_pid=$!
    for _ in $(seq 100); do
        [ -e "$session_dir/openbox-ready" ] && return 0
        sleep 0.1
    done
    echo "openbox did not start" >&2
    cat "$session_dir/openbox.log" >&2
    return 1
}

# start_kelpor BINARY [ARGUMENT...]
start_kelpor() {
    "$@" >"$session_dir/kelpor.log" 2>&1 &
    kelpor_pid=$!
}

# Ends the program start_kelpor started.
stop_kelpor() {
    [ -n "$kelpor_pid" ] && kill "$kelpor_pid" 2>/dev/null && wait "$kelpor_pid" 2>/dev/null
    kelpor_pid=
}

# poll WHAT COMMAND...: prints the first line COMMAND prints, trying for ten
# seconds; says that WHAT did not appear otherwise.
poll() {
    local what=$1 found
    shift
    for _ in $(seq 100); do
        found=$("$@" 2>/dev/null | head -n1)
        [ -n "$found" ] && { echo "$found"; return 0; }
        sleep 0.1
    done
    echo "no $what appeared" >&2
    return 1
}

# wait_window TITLE: prints the id of the visible window with exactly that title.
wait_window() {
    poll "window \"$1\"" xdotool search --onlyvisible --name "^$1\$"
}

# keys WINDOW KEY...: focuses the window and types the keys one by one.
keys() {
    local window=$1
    shift
    xdotool windowfocus --sync "$window"
    for key in "$@"; do
        xdotool key "$key"
        sleep 0.3
    done
}

# open_file GRAPH_FILE: File > Open, the path typed into the dialog.
open_file() {
    local main dialog
    main=$(wait_window Kelpor) || return 1
    keys "$main" alt+f o
    dialog=$(wait_dialog "$main") || return 1
    xdotool windowfocus --sync "$dialog"
    xdotool type --delay 20 "$1"
    xdotool key Return
    wait_dialog_closed "$main"
}

# wait_dialog_closed MAIN: waits until the main window is the only one shown.
wait_dialog_closed() {
    for _ in $(seq 100); do
        [ -z "$(other_windows "$1")" ] && return 0
        sleep 0.1
    done
    echo "the dialog did not close" >&2
    return 1
}

# wait_dialog MAIN: prints the id of a visible window of the program other
# than the main window.
wait_dialog() {
    poll dialog other_windows "$1"
}

other_windows() {
    xdotool search --onlyvisible --pid "$kelpor_pid" --name . | grep -vx "$1"
}

# show_view: Show > Graph in the main window; prints the view's id.
show_view() {
    local main view
    main=$(wait_window Kelpor) || return 1
    # A busy machine may drop keys sent while focus returns from the dialog:
    # ask again until the view is there.
    for _ in 1 2 3; do
        keys "$main" alt+s g
        for _ in $(seq 30); do
            view=$(xdotool search --onlyvisible --name "^Graph\$" 2>/dev/null | head -n1)
            [ -n "$view" ] && break 2
            sleep 0.1
        done
        keys "$main" Escape
    done
    [ -n "$view" ] || { echo "no window \"Graph\" appeared" >&2; return 1; }
    echo "$view"
}

# open_show_match GRAPH_FILE: File > Open, Show > Graph, Run > Matching;
# prints the view's id.
open_show_match() {
    local view
    open_file "$1" || return 1
    view=$(show_view) || return 1
    # "Run" has no keyboard letter: reach it from "&Action" with the arrow key.
    keys "$view" alt+a Right m
    echo "$view"
}

# shows_color WINDOW HEX: whether the window holds a pixel of that colour now.
shows_color() {
    import -window "$1" "$session_dir/shot.png" 2>/dev/null || return 1
    convert "$session_dir/shot.png" -format %c histogram:info:- | grep -qi "#$2"
}

# wait_color WINDOW HEX SECONDS
wait_color() {
    for _ in $(seq $(($3 * 5))); do
        shows_color "$1" "$2" && return 0
        sleep 0.2
    done
    return 1
}
