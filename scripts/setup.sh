#!/usr/bin/env bash
# Shared set-up of run.sh and test.sh: installs the Debian packages that are
# missing (as root) and configures the build folder. Safe to run again.
set -euo pipefail

KALVORA_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
KALVORA_BUILD="${KALVORA_BUILD:-$KALVORA_ROOT/build}"

KALVORA_PACKAGES=(
    build-essential cmake pkg-config ccache
    ninja-build
    juce-modules-source librubberband-dev fst-dev
    libasound2-dev libcurl4-gnutls-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxcomposite-dev libxcursor-dev libxext-dev libxinerama-dev libxrandr-dev libxrender-dev
    libgl1-mesa-dev libgl1-mesa-dri
    libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev zlib1g-dev
    libgtest-dev libgmock-dev libbenchmark-dev libfftw3-dev libzita-convolver-dev libsndfile1-dev
    clang libclang-rt-14-dev libclang-rt-22-dev
    fonts-font-awesome
    xvfb openbox x11-utils
    gdb
    fonts-league-spartan fonts-lato fonts-open-sans
)

kalvora_install_packages() {
    local missing=()
    for package in "${KALVORA_PACKAGES[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$package")
        fi
    done

    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        local sudo=""
        [ "$(id -u)" -eq 0 ] || sudo="sudo"
        $sudo apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
}

kalvora_configure() {
    # Ninja starts a target's compiles while the libraries it links are still
    # being built, where make finishes each target first and leaves cores idle.
    # A folder configured before keeps the generator it has, and a -G given by
    # the caller wins.
    local generator=()
    if [ ! -f "$KALVORA_BUILD/CMakeCache.txt" ] && [[ " $* " != *" -G"* ]] && command -v ninja > /dev/null; then
        generator=(-G Ninja)
    fi
    cmake -S "$KALVORA_ROOT" -B "$KALVORA_BUILD" -DCMAKE_BUILD_TYPE=Release "${generator[@]}" "$@" \
        > "$KALVORA_BUILD.configure.log" 2>&1 \
        || { cat "$KALVORA_BUILD.configure.log"; return 1; }
}

kalvora_jobs() {
    # Each compiler process of JUCE's modules peaks near 1.3 GB.
    local cores memory_jobs
    cores=$(nproc)
    memory_jobs=$(( $(awk '/MemAvailable/ { print int($2 / 1400000) }' /proc/meminfo) ))
    [ "$memory_jobs" -ge 1 ] || memory_jobs=1
    echo $(( cores < memory_jobs ? cores : memory_jobs ))
}
