#!/usr/bin/env bash
# Installs the Debian 12 packages Miravel needs to build and test, and only
# those that are missing. Sourced by the other scripts.
set -euo pipefail

MIRAVEL_PAQUETS=(
    g++ cmake ninja-build pkg-config
    juce-modules-source juce-tools
    libflac-dev libvorbis-dev libogg-dev
    libgtest-dev libbenchmark-dev
    xvfb xauth
    libx11-dev
    # The editor's tips test moves the pointer as a hand does (XTest).
    libxtst-dev
    # The editor's typeface: the framework's default sans-serif resolves to DejaVu Sans here.
    fonts-dejavu-core
)

# The fuzz targets (scripts/fuzz.sh): clang with libFuzzer and the sanitizers.
MIRAVEL_PAQUETS_FUZZ=(
    clang-14 libclang-rt-14-dev
)

# The Windows build (scripts/windows.sh): MinGW-w64, the tools to build the image
# libraries from Debian's sources, GoogleTest's sources, and Wine with a virtual
# display, which run the preset writer during the build and the tests.
MIRAVEL_PAQUETS_WINDOWS=(
    cmake ninja-build juce-modules-source juce-tools
    g++-mingw-w64-x86-64-posix libz-mingw-w64-dev
    dpkg-dev googletest
    wine wine64 xvfb xauth fonts-dejavu-core sox
)

# The ThreadSanitizer build (scripts/tsan.sh): gcc's runtime (g++ brings it already).
MIRAVEL_PAQUETS_TSAN=(
    libtsan2
)

# Installs the packages named in the arguments, by default the build's.
installer_dependances() {
    local manquants=()
    local p
    local paquets=("$@")
    if [ ${#paquets[@]} -eq 0 ]; then
        paquets=("${MIRAVEL_PAQUETS[@]}")
    fi
    for p in "${paquets[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
            manquants+=("$p")
        fi
    done

    if [ ${#manquants[@]} -eq 0 ]; then
        return 0
    fi

    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        sudo="sudo"
    fi

    echo "Installing: ${manquants[*]}"
    $sudo apt-get update
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${manquants[@]}"
}

# Configures the one build folder shared by the plug-in, the tools and the tests.
configurer() {
    local racine="$1"
    cmake -S "$racine" -B "$racine/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
}
