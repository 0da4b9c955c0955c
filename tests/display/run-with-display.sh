#!/bin/sh
# Runs a command inside a virtual X server of its own (Debian's Xvfb) with a
# window manager (openbox), so that tests can open real windows, menus and
# message boxes. Usage: run-with-display.sh command [arguments...]
#
# Display numbers start at 100 + (process ID mod 400) and go up until Xvfb gets
# one (its lock file makes the choice safe when several run side by side).
# Display :0 is never used: JUCE falls back to it when DISPLAY is unset, so a
# server there would capture the headless tests.
#
# The screen holds the largest editor (1920 x 1280) with the window manager's
# frame around it and room for the offset it is opened at.
set -eu

# The software OpenGL driver's shader cache writes to disk on a queue that adds
# writer threads while it is busy, on a loaded machine long after a context has
# gone; the window tests count the threads a context leaves behind, and a
# program under test gains nothing from a cache that starts empty every run.
export MESA_SHADER_CACHE_DISABLE=true

work=$(mktemp -d)
xvfb_pid=""
wm_pid=""

cleanup() {
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    [ -n "$wm_pid" ] && wait "$wm_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && wait "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

# Starts Xvfb on one display number; succeeds once the server is ready.
start_xvfb() {
    : >"$work/display"
    Xvfb ":$1" -displayfd 3 -screen 0 2560x1600x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
    xvfb_pid=$!
    tries=0
    until [ -s "$work/display" ]; do
        if ! kill -0 "$xvfb_pid" 2>/dev/null || [ "$tries" -gt 1000 ]; then
            kill "$xvfb_pid" 2>/dev/null || true
            wait "$xvfb_pid" 2>/dev/null || true
            xvfb_pid=""
            return 1
        fi
        tries=$((tries + 1))
        sleep 0.01
    done
}

# Starts openbox on the display; succeeds once it manages the root window.
start_wm() {
    openbox >"$work/openbox.log" 2>&1 &
    wm_pid=$!
    tries=0
    until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
        tries=$((tries + 1))
        if ! kill -0 "$wm_pid" 2>/dev/null || [ "$tries" -gt 1000 ]; then
            kill "$wm_pid" 2>/dev/null || true
            wait "$wm_pid" 2>/dev/null || true
            wm_pid=""
            return 1
        fi
        sleep 0.01
    done
}

# A server that another one crowds out right after it reported ready leaves
# the window manager without a display: start over on the next number then.
number=$((100 + $$ % 400))
attempts=0
until start_xvfb "$number" && DISPLAY=":$number" && export DISPLAY && start_wm; do
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
        xvfb_pid=""
    fi
    attempts=$((attempts + 1))
    if [ "$attempts" -ge 50 ]; then
        echo "run-with-display: no virtual display with a window manager could be started" >&2
        cat "$work/xvfb.log" "$work/openbox.log" >&2 2>/dev/null || true
        exit 1
    fi
    number=$((number + 1))
done

status=0
"$@" || status=$?
exit "$status"
