#!/usr/bin/env bash
# Starts the standalone program with a settings file of the framework's kind
# that its standalone holder cannot read safely, and checks that the program
# removed the file and kept running instead of ending (a state block that
# asks for SIZE_MAX bytes ends it; an audio set-up with an instruction tag in
# its content hangs the framework's XML parser, which leaves the file).
# Run inside a private network namespace: the program searches for its unit.
#
#   standalone-settings-gate.sh STANDALONE_PROGRAM
set -euo pipefail

program=$1
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

poisoned=(
    '<PROPERTIES><VALUE name="filterState" val="4294967295.AAAA"/></PROPERTIES>'
    '<PROPERTIES><VALUE name="audioSetup" val="&lt;a&gt;&lt;?x?&gt;b&lt;/a&gt;"/></PROPERTIES>'
)

for text in "${poisoned[@]}"; do
    mkdir -p "$home/.config"
    settings="$home/.config/OrvelRCv2.settings"
    printf '%s' "$text" >"$settings"

    status=0
    HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/data" \
        "$root/scripts/lib/bare-xvfb.sh" timeout 6 "$program" >/dev/null 2>&1 || status=$?

    if [[ $status -ne 124 ]]; then
        echo "the program ended with status $status on: $text"
        exit 1
    fi

    if [[ -f "$settings" ]] && grep -qF "$text" "$settings"; then
        echo "the program left the settings file as it was: $text"
        exit 1
    fi
done

echo "every unsafe settings file was removed and the program ran on"
