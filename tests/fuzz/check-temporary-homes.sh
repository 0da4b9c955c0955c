#!/bin/sh
# Runs the state fuzzer (first argument) in a private temporary folder and
# checks what its runs leave there: a run that ends removes its own home
# folder; a run that is killed leaves it until the next start, which removes
# it once its lock is free; a folder whose process still runs, or one without
# an owner file changed within the hour, stays. Seeds: second argument; work
# folder: third.
set -u
fuzzer="$1"
seeds="$2"
work="$3"

rm -rf "$work"
mkdir -p "$work/tmp" "$work/corpus"
TMPDIR="$work/tmp"
export TMPDIR
failed=0

fail() {
    echo "FAILED: $*"
    ls -la "$TMPDIR"
    failed=1
}

homes() {
    find "$TMPDIR" -mindepth 1 -maxdepth 1 -name 'kalvora-fuzz-??????' | sort
}

# Runs only the seeds, which pass: a crash here would leave a folder for a
# reason of its own.
run_briefly() {
    "$fuzzer" -runs=0 "$work/corpus" "$seeds" >"$work/$1.log" 2>&1 || fail "the run $1 did not end cleanly (see $work/$1.log)"
}

# What earlier runs left: a crashed run's folder (owner file, lock free), an
# older harness's folder of two hours ago, and one of a few minutes ago.
mkdir "$TMPDIR/kalvora-fuzz-crashed" && : >"$TMPDIR/kalvora-fuzz-crashed/.owner"
mkdir "$TMPDIR/kalvora-fuzz-old" && touch -d '2 hours ago' "$TMPDIR/kalvora-fuzz-old"
mkdir "$TMPDIR/kalvora-fuzz-recently"

# A long run, killed below once a short run has started beside it. Its inputs
# are held to 4 bytes so that it finds nothing that would end it early.
"$fuzzer" -runs=1000000000 -seed=2 -max_len=4 "$work/corpus" "$seeds" >"$work/long.log" 2>&1 &
long=$!
tries=0
while [ -z "$(homes)" ] || [ ! -e "$(homes | head -n 1)/.owner" ]; do
    tries=$((tries + 1))
    if [ $tries -gt 600 ]; then
        fail "the long run made no home folder in 60 s"
        break
    fi
    sleep 0.1
done
longHome="$(homes | head -n 1)"

run_briefly beside-long
[ -d "$longHome" ] || fail "a running process's folder was removed"
[ -e "$TMPDIR/kalvora-fuzz-crashed" ] && fail "a crashed run's folder was kept"
[ -e "$TMPDIR/kalvora-fuzz-old" ] && fail "an ownerless folder of two hours ago was kept"
[ -d "$TMPDIR/kalvora-fuzz-recently" ] || fail "an ownerless folder of a few minutes ago was removed"
[ "$(homes)" = "$longHome" ] || fail "the short run left its folder"

kill -9 "$long"
wait "$long" 2>/dev/null
[ -d "$longHome" ] || fail "the killed run's folder vanished by itself (the check would prove nothing)"

run_briefly after-kill
[ -z "$(homes)" ] || fail "the killed run's folder was kept"
[ -d "$TMPDIR/kalvora-fuzz-recently" ] || fail "an ownerless folder of a few minutes ago was removed"

[ $failed -eq 0 ] && echo "No temporary home folder left behind."
exit $failed
