#!/usr/bin/env bash
# The test command: installs what is missing, builds everything and runs the
# whole suite through CTest.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/scripts/lib/xvfb.sh"

"$root/scripts/install-dependencies.sh"
"$root/scripts/build-linux.sh"

orvel_start_xvfb

cd "$root/build/linux"
ctest --output-on-failure --parallel "$(nproc)" --timeout 600
