// The calculators' cost per request, apart from process start-up and
// printing: a plan from empty, one bleed-down, one that needs the fallback
// search, one refusal, and a top-off.

#include <benchmark/benchmark.h>

#include "blend/blend.h"

namespace {

void plan(benchmark::State& state, GasMix target, GasMix start) {
  BlendPlan result;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    benchmark::DoNotOptimize(target);
    benchmark::DoNotOptimize(start);
    benchmark::DoNotOptimize(compute_blend(target, start, IDEAL_BAR, &result));
    benchmark::DoNotOptimize(result);
  }
}

void topoff(benchmark::State& state) {
  GasMix start = {0.21, 0.35, 150};
  double pressure = 200;
  TopoffMix result;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    benchmark::DoNotOptimize(start);
    benchmark::DoNotOptimize(pressure);
    benchmark::DoNotOptimize(
        compute_topoff(start, pressure, IDEAL_BAR, &result));
    benchmark::DoNotOptimize(result);
  }
}

}  // namespace

BENCHMARK_CAPTURE(plan, from_empty, GasMix{0.18, 0.45, 200}, GasMix{0, 0, 0});
BENCHMARK_CAPTURE(plan, bleed_down, GasMix{0.18, 0.45, 200},
                  GasMix{0.10, 0.70, 150});
BENCHMARK_CAPTURE(plan, bleed_further, GasMix{0.12, 0.60, 220},
                  GasMix{0.18, 0.45, 180});
BENCHMARK_CAPTURE(plan, refused, GasMix{0.10, 0.50, 200}, GasMix{0.21, 0, 100});
BENCHMARK(topoff);

BENCHMARK_MAIN();
