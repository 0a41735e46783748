// The calculators' cost per request, apart from process start-up and
// printing: ideal-gas plans from empty, with one bleed-down, with the
// fallback search, and refused; the same requests in real gas; a top-off
// in each model; and the equation of state alone, one density solve and
// one pressure, which the coming searches call hundreds of times a run.

#include <benchmark/benchmark.h>

#include "blend/blend.h"
#include "blend/nearest.h"
#include "gas/gerg.h"

namespace {

constexpr Conditions REAL = {true, 20, false};

void plan(benchmark::State& state, GasMix target, GasMix start,
          Conditions conditions) {
  BlendPlan result;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    benchmark::DoNotOptimize(target);
    benchmark::DoNotOptimize(start);
    benchmark::DoNotOptimize(compute_blend(target, start, conditions, &result));
    benchmark::DoNotOptimize(result);
  }
}

void topoff(benchmark::State& state, Conditions conditions) {
  GasMix start = {0.21, 0.35, 150};
  double pressure = 200;
  TopoffMix result;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    benchmark::DoNotOptimize(start);
    benchmark::DoNotOptimize(pressure);
    benchmark::DoNotOptimize(
        compute_topoff(start, pressure, conditions, &result));
    benchmark::DoNotOptimize(result);
  }
}

// Trimix at 300 bar and 20 degrees Celsius: 30101.325 kPa absolute, about
// 11.4 mol/L.
constexpr Composition TRIMIX = {0.18, 0.45, 0.37};
constexpr double KELVIN = 293.15;

void density_solve(benchmark::State& state) {
  double pressure = 30101.325;
  double density = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    benchmark::DoNotOptimize(pressure);
    benchmark::DoNotOptimize(density_at(KELVIN, pressure, TRIMIX, &density));
    benchmark::DoNotOptimize(density);
  }
}

void pressure(benchmark::State& state) {
  double density = 11.4;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    benchmark::DoNotOptimize(density);
    benchmark::DoNotOptimize(pressure_kpa(KELVIN, density, TRIMIX));
  }
}

// A refusal's whole answer beyond the plan: the reason and the nearest mix.
void refusal(benchmark::State& state, GasMix target, GasMix start,
             Conditions conditions) {
  Diagnosis reason;
  GasMix nearest;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    benchmark::DoNotOptimize(target);
    benchmark::DoNotOptimize(start);
    benchmark::DoNotOptimize(
        diagnose_refusal(target, start, conditions, &reason));
    benchmark::DoNotOptimize(
        nearest_reachable(target, start, conditions, &nearest));
    benchmark::DoNotOptimize(nearest);
  }
}

}  // namespace

BENCHMARK(density_solve);
BENCHMARK(pressure);
BENCHMARK_CAPTURE(plan, from_empty, GasMix{0.18, 0.45, 200}, GasMix{0, 0, 0},
                  IDEAL_BAR);
BENCHMARK_CAPTURE(plan, bleed_down, GasMix{0.18, 0.45, 200},
                  GasMix{0.10, 0.70, 150}, IDEAL_BAR);
BENCHMARK_CAPTURE(plan, bleed_further, GasMix{0.12, 0.60, 220},
                  GasMix{0.18, 0.45, 180}, IDEAL_BAR);
BENCHMARK_CAPTURE(plan, refused, GasMix{0.10, 0.50, 200}, GasMix{0.21, 0, 100},
                  IDEAL_BAR);
BENCHMARK_CAPTURE(plan, real_from_empty, GasMix{0.18, 0.45, 200},
                  GasMix{0.21, 0, 0}, REAL);
BENCHMARK_CAPTURE(plan, real_bleed_down, GasMix{0.18, 0.45, 200},
                  GasMix{0.10, 0.70, 150}, REAL);
BENCHMARK_CAPTURE(plan, real_long_bleed_down, GasMix{0.18, 0.45, 300},
                  GasMix{0.10, 0.70, 300}, REAL);
BENCHMARK_CAPTURE(plan, real_refused, GasMix{0.10, 0.50, 200},
                  GasMix{0.21, 0, 100}, REAL);
BENCHMARK_CAPTURE(refusal, ideal_nearest, GasMix{0.10, 0.50, 200},
                  GasMix{0, 0, 0}, IDEAL_BAR);
BENCHMARK_CAPTURE(refusal, real_nearest, GasMix{0.32, 0, 232},
                  GasMix{0.18, 0.45, 100}, REAL);
BENCHMARK_CAPTURE(topoff, ideal, IDEAL_BAR);
BENCHMARK_CAPTURE(topoff, real, REAL);

BENCHMARK_MAIN();
