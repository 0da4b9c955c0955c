#!/bin/sh
# Runs a sanitised test program once and keeps what explains a crash:
#   - AddressSanitizer and UBSan write their reports to files under the given
#     folder (<folder>/<name>.<process ID>) instead of stderr, where they stay
#     after the run, and a program that fails gets them printed whole at the END
#     of its output, where ctest keeps them (CTestCustom.cmake raises its limit);
#   - ASan and UBSan abort, so that a core is written where the machine allows
#     it (ulimit -c; the kernel's core_pattern decides where); the script says
#     where it went and, with gdb, prints from it the registers where a signal
#     struck and every thread's stack.
# Nothing is retried: the program runs exactly once and its exit status is
# returned as it is.
#
# Usage: run-keeping-reports.sh <report folder> <command> [arguments...]
# The reports are named after the test program, the gtest shard
# (GTEST_SHARD_INDEX) and the --gtest_filter argument, so runs side by side
# keep theirs apart.
set -u

if [ $# -lt 2 ]; then
    echo "usage: $0 <report folder> <command> [arguments...]" >&2
    exit 2
fi

reports=$1
shift

program=""
filter=""
for argument in "$@"; do
    case "$argument" in
        --gtest_filter=*) filter=${argument#--gtest_filter=} ;;
        *.sh) ;;
        *) if [ -z "$program" ] && [ -f "$argument" ] && [ -x "$argument" ]; then program=$argument; fi ;;
    esac
done
[ -n "$program" ] || program=$1
name=$(basename "$program")
[ -z "${GTEST_SHARD_INDEX:-}" ] || name="$name.shard$GTEST_SHARD_INDEX"
[ -z "$filter" ] || name="$name.$(printf '%s' "$filter" | tr -c 'A-Za-z0-9_.-' '_')"

mkdir -p "$reports"
report="$reports/$name"
# Reports and a core of an earlier run of the same program and shard would be
# mistaken for this run's (and a core takes gigabytes).
rm -f "$report".[0-9]* "core.$name"

# Cores where the machine allows them; a refusal is no reason not to run.
ulimit -c unlimited 2>/dev/null || true

# dump_registers is honoured on macOS only by GCC 12's runtime; kept for
# runtimes that print them elsewhere.
# The options given here come after the ones built into the programs
# (TestMain.cpp) and after any the caller set, so they win.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}abort_on_error=1:disable_coredump=0:dump_registers=1:log_path=$report"
# In a program that also has ASan, GCC's UBSan runtime writes its reports to
# stderr whatever log_path says (they are in the output above the summary);
# it aborts too, so a core is kept.
UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}print_stacktrace=1:abort_on_error=1:disable_coredump=0:log_path=$report"
export ASAN_OPTIONS UBSAN_OPTIONS

# GCC 12's ASan prints the registers of a fault on macOS only (dump_registers),
# so they are read back from the core when gdb is at hand: for each thread its
# stack, and for the thread a signal struck (ASan's handler aborts on that
# thread's stack) the registers of the frame it interrupted.
print_from_core() {
    command -v gdb > /dev/null 2>&1 || { echo "(gdb not found: no registers or stacks read from the core)"; return; }
    echo "==== from the core $1: registers where the signal struck, stacks of all threads ===="
    gdb -batch -nx -q "$program" "$1" \
        -ex "set pagination off" \
        -ex "python
import gdb
for thread in gdb.selected_inferior().threads():
    thread.switch()
    frame = gdb.newest_frame()
    while frame is not None and frame.type() != gdb.SIGTRAMP_FRAME:
        frame = frame.older()
    if frame is not None and frame.older() is not None:
        frame.older().select()
        print('Thread %d (%s): registers of the frame the signal interrupted' % (thread.num, thread.name))
        gdb.execute('frame')
        gdb.execute('info registers')
" \
        -ex "thread apply all bt 40" 2>&1
    echo "==== end of what the core shows ===="
}

started=$(mktemp)
"$@"
status=$?

if [ "$status" -ne 0 ]; then
    found=""
    for file in "$report".[0-9]*; do
        [ -f "$file" ] || continue
        # ctest never cuts an output that holds this word.
        [ -n "$found" ] || echo "CTEST_FULL_OUTPUT"
        found=yes
        echo ""
        echo "==== sanitizer report $file (whole) ===="
        cat "$file"
        echo "==== end of $file ===="
    done
    [ -n "$found" ] || echo "(no sanitizer report under $report.*; UBSan's go to the output above)"

    if [ "$status" -gt 128 ]; then
        echo "The program ended by signal $((status - 128)) (exit status $status)."
        pattern=$(cat /proc/sys/kernel/core_pattern 2>/dev/null || echo "?")
        echo "Core files: core limit $(ulimit -c), kernel core_pattern: $pattern"
        case "$pattern" in
            "|"*) echo "The kernel hands cores to that program (for systemd-coredump: coredumpctl list)." ;;
            /*) echo "Look for the core under $(dirname "$pattern")." ;;
            *) echo "Cores go to the program's working folder, $(pwd)." ;;
        esac
        # A plain "core" is renamed after this run, so that a crash of another
        # program beside it cannot overwrite it.
        if [ -f core ] && [ core -nt "$started" ]; then
            mv -f core "core.$name" && echo "The core was renamed core.$name."
        fi
        cores=$(find . -maxdepth 1 -name 'core*' -type f -newer "$started" 2>/dev/null)
        if [ -n "$cores" ]; then
            echo "Core file(s) left by this run:"
            for core in $cores; do echo "  $(pwd)/${core#./}"; done
            [ ! -f "core.$name" ] || print_from_core "$(pwd)/core.$name"
        else
            echo "No core file from this run in $(pwd)."
        fi
    fi
fi

rm -f "$started"
exit "$status"
