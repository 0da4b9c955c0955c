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
# Every test runs once: one that fails, under load or not, is a fault to find.
ctest --output-on-failure --parallel "$(nproc)" --timeout 300
echo "test.sh finished in $(( $(date +%s) - start )) s"
