#!/usr/bin/env bash
# Builds the panel's pictures and writes screenshots of them, as the editor's
# widgets draw them, into build/panel-screenshots/.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${ORVEL_LINUX_BUILD_DIR:-$root/build/linux}"
out="$root/build/panel-screenshots"

"$root/scripts/install-dependencies.sh"
"$root/scripts/build-linux.sh" --target orvel-panel-preview
"$build/orvel-panel-preview" "$out"
echo "Screenshots in $out"
