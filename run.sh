#!/usr/bin/env bash
# Installs what is missing, builds the deliverables, the host and the
# benchmarks, renders a generated drum loop through the built VST3 and takes a
# picture of its window on a virtual display.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh

kalvora_install_packages
mkdir -p "$KALVORA_BUILD"
kalvora_configure
cmake --build "$KALVORA_BUILD" --parallel "$(kalvora_jobs)" --target Kalvora_All kalvora_host kalvora_bench

artefacts="$KALVORA_BUILD/Kalvora_artefacts/Release"
rendered="$KALVORA_BUILD/kalvora-drums.wav"
"$KALVORA_BUILD/kalvora_host" --plugin "$artefacts/VST3/Kalvora.vst3" --signal drums --seconds 4 \
    --rate 48000 --block 512 --bpm 120 --output "$rendered"

screenshot="$KALVORA_BUILD/kalvora-editor.png"
tests/display/run-with-display.sh "$KALVORA_BUILD/kalvora_host" --plugin "$artefacts/VST3/Kalvora.vst3" \
    --load-state docs/kalvora-window.state --signal drums --seconds 1 --screenshot "$screenshot" --editor-width 960

echo
echo "VST3 plug-in:  $artefacts/VST3/Kalvora.vst3"
echo "VST2 plug-in:  $artefacts/VST/Kalvora.so"
echo "Host tool:     $KALVORA_BUILD/kalvora_host"
echo "Benchmarks:    $KALVORA_BUILD/bench/kalvora_bench"
echo "Rendered WAV:  $rendered"
echo "Screenshot:    $screenshot"
