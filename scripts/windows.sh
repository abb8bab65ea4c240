#!/usr/bin/env bash
# The Windows VST3 (x86-64), cross-built on Debian 12 with MinGW-w64 from the
# same sources and CMake project as the Linux build, in build-windows/.
#   bash scripts/windows.sh          # build-windows/Miravel.vst3 and its presets
#   bash scripts/windows.sh --test   # the same, then the Windows tests under Wine + Xvfb
#                                    # and the Windows renderer against the Linux one
#                                    # (needs the Linux build: bash scripts/test.sh)
set -euo pipefail
racine="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$racine/scripts/dependances.sh"

tests=0
case "${1:-}" in
    "") ;;
    --test) tests=1 ;;
    *) echo "usage: bash scripts/windows.sh [--test]" >&2; exit 2 ;;
esac

installer_dependances "${MIRAVEL_PAQUETS_WINDOWS[@]}"

construction="$racine/build-windows"
prefixe="$construction/images"
chaine="$racine/cmake/mingw-w64.cmake"

# Debian's JUCE strips the bundled libjpeg and libpng and Debian has no MinGW
# build of them: they are built once, static, from Debian's own source packages
# at the versions pinned here (the ones Debian 12 ships today).
SOURCES_IMAGES=(
    "libjpeg-turbo=1:2.1.5-2"
    "libpng1.6=1.6.39-2+deb12u5"
)

# Fetches a Debian source package (checked against the archive's signed
# indices) through a private apt configuration: the machine's own sources
# lists stay as they are.
telecharger_source() {
    local paquet="$1" version="$2" apt="$construction/apt"
    local options=(
        -o "Dir::Etc::SourceList=$apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
        -o "Dir::State::Lists=$apt/listes" -o "Dir::Cache=$apt/cache"
        -o APT::Sandbox::User=root)
    if [ ! -f "$apt/sources.list" ]; then
        mkdir -p "$apt/listes/partial" "$apt/cache"
        printf '%s\n' \
            "deb-src http://deb.debian.org/debian bookworm main" \
            "deb-src http://deb.debian.org/debian-security bookworm-security main" \
            > "$apt/sources.list"
        apt-get "${options[@]}" update >/dev/null
    fi
    if ! (cd "$prefixe/sources" && apt-get "${options[@]}" source --download-only "$paquet=$version" >/dev/null); then
        echo "Windows: Debian's archive no longer gives $paquet $version; pin a version it lists" \
             "(apt-get source --download-only $paquet) in SOURCES_IMAGES, scripts/windows.sh" >&2
        exit 1
    fi
}

construire_images() {
    local temoin="$prefixe/versions"
    if [ -f "$temoin" ] && [ "$(cat "$temoin")" = "${SOURCES_IMAGES[*]}" ]; then
        return 0
    fi
    rm -rf "$prefixe"
    mkdir -p "$prefixe/sources"
    local s paquet version
    for s in "${SOURCES_IMAGES[@]}"; do
        paquet="${s%%=*}"
        version="${s#*=}"
        echo "Windows: building $paquet $version (MinGW, static) from Debian's source package"
        telecharger_source "$paquet" "$version"
        # The Debian revision's patches applied, as Debian builds it.
        dpkg-source --no-check -x "$prefixe/sources/${paquet}_${version#*:}.dsc" "$prefixe/sources/$paquet" >/dev/null
    done
    local commun=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$chaine"
                  -DCMAKE_INSTALL_PREFIX="$prefixe" -DCMAKE_POSITION_INDEPENDENT_CODE=ON -Wno-dev)
    # No SIMD (it needs nasm): the editor decodes one picture when it opens.
    cmake -S "$prefixe/sources/libjpeg-turbo" -B "$prefixe/construction/jpeg" "${commun[@]}" \
        -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF >/dev/null
    cmake --build "$prefixe/construction/jpeg" --target install >/dev/null
    # JUCE's loader reads the library's internals, as Debian's -dev package allows.
    cp "$prefixe/sources/libjpeg-turbo/jpegint.h" "$prefixe/include/"
    # JUCE includes the library inside a namespace of its own, after Windows'
    # headers, and expects `boolean` there: the same unsigned char as Windows'
    # own, declared whether or not Windows' rpcndr.h came first.
    sed -i '/^#ifndef __RPCNDR_H__/{N;N;s/#ifndef __RPCNDR_H__[^\n]*\n\(typedef unsigned char boolean;\)\n#endif/\1/}' \
        "$prefixe/include/jconfig.h"
    grep -qx 'typedef unsigned char boolean;' "$prefixe/include/jconfig.h"
    if grep -q __RPCNDR_H__ "$prefixe/include/jconfig.h"; then
        echo "jconfig.h: boolean still guarded" >&2
        exit 1
    fi
    cmake -S "$prefixe/sources/libpng1.6" -B "$prefixe/construction/png" "${commun[@]}" \
        -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
        -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include >/dev/null
    cmake --build "$prefixe/construction/png" --target install >/dev/null
    echo "${SOURCES_IMAGES[*]}" > "$temoin"
}

