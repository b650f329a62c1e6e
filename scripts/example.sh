#!/usr/bin/env bash
# Installs what is missing, builds the library with the release preset and
# runs the two example host programs.  JOVIRA_JOBS sets how many compilers
# run at once (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
need=()
for p in build-essential cmake libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev pkg-config libssl-dev; do
  dpkg -s "$p" >/dev/null 2>&1 || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq && apt-get install -y -qq "${need[@]}" >/dev/null
fi
jobs="${JOVIRA_JOBS:-$(nproc)}"
case "$jobs" in ''|*[!0-9]*|0) echo "JOVIRA_JOBS must be a positive integer" >&2; exit 2 ;; esac
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs" --target jovira_example jovira_example_decision
./build/release/jovira_example
echo
./build/release/jovira_example_decision examples/umbrella.dne
