#!/usr/bin/env bash
# Installs what is missing, builds with the sanitizer preset and runs every
# test; then builds the threaded tests under ThreadSanitizer and runs them.
# JOVIRA_JOBS sets how many compilers, tests and fuzz targets run at once
# (default: every core), for a machine shared with others.
set -euo pipefail
cd "$(dirname "$0")/.."
need=()
for p in build-essential cmake libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev pkg-config clang libclang-rt-dev libboost-math-dev libssl-dev; do
  dpkg -s "$p" >/dev/null 2>&1 || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq && apt-get install -y -qq "${need[@]}" >/dev/null
fi
jobs="${JOVIRA_JOBS:-$(nproc)}"
case "$jobs" in ''|*[!0-9]*|0) echo "JOVIRA_JOBS must be a positive integer" >&2; exit 2 ;; esac
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j "$jobs"
ctest --preset sanitize -j "$jobs"
cmake --preset tsan >/dev/null
# The threaded tests exist once some test file ends in _threads.cpp.
targets=$(cmake --build --preset tsan --target help)
if grep -qw jovira_thread_tests <<<"$targets"; then
  cmake --build --preset tsan -j "$jobs" --target jovira_thread_tests
  ctest --preset tsan -j "$jobs"
else
  echo "No threaded tests yet: ThreadSanitizer step skipped."
fi
# Bounded fuzzing of every fuzz target (libFuzzer under clang,
# AddressSanitizer and UndefinedBehaviorSanitizer), the targets in parallel
# over the cores: about seven minutes of runs in all, however many cores
# there are, each target's share growing with them (FUZZ_SECONDS, when set,
# fixes the share instead).
FUZZ_WALL_SECONDS="${FUZZ_WALL_SECONDS:-420}" FUZZ_JOBS="${FUZZ_JOBS:-$jobs}" JOVIRA_JOBS="$jobs" ./scripts/fuzz.sh
