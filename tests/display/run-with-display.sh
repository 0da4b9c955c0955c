#!/bin/sh
# Runs a command inside a virtual X server of its own (Debian's Xvfb) with a
# window manager (openbox), so that tests can open real windows, menus and
# message boxes. Xvfb picks a free display itself (-displayfd), so any number of
# these can run side by side. Usage: run-with-display.sh command [arguments...]
set -eu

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

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!

tries=0
until [ -s "$work/display" ]; do
    tries=$((tries + 1))
    if [ "$tries" -gt 500 ] || ! kill -0 "$xvfb_pid" 2>/dev/null; then
        echo "run-with-display: Xvfb did not start" >&2
        cat "$work/xvfb.log" >&2
        exit 1
    fi
    sleep 0.01
done

DISPLAY=":$(head -n 1 "$work/display")"
export DISPLAY

openbox >"$work/openbox.log" 2>&1 &
wm_pid=$!

tries=0
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
    tries=$((tries + 1))
    if [ "$tries" -gt 500 ]; then
        echo "run-with-display: the window manager did not start" >&2
        cat "$work/openbox.log" >&2
        exit 1
    fi
    sleep 0.01
done

status=0
"$@" || status=$?
exit "$status"
