#!/usr/bin/env bash
# Installs what is missing, builds Tarnwick and runs every test, headless.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

tarnwick_install "${tarnwick_avr_packages[@]}" "${tarnwick_avr_peer_packages[@]}" "${tarnwick_test_packages[@]}"
tarnwick_build -DTARNWICK_TESTS=ON ${TARNWICK_CMAKE_ARGS:-}
echo "==> Running the tests (Qt offscreen platform)"
cd "$TARNWICK_BUILD"
QT_QPA_PLATFORM=offscreen ctest -LE perf --output-on-failure --parallel "${TARNWICK_TEST_JOBS:-2}"
# The timing checks apart, one at a time, so that no other test loads the
# machine while they measure.
# TARNWICK_PERF=0 leaves them out (a sanitizer build measures the sanitizer).
if [ "${TARNWICK_PERF:-1}" != 0 ]; then
  echo "==> Running the timing checks (label perf), one at a time"
  QT_QPA_PLATFORM=offscreen ctest -L perf --output-on-failure
fi
echo "==> All tests passed"
