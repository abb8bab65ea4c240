#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan) in build-fuzz/ and,
# given a target and a duration in seconds, runs it from its seeds:
#   bash scripts/fuzz.sh                 # build only
#   bash scripts/fuzz.sh etat 600        # the saved state, 10 minutes
#   bash scripts/fuzz.sh trames 600      # network frames and messages, 10 minutes
# The targets are the project's own (fuzz/CMakeLists.txt, over the plug-in's
# shared code), configured with clang and every unit instrumented, JUCE included.
# Installs clang and its fuzzing runtime first when they are missing.
set -euo pipefail
racine="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$racine/scripts/dependances.sh"

if [ $# -ge 1 ] && [ "$1" != etat ] && [ "$1" != trames ]; then
    echo "fuzz: unknown target '$1' (etat or trames)" >&2
    exit 2
fi

installer_dependances
installer_dependances "${MIRAVEL_PAQUETS_FUZZ[@]}"

compilateur=""
for c in clang++-14 clang++; do
    if command -v "$c" >/dev/null 2>&1; then compilateur="$c"; break; fi
done
if [ -z "$compilateur" ]; then
    echo "fuzz: clang++ not found after installing ${MIRAVEL_PAQUETS_FUZZ[*]}" >&2
    exit 1
fi

cmake -S "$racine" -B "$racine/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DMIRAVEL_FUZZ=ON -DMIRAVEL_TESTS=OFF \
      -DCMAKE_C_COMPILER="${compilateur/clang++/clang}" -DCMAKE_CXX_COMPILER="$compilateur" >/dev/null
cmake --build "$racine/build-fuzz" -j2 --target fuzz_etat fuzz_trames

if [ $# -ge 1 ]; then
    cible="$1"
    duree="${2:-60}"
    corpus="$racine/build-fuzz/corpus-$cible"
    trouvailles="$racine/build-fuzz/trouvailles-$cible"
    mkdir -p "$corpus" "$trouvailles"
    # Crash inputs land in $trouvailles; the corpus grows in $corpus, seeded from
    # fuzz/graines and every input that ever failed (fuzz/regressions).
    "$racine/build-fuzz/fuzz/fuzz_$cible" -max_total_time="$duree" -max_len=65536 -timeout=10 -rss_limit_mb=4096 \
        -dict="$racine/fuzz/$cible.dict" -artifact_prefix="$trouvailles/" -print_final_stats=1 \
        "$corpus" "$racine/fuzz/graines/$cible" "$racine/fuzz/regressions/$cible"
fi
