#ifndef VORN_BLEND_GAUGE_H_
#define VORN_BLEND_GAUGE_H_

// The gauges of a real-gas fill, as every real-gas calculator reads them: a
// reading is gauge pressure in the conditions' unit, taken once the gas has
// settled at their temperature; the equation of state wants kelvin and kPa
// absolute.

#include "blend/types.h"
#include "gas/gerg.h"

inline constexpr double KPA_PER_BAR = 100;
inline constexpr double KELVIN_AT_0_CELSIUS = 273.15;

/// The temperature of the settled gas, and the unit the gauges read in.
struct Gauge {
  double kelvin;
  double unit_per_bar;  // 1 in bar, PSI_PER_BAR in psi
};

/// The gauges of a fill under its conditions.
inline Gauge gauge_of(Conditions conditions) {
  return {conditions.temperature + KELVIN_AT_0_CELSIUS,
          conditions.psi ? PSI_PER_BAR : 1};
}

/// The tolerance below zero of an addition, -0.3 bar in every unit, in the
/// unit of the conditions' gauges.
inline double tolerance_in_unit(Conditions conditions) {
  return DRAIN_TOLERANCE * (conditions.psi ? PSI_PER_BAR : 1);
}

/// The same tolerance as moles per litre of ideal gas at the gauges'
/// temperature.
inline double tolerance_in_moles(Gauge g) {
  return DRAIN_TOLERANCE * KPA_PER_BAR / (GAS_CONSTANT * g.kelvin);
}

/// The absolute pressure in kPa that a reading stands for.
inline double absolute_kpa(Gauge g, double reading) {
  return (reading / g.unit_per_bar + ATMOSPHERE_BAR) * KPA_PER_BAR;
}

/// The reading that an absolute pressure in kPa shows.
inline double reading_at(Gauge g, double kpa) {
  return (kpa / KPA_PER_BAR - ATMOSPHERE_BAR) * g.unit_per_bar;
}

/// True when a reading lies within GERG-2008's 350 bar absolute.
inline bool within_model(Gauge g, double reading) {
  return reading / g.unit_per_bar + ATMOSPHERE_BAR <= REAL_GAS_LIMIT_BAR;
}

/// A mix's mole fractions, nitrogen the rest.
inline Composition composition_of(GasMix mix) {
  return {mix.o2, mix.he, 1 - mix.he - mix.o2};
}

#endif  // VORN_BLEND_GAUGE_H_
