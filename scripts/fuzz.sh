#!/bin/sh
# Builds the libFuzzer targets with clang and runs each for a bounded time.
# Exits non-zero when a target finds a crash, a leak or a sanitizer report.
#   FUZZ_SECONDS   seconds per target (default 30)
#   FUZZ_BUILD_DIR build directory (default build/fuzz)
#   FUZZ_JOBS      parallel build jobs (default 2)
set -eu
cd "$(dirname "$0")/.."
seconds="${FUZZ_SECONDS:-30}"
build="${FUZZ_BUILD_DIR:-build/fuzz}"
jobs="${FUZZ_JOBS:-2}"

CC=clang CXX=clang++ cmake -S . -B "$build" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DJOVIRA_BUILD_FUZZ=ON -DJOVIRA_BUILD_TESTS=OFF -DJOVIRA_BUILD_EXAMPLES=OFF \
    -DCMAKE_C_FLAGS='-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined' \
    -DCMAKE_CXX_FLAGS='-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined' \
    -DCMAKE_SHARED_LINKER_FLAGS='-fsanitize=address,undefined' >/dev/null
cmake --build "$build" -j"$jobs"

status=0
found=0
for target in "$build"/fuzz/fuzz_*; do
    [ -x "$target" ] || continue
    found=1
    name=$(basename "$target")
    corpus=$(mktemp -d)
    artifacts="$build/fuzz/artifacts/$name/"
    mkdir -p "$artifacts"
    echo "== $name for ${seconds}s"
    # Seed files of a target, when it has some, start its corpus.
    seeds="fuzz/seeds/$name"
    [ -d "$seeds" ] && cp "$seeds"/* "$corpus"/ 2>/dev/null || true
    if ! "$target" -seed=1 -max_total_time="$seconds" -artifact_prefix="$artifacts" -print_final_stats=1 "$corpus"; then
        echo "!! $name failed; reproducers in $artifacts" >&2
        status=1
    fi
    rm -rf "$corpus"
done
if [ "$found" = 0 ]; then
    echo "no fuzz targets were built" >&2
    exit 1
fi
exit "$status"
