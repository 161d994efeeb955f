// What deciding how to draw costs the start-up path: the environment and the render nodes, read
// once per process before the first view.
#include <benchmark/benchmark.h>

#include "shell/drawing.h"

namespace {

void BM_ProbeAndChoose(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(shell::choose_drawing(shell::probe_drawing()));
}
BENCHMARK(BM_ProbeAndChoose)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