construire_images

# Wine (the preset writer during the build, the tests) in a prefix of the
# build's own, quiet, without the .NET and web engine installers it would offer.
export WINEPREFIX="$construction/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

juce_dir="$(ls -d /usr/lib/*/cmake/JUCE-7.0.5 | head -n 1)"
cmake -S "$racine" -B "$construction" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$chaine" -DMIRAVEL_PREFIXE_WINDOWS="$prefixe" -DJUCE_DIR="$juce_dir" \
    -DMIRAVEL_TESTS=$([ $tests = 1 ] && echo ON || echo OFF) >/dev/null
if [ $tests = 1 ]; then
    cmake --build "$construction"
else
    cmake --build "$construction" --target Miravel_VST3 preregles
fi

# The plug-in's DLL may import only Windows' own libraries: nothing from MinGW's
# runtime, nothing a user would have to install.
bundle="$construction/Miravel_artefacts/Release/VST3/Miravel.vst3"
dll="$bundle/Contents/x86_64-win/Miravel.vst3"
importees="$(x86_64-w64-mingw32-objdump -p "$dll" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)"
etrangeres="$(grep -v -E '^(kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|comdlg32|comctl32|imm32|shlwapi|version|winmm|wininet|ws2_32|wsock32|rpcrt4|msvcrt|dwmapi|dxgi|uxtheme|opengl32|crypt32|bcrypt|setupapi|winspool\.drv|msimg32)\.dll$' <<< "$importees" || true)"
if [ -n "$etrangeres" ]; then
    echo "Windows: the DLL imports libraries Windows does not have: $etrangeres" >&2
    exit 1
fi

# Windows aligns the stack to 16 bytes only: an aligned AVX move there would
# fault. The build has the assembler make every vector move unaligned; check it.
alignes="$(x86_64-w64-mingw32-objdump -d --no-show-raw-insn "$dll" | grep -cE '(vmova(ps|pd)|vmovdqa(32|64)?)\s.*%[yz]mm' || true)"
if [ "$alignes" != 0 ]; then
    echo "Windows: the DLL holds $alignes aligned 256- or 512-bit moves" >&2
    exit 1
fi

# What a Windows user copies, laid out as on their machine.
livraison="$construction/livraison"
rm -rf "$livraison"
mkdir -p "$livraison/VST3" "$livraison/VST3 Presets/Korvane/Miravel"
cp -r "$bundle" "$livraison/VST3/"
cp "$construction/preregles/vst3/"*.vstpreset "$livraison/VST3 Presets/Korvane/Miravel/"
echo "Windows: $livraison/VST3/Miravel.vst3 (imports only: $(tr '\n' ' ' <<< "$importees"))"
echo "Windows: $(ls "$livraison/VST3 Presets/Korvane/Miravel" | wc -l) presets in $livraison/VST3 Presets/Korvane/Miravel"

