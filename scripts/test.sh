#!/usr/bin/env bash
# The test command: installs what is missing, builds everything and runs the
# whole suite through CTest, first the Linux build, then the Windows cross
# build under Wine. The last line is CTest's summary over both suites; the
# exit status is non-zero when either fails.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/scripts/lib/xvfb.sh"

"$root/scripts/install-dependencies.sh" windows
"$root/scripts/build-linux.sh"

orvel_start_xvfb

logs=$(mktemp -d)
trap 'rm -rf "$logs"; [[ -n "${ORVEL_XVFB_PID:-}" ]] && kill "$ORVEL_XVFB_PID" 2>/dev/null || true' EXIT

# Runs one build folder's suite, shows its output and keeps it for the summary.
run_suite() {
    local name=$1 build=$2
    echo "=== $name tests ==="
    (cd "$build" && ctest --output-on-failure --parallel "$(nproc)" --timeout 600) 2>&1 | tee "$logs/$name.log"
    return "${PIPESTATUS[0]}"
}

status=0
run_suite linux "${ORVEL_LINUX_BUILD_DIR:-$root/build/linux}" || status=1
# The suite again under ASan and UBSan, then each fuzz program briefly.
"$root/scripts/lib/build-instrumented.sh" || status=1
for suite in asan fuzz; do run_suite "$suite" "$root/build/$suite" || status=1; done

echo "=== Windows build ==="
windows_build="${ORVEL_WINDOWS_BUILD_DIR:-$root/build/windows}"
# The Wine prefix is made before CTest lists the tests through Wine.
if "$root/scripts/build-windows.sh" && "$root/scripts/lib/windows-wine-run.sh" --make-prefix "$windows_build"; then
    run_suite windows "$windows_build" || status=1
else
    echo "The Windows build failed" >&2
    status=1
fi

# CTest's summary line, over every test of both suites.
passed=0 failed=0
for log in "$logs"/*.log; do
    line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1) || true
    [[ -n "$line" ]] || { status=1; continue; }
    read -r suite_failed suite_total < <(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1 \2/' <<<"$line")
    failed=$((failed + suite_failed))
    passed=$((passed + suite_total - suite_failed))
done
total=$((passed + failed))
percent=$((total > 0 ? (passed * 100 + total / 2) / total : 0))
((failed > 0 && percent > 99)) && percent=99
((failed > 0 || total == 0)) && status=1
echo "${percent}% tests passed, ${failed} tests failed out of ${total}"
exit "$status"
