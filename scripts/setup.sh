#!/usr/bin/env bash
# Installs what is missing, builds Miravel in Release, installs the VST3 bundle
# into ~/.vst3 and renders a demo through the installed bundle.
set -euo pipefail
racine="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$racine/scripts/dependances.sh"

installer_dependances
configurer "$racine"
cmake --build "$racine/build" --target Miravel_VST3 Miravel_LV2 Miravel_Standalone miravel-render preregles

artefacts="$racine/build/Miravel_artefacts/Release"
installer_bundle() {
    mkdir -p "$2"
    rm -rf "$2/$(basename "$1")"
    cp -r "$1" "$2/"
    echo "Installed $2/$(basename "$1")"
}
installer_bundle "$artefacts/VST3/Miravel.vst3" "$HOME/.vst3"
installer_bundle "$artefacts/LV2/Miravel.lv2" "$HOME/.lv2"
# The factory presets where VST3 hosts look for them (the LV2 ones are in the bundle).
# Only our files are replaced: presets the user saved there stay.
presets_vst3="$HOME/.vst3/presets/Korvane/Miravel"
mkdir -p "$presets_vst3"
cp "$racine/build/preregles/vst3/"*.vstpreset "$presets_vst3/"
echo "Installed $(ls "$racine/build/preregles/vst3/"*.vstpreset | wc -l) VST3 presets into $presets_vst3"
echo "Standalone application: $artefacts/Standalone/Miravel"
destination="$HOME/.vst3"

mkdir -p "$racine/demo"
"$racine/build/tools/miravel-render" --plugin "$destination/Miravel.vst3" \
    --set mix=40 --set feedback=45 --tempo 100 "$racine/demo/miravel-demo.wav"
echo "Demo rendered: $racine/demo/miravel-demo.wav"
