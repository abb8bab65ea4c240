#!/usr/bin/env bash
# Includes point down the layers: editor → plugin → autoreglage, reseau → dsp.
# Fails, naming the line, on any include that points up or sideways.
set -euo pipefail
racine="$1"
echec=0
verifier() {
    local dossier="$1" permis="$2"
    local ligne
    while IFS= read -r ligne; do
        local cible="${ligne#*#include \"}"
        cible="${cible%%/*}"
        if ! [[ " $permis " == *" $cible "* ]]; then
            echo "upward or sideways include: $ligne"
            echec=1
        fi
    done < <(grep -Hn '^#include "[a-z]*/' "$racine/$dossier"/*.h "$racine/$dossier"/*.cpp || true)
}
verifier dsp "dsp"
verifier reseau "reseau dsp"
verifier autoreglage "autoreglage dsp"
verifier plugin "plugin autoreglage reseau dsp"
verifier editor "editor plugin autoreglage reseau dsp"
exit $echec
