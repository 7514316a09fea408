#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
export QT_QPA_PLATFORM=offscreen
cd "${MORVELPLINT_BUILD_DIR:-$root/build}"
# Every test once, but the long runs, which CI runs on its own: the web server's soaks (label
# soak) and the accessibility check of every tab in four states at two sizes (label a11y).
# The browser tests mostly wait (for the card's answers, for a page's seconds), and their
# browsers keep to the last processor (tests/web/chromium.sh): their entries all run at once
# (tests/ctest-resources.json has a "browsers" slot for each), beside one other test at a time
# on each processor, or as many as MORVELPLINT_TEST_JOBS says.
browsers=$(sed -n 's/.*"slots": *\([0-9]*\).*/\1/p' "$root/tests/ctest-resources.json")
ctest --output-on-failure --timeout 300 -j$(("${MORVELPLINT_TEST_JOBS:-$(nproc)}" + browsers)) \
    --resource-spec-file "$root/tests/ctest-resources.json" -LE 'soak|a11y' "$@"
