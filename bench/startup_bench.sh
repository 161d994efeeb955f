#!/usr/bin/env bash
# Start-up time and memory of Trellin beside a bare WebKitGTK window, from the shared harness
# (../shared/bench/startup.py), in one interleaved run: spawn to the page's load event, the
# whole process tree's footprint, and the PSS of each process. Builds without sanitizers.
#   bench/startup_bench.sh [ROUNDS] [extra startup.py options...]
set -euo pipefail
cd "$(dirname "$0")/.."
rounds="${1:-7}"
shift || true
harness="${TRELLIN_BENCH_HARNESS:-$PWD/../shared/bench}"
build="${TRELLIN_BENCH_BUILD:-build-bench}"

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRELLIN_TESTS=OFF -DTRELLIN_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target trellin-bench-tray-on trellin-bench-tray-off >/dev/null
make -s -C "$harness/ref" >/dev/null

exec python3 "$harness/startup.py" --port 18765 -k "$rounds" \
    --only bare,tray-on,tray-off \
    --prog "tray-on=$PWD/$build/bench/trellin-bench-tray-on" \
    --prog "tray-off=$PWD/$build/bench/trellin-bench-tray-off" \
    "$@"
