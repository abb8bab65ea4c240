#!/usr/bin/env bash
# Installs what is missing, builds Miravel in Release, installs the VST3 bundle
# into ~/.vst3 and renders a demo through the installed bundle.
set -euo pipefail
racine="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$racine/scripts/dependances.sh"

installer_dependances
configurer "$racine"
cmake --build "$racine/build" --target Miravel_VST3 miravel-render

bundle="$racine/build/Miravel_artefacts/Release/VST3/Miravel.vst3"
destination="$HOME/.vst3"
mkdir -p "$destination"
rm -rf "$destination/Miravel.vst3"
cp -r "$bundle" "$destination/"
echo "Installed $destination/Miravel.vst3"

mkdir -p "$racine/demo"
"$racine/build/tools/miravel-render" --plugin "$destination/Miravel.vst3" \
    --set mix=40 --set feedback=45 --tempo 100 "$racine/demo/miravel-demo.wav"
echo "Demo rendered: $racine/demo/miravel-demo.wav"
