#!/usr/bin/env bash
# Installs what is missing, builds everything (plug-in, tools, tests) and runs all tests.
set -euo pipefail
racine="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$racine/scripts/dependances.sh"

installer_dependances
configurer "$racine"
cmake --build "$racine/build"
ctest --test-dir "$racine/build" --output-on-failure --timeout 600
