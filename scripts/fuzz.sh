#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan) in build-fuzz/ and,
# given a target and a duration in seconds, runs it from its seeds:
#   bash scripts/fuzz.sh                 # build only
#   bash scripts/fuzz.sh etat 600        # the saved state, 10 minutes
#   bash scripts/fuzz.sh trames 600      # network frames and messages, 10 minutes
# MIRAVEL_INSTALLER_FUZZ=1 installs clang first; without clang the targets are skipped.
set -euo pipefail
racine="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$racine/scripts/dependances.sh"

installer_dependances
if [ "${MIRAVEL_INSTALLER_FUZZ:-0}" = 1 ]; then
    installer_dependances "${MIRAVEL_PAQUETS_FUZZ[@]}"
fi

compilateur=""
for c in clang++ clang++-14; do
    if command -v "$c" >/dev/null 2>&1; then compilateur="$c"; break; fi
done
if [ -z "$compilateur" ]; then
    echo "fuzz: clang is not installed (MIRAVEL_INSTALLER_FUZZ=1 installs it): fuzz targets skipped"
    exit 0
fi

cmake -S "$racine/fuzz" -B "$racine/build-fuzz" -G Ninja \
      -DCMAKE_C_COMPILER="${compilateur/clang++/clang}" -DCMAKE_CXX_COMPILER="$compilateur" >/dev/null
cmake --build "$racine/build-fuzz" -j2

if [ $# -ge 1 ]; then
    cible="$1"
    duree="${2:-60}"
    corpus="$racine/build-fuzz/corpus-$cible"
    trouvailles="$racine/build-fuzz/trouvailles-$cible"
    mkdir -p "$corpus" "$trouvailles"
    # Crash inputs land in $trouvailles; the corpus grows in $corpus, seeded from fuzz/graines.
    "$racine/build-fuzz/fuzz_$cible" -max_total_time="$duree" -max_len=65536 -timeout=10 -rss_limit_mb=4096 \
        -dict="$racine/fuzz/$cible.dict" -artifact_prefix="$trouvailles/" -print_final_stats=1 \
        "$corpus" "$racine/fuzz/graines/$cible"
fi
