#!/usr/bin/env bash
# Builds the panel's pictures and writes screenshots of them, as the editor's
# widgets draw them, into build/panel-screenshots/.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${ORVEL_LINUX_BUILD_DIR:-$root/build/linux}"
out="$root/build/panel-screenshots"

"$root/scripts/install-dependencies.sh"

export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/orvelrc-ccache}"
export CCACHE_SLOPPINESS=time_macros

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target orvel-panel-preview --parallel "$(nproc)"
"$build/orvel-panel-preview" "$out"
echo "Screenshots in $out"
