#!/usr/bin/env bash
# Builds the in-process tests with ThreadSanitizer in build-tsan/ (every unit
# compiled, the JUCE modules included) and runs under it the test that drives
# all of an instance's threads at once, the network tests and the Auto tests.
# Any report stops the run with a non-zero status.
#   bash scripts/tsan.sh                 # build and run all of them
#   bash scripts/tsan.sh Fils.*          # only the tests matching a gtest filter
set -euo pipefail
racine="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$racine/scripts/dependances.sh"

installer_dependances
installer_dependances "${MIRAVEL_PAQUETS_TSAN[@]}"

dossier="$racine/build-tsan"
cmake -S "$racine" -B "$dossier" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMIRAVEL_TSAN=ON >/dev/null
cmake --build "$dossier" -j2 --target miravel_tests miravel_tests_reseau miravel_tests_editeur

export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$racine/scripts/tsan.supp ${TSAN_OPTIONS:-}"
filtre="${1:-}"

# One executable and the tests of it that start threads (or the filter given).
lancer() {
    local executable="$1" tests="${filtre:-$2}"
    echo "== $executable --gtest_filter=$tests"
    "$dossier/tests/$executable" --gtest_filter="$tests" --gtest_brief=1
}
lancer miravel_tests "Fils.*:Auto.*"
lancer miravel_tests_reseau "*"
lancer miravel_tests_editeur "BoutonAutoEssai.*"
echo "tsan: no report"
