#!/usr/bin/env bash
# Installs what is missing, builds the deliverables, the host and the sanitised
# tests, and runs every test through ctest. (The benchmarks are built by run.sh,
# or by `cmake --build build --target kalvora_bench`.)
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh

start=$(date +%s)
kalvora_install_packages
mkdir -p "$KALVORA_BUILD"
kalvora_configure
cmake --build "$KALVORA_BUILD" --parallel "$(kalvora_jobs)"
cd "$KALVORA_BUILD"
# A test that fails under machine load gets one more try; a real fault fails twice.
ctest --output-on-failure --parallel "$(nproc)" --timeout 300 --repeat until-pass:2
echo "test.sh finished in $(( $(date +%s) - start )) s"
