#!/usr/bin/env bash
# Installs what is missing, builds everything (plug-in, tools, tests) and runs all tests.
#   bash scripts/test.sh            # the Release build in build/: every test
#   bash scripts/test.sh --debug    # a Debug build in build-debug/ of the in-process
#                                   # suites (label en_processus), JUCE's assertions on:
#                                   # a failed jassert fails its test
set -euo pipefail
racine="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$racine/scripts/dependances.sh"

installer_dependances
if [ "${1:-}" = --debug ]; then
    cmake -S "$racine" -B "$racine/build-debug" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
    cmake --build "$racine/build-debug" --target \
        miravel_tests miravel_tests_reseau miravel_tests_editeur miravel_tests_editeur_vie
    ctest --test-dir "$racine/build-debug" -L en_processus --output-on-failure --timeout 900
    exit 0
fi
if [ $# -gt 0 ]; then
    echo "usage: bash scripts/test.sh [--debug]" >&2
    exit 2
fi
configurer "$racine"
cmake --build "$racine/build"
ctest --test-dir "$racine/build" --output-on-failure --timeout 600