if [ $tests = 0 ]; then
    exit 0
fi

# Wine on a virtual display of its own, which JUCE's message window needs.
rm -f "$construction/affichage"
Xvfb -displayfd 4 -screen 0 1600x1000x24 -nolisten tcp 4>"$construction/affichage" 2>/dev/null &
xvfb=$!
trap 'wineserver -k 2>/dev/null || true; kill $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 100); do
    [ -s "$construction/affichage" ] && break
    sleep 0.1
done
export DISPLAY=":$(cat "$construction/affichage")"
wineboot --init >/dev/null 2>&1
wineserver -w
wineserver -p 600   # one server for every test process, not one each

# Wine's own errors are kept: a test that dies inside Wine says why. A test
# that fails once is run once more and both runs are in the log: one failure
# with no output, not reproduced since, was seen in the network tests here.
export WINEDEBUG=-all,err+all
ctest --test-dir "$construction" --output-on-failure --timeout 600 --repeat until-pass:2
export WINEDEBUG=-all

# The Windows renderer against the Linux one on the same input: the same
# samples, whatever the settings (bit-identical today; the bound leaves room
# for a compiler's different but equivalent arithmetic).
linux="$racine/build"
configurer "$racine"
cmake --build "$linux" --target miravel-render miravel-chef
comparaison="$construction/comparaison"
rm -rf "$comparaison"
mkdir -p "$comparaison"
cd "$comparaison"
"$linux/tools/miravel-render" --seconds 8 voix.wav >/dev/null
reglages=(
    ""
    "--preset spirale-dub --set mix=50"
    "--preset echo-a-bande"
    "--set sync=0 --set temps=37.5 --set feedback=110 --set drive=90 --set modulation=60 --set largeur=0"
    "--tempo 92 --set note=2 --set rythme=1 --set mode=2 --set ducking=100 --set coupeHaut=2000 --set coupeBas=600"
    "--auto --track Lead --tempo 100"
)
ecart_max=-120
for r in "${reglages[@]}"; do
    # shellcheck disable=SC2086
    "$linux/tools/miravel-render" --float $r voix.wav linux.wav >/dev/null
    # shellcheck disable=SC2086
    wine "$construction/tools/miravel-render.exe" --float $r voix.wav windows.wav >/dev/null
    # The difference's peak over both channels (the first column of sox's stats).
    ecart="$(sox -m -v 1 linux.wav -v -1 windows.wav -n stats 2>&1 | awk '/^Pk lev dB/ { print $4; exit }')"
    echo "Windows against Linux, ${r:-defaults}: peak difference $ecart dBFS"
    if [ -z "$ecart" ] || { [ "$ecart" != "-inf" ] && awk -v e="$ecart" -v m="$ecart_max" 'BEGIN { exit !(e > m) }'; }; then
        echo "Windows: the renders differ (${r:-defaults}): $ecart dBFS, more than $ecart_max" >&2
        exit 1
    fi
done
echo "Windows: every render within $ecart_max dBFS of the Linux build's"

# The Linux leader tool hears the Windows instance introduce itself over the loopback.
export KORVANE_PORT_ESSAI=19241
(sleep 2; wine "$construction/tools/miravel-render.exe" --seconds 2 reseau.wav >/dev/null 2>&1) &
membre=$!
timeout 60 "$linux/tools/miravel-chef" --seconds 10 > chef.txt || true
if ! grep -q "bonjour: Miravel 1.0.0 (plugin)" chef.txt || ! grep -q "parametres: .*temps=300 ms" chef.txt; then
    cat chef.txt >&2
    echo "Windows: the Linux leader never heard the Windows instance" >&2
    exit 1
fi
wait $membre
echo "Windows: the Linux leader heard the Windows instance: $(grep -m1 bonjour chef.txt)"
