#ifndef VORN_BLEND_BLEND_H_
#define VORN_BLEND_BLEND_H_

#include <cstdio>

// GasMix, round_bar, AIR_N2 and the other shared records and constants
// live in types.h, which the real-gas calculators include without this
// header; every user of the calculators sees them through it.
#include "blend/types.h"

/// True when the mixes and conditions are ones a fill is planned for: finite
/// fractions that add up to at most 1, a target of at least 1 bar (psi), a
/// start not above it, a temperature in range and a top gas with nitrogen.
bool is_fill_input(GasMix target, GasMix start, Conditions conditions);

/// Computes the fill plan from start to target; 0, or -1 when none is sound.
int compute_blend(GasMix target, GasMix start, Conditions conditions,
                  BlendPlan* plan);

/// Computes and prints the four lines of the fill plan to out; 0 or -1.
int plan_blend(GasMix target, GasMix start, Conditions conditions = IDEAL_BAR,
               std::FILE* out = stdout);

/// Prints the four lines of a computed fill plan to out.
void print_plan_lines(const BlendPlan& plan, Conditions conditions,
                      std::FILE* out);

/// Computes the mix after topping start up with the conditions' top gas;
/// 0, or -1 on bad input.
int compute_topoff(GasMix start, double topoff_pressure, Conditions conditions,
                   TopoffMix* mix);

/// Computes and prints the top-off line to out; 0 or -1.
int plan_topoff(GasMix start, double topoff_pressure,
                Conditions conditions = IDEAL_BAR, std::FILE* out = stdout);

/// Prints the top-off line of a computed top-off to out.
void print_topoff_line(const TopoffMix& mix, Conditions conditions,
                       std::FILE* out);

#endif  // VORN_BLEND_BLEND_H_
