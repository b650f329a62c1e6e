#!/bin/sh
# Builds the libFuzzer targets with clang and runs them in parallel, each for
# a bounded time, then prints each target's run time and executions.
# Exits non-zero when a target finds a crash, a leak, a sanitizer report or
# a hang; its reproducer stays in the artifacts directory.
#   FUZZ_SECONDS       seconds per target; when unset, computed from
#                      FUZZ_WALL_SECONDS, the number of targets and FUZZ_JOBS
#   FUZZ_WALL_SECONDS  wall-time budget of the runs (default 420), used only
#                      when FUZZ_SECONDS is unset
#   FUZZ_JOBS          targets run at the same time (default: JOVIRA_JOBS)
#   JOVIRA_JOBS        compilers run at once, and the default of FUZZ_JOBS
#                      (default: the cores)
#   FUZZ_TARGETS       names of the targets to run, in this order (default:
#                      every target built)
#   FUZZ_BUILD_DIR     build directory (default build/fuzz)
#   FUZZ_NO_BUILD      when set, the targets already built are run as they are
set -eu
cd "$(dirname "$0")/.."
build="${FUZZ_BUILD_DIR:-build/fuzz}"
cores="${JOVIRA_JOBS:-$(nproc 2>/dev/null || echo 2)}"
case "$cores" in ''|*[!0-9]*|0) echo "JOVIRA_JOBS must be a positive integer" >&2; exit 2 ;; esac
jobs="${FUZZ_JOBS:-$cores}"
case "$jobs" in ''|*[!0-9]*|0) echo "FUZZ_JOBS must be a positive integer" >&2; exit 2 ;; esac

if [ -z "${FUZZ_NO_BUILD:-}" ]; then
    CC=clang CXX=clang++ cmake -S . -B "$build" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DJOVIRA_BUILD_FUZZ=ON -DJOVIRA_BUILD_TESTS=OFF -DJOVIRA_BUILD_EXAMPLES=OFF \
        -DCMAKE_C_FLAGS='-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined' \
        -DCMAKE_CXX_FLAGS='-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined' \
        -DCMAKE_SHARED_LINKER_FLAGS='-fsanitize=address,undefined' >/dev/null
    cmake --build "$build" -j"$cores"
fi

# The targets in the order given, else every target built.
if [ -n "${FUZZ_TARGETS:-}" ]; then
    names="$FUZZ_TARGETS"
else
    names=$(cd "$build/fuzz" && ls -d fuzz_* 2>/dev/null || true)
fi
targets=""
count=0
for name in $names; do
    target="$build/fuzz/$name"
    if ! { [ -f "$target" ] && [ -x "$target" ]; }; then
        [ -z "${FUZZ_TARGETS:-}" ] || { echo "no fuzz target $name in $build/fuzz" >&2; exit 2; }
        continue
    fi
    targets="$targets $name"
    count=$((count + 1))
done
if [ "$count" = 0 ]; then
    echo "no fuzz targets were built" >&2
    exit 1
fi

# The targets run in waves of `jobs`; the budget is shared among the waves.
if [ -n "${FUZZ_SECONDS:-}" ]; then
    seconds="$FUZZ_SECONDS"
else
    wall="${FUZZ_WALL_SECONDS:-420}"
    waves=$(( (count + jobs - 1) / jobs ))
    seconds=$(( wall / waves ))
    [ "$seconds" -ge 10 ] || seconds=10
fi
case "$seconds" in ''|*[!0-9]*|0) echo "FUZZ_SECONDS must be a positive integer" >&2; exit 2 ;; esac
# A target that outlives its time by this much is hung (an input that never
# ends, or a stuck exit) and is stopped; one input that runs longer than
# `slow` seconds is a finding of its own.
grace=$(( 60 + seconds / 4 ))
slow=60

out="$build/fuzz/run"
rm -rf "$out"
mkdir -p "$out"
echo "== $count targets, $seconds s each, $jobs at a time"

# One target, run by a worker: its log in $out/<name>.log and its result line
# "<result> <seconds> <executions>" in $out/<name>.result.
export build seconds grace slow out
worker='
name="$1"
corpus=$(mktemp -d)
artifacts="$build/fuzz/artifacts/$name/"
mkdir -p "$artifacts"
seeds="fuzz/seeds/$name"
if [ -d "$seeds" ]; then cp "$seeds"/* "$corpus"/ 2>/dev/null || true; fi
log="$out/$name.log"
dict=""
if [ -f "fuzz/dicts/$name.dict" ]; then dict="-dict=fuzz/dicts/$name.dict"; fi
began=$(date +%s)
status=0
timeout -k 10 $((seconds + grace)) "$build/fuzz/$name" -seed=1 -max_total_time="$seconds" $dict \
    -timeout="$slow" -artifact_prefix="$artifacts" -print_final_stats=1 "$corpus" >"$log" 2>&1 || status=$?
ended=$(date +%s)
execs=$(sed -n "s/^stat::number_of_executed_units: *//p" "$log" | tail -n 1)
case "$status" in
    0) result=ok ;;
    124|137) result=hung ;;
    *) result=failed ;;
esac
echo "$result $((ended - began)) ${execs:-?}" >"$out/$name.result"
echo "-- $name: $result after $((ended - began)) s"
rm -rf "$corpus"
'
printf '%s\n' $targets | xargs -P "$jobs" -I{} sh -c "$worker" sh {} || true

status=0
printf '\n%-22s %8s %14s  %s\n' target seconds executions result
for name in $targets; do
    if [ -f "$out/$name.result" ]; then
        read -r result secs execs <"$out/$name.result"
    else
        result=missing secs=? execs=?
    fi
    printf '%-22s %8s %14s  %s\n' "$name" "$secs" "$execs" "$result"
    if [ "$result" != ok ]; then
        status=1
    fi
done
for name in $targets; do
    result=missing
    [ -f "$out/$name.result" ] && read -r result secs execs <"$out/$name.result"
    [ "$result" = ok ] && continue
    echo >&2
    echo "!! $name $result; reproducers in $build/fuzz/artifacts/$name/, log in $out/$name.log" >&2
    grep -E 'ERROR:|SUMMARY:|Test unit written|^==[0-9]+==' "$out/$name.log" 2>/dev/null | head -n 12 >&2 || true
    # The end of the log holds what the target printed last and, for a
    # small input, the input itself: shown so that a finding of a run on
    # another machine can be reproduced from this output alone.
    echo "-- last lines of $out/$name.log:" >&2
    tail -n 40 "$out/$name.log" 2>/dev/null | cut -c1-600 >&2 || true
    # A reproducer of up to 4 KiB, as base64 (`base64 -d` gives it back).
    for unit in "$build/fuzz/artifacts/$name"/*; do
        [ -f "$unit" ] || continue
        [ "$(wc -c <"$unit")" -le 4096 ] || continue
        echo "-- $(basename "$unit"), base64:" >&2
        base64 -w 0 "$unit" >&2 || true
        echo >&2
    done
done
exit "$status"
