#!/usr/bin/env bash
# Installs what is missing, builds the library with the release preset and
# runs the example host program.
set -euo pipefail
cd "$(dirname "$0")/.."
need=()
for p in build-essential cmake libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev pkg-config; do
  dpkg -s "$p" >/dev/null 2>&1 || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq && apt-get install -y -qq "${need[@]}" >/dev/null
fi
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target jovira_example
./build/release/jovira_example
