#include "blend/fill.h"

#include <cmath>

#include "blend/real.h"

namespace {

// A mix's oxygen in tenths of a percent, as the sheet shows it.
double tenths_of(double fraction) { return round_bar(fraction * 1000); }

// The depth at which the mix's oxygen reaches pp bar (atmospheres when the
// depth is in feet), rounded down: (pp / o2 - 1) * 10 m per bar, or 33 ft
// per atmosphere.  Taken from the oxygen the sheet shows, to a tenth, so
// that the label and the sheet agree; with the percentage in whole tenths
// the quotient is exact where it is whole, and floor cannot be misled by a
// last bit.
double mod_of(double o2, double pp, bool feet) {
  double tenths = tenths_of(o2);
  if (!(tenths > 0)) return NAN;
  double per = feet ? 33 : 10;
  return std::floor(pp * 1000 * per / tenths) - per;
}

// What printf prints of a running total: %.0f rounds halves to even.
double as_printed(double x) { return std::nearbyint(x) + 0.0; }

struct PartialPressures {
  double o2;
  double he;
  double n2;
};

void set_mix(FillStep* step, PartialPressures p) {
  double total = p.o2 + p.he + p.n2;
  step->has_mix = total > 0;
  step->o2 = step->has_mix ? p.o2 / total : 0;
  step->he = step->has_mix ? p.he / total : 0;
}

// The ideal plan as the blender follows it: the printed amounts, from the
// pressure the cylinder really holds.
void follow_ideal(FillRecord* r, double held) {
  GasMix s = r->start;
  GasMix top = r->conditions.top;
  PartialPressures p = {s.o2 * held, s.he * held, (1 - s.he - s.o2) * held};
  p.he += r->plan.he;
  set_mix(&r->step[STEP_HELIUM], p);
  p.o2 += r->plan.o2;
  set_mix(&r->step[STEP_OXYGEN], p);
  p.o2 += r->plan.top * top.o2;
  p.he += r->plan.top * top.he;
  p.n2 += r->plan.top * (1 - top.he - top.o2);
  set_mix(&r->step[STEP_TOP], p);
}

void set_mix(FillStep* step, Moles m) {
  double total = m.o2 + m.he + m.n2;
  step->has_mix = true;
  step->o2 = m.o2 / total;
  step->he = m.he / total;
}

// The gases in the order they are added, each as the mix that is added.
GasMix gas_of(int step, GasMix top) {
  if (step == STEP_HELIUM) return {0, 1, 0};
  if (step == STEP_OXYGEN) return {1, 0, 0};
  return top;
}

// A plan followed in the equation of state: the moles that bring the gauge
// to each printed reading, from the cylinder as it is at the start.  With a
// fill temperature, the gauge while the same gas is still hot as well.
int follow_real(FillRecord* r, Conditions c, GasMix start, double held,
                bool with_hot) {
  Moles m;
  if (moles_at_reading(start, held, c, &m) < 0) return -1;
  for (int i = 0; i < STEP_GASES; ++i) {
    FillStep* step = &r->step[i];
    if (fill_to_reading(&m, gas_of(i, c.top), step->reading, c) < 0) return -1;
    set_mix(step, m);
    step->hot_reading = NAN;
    if (with_hot) {
      Conditions hot = c;
      hot.temperature = c.fill_temperature;
      double reading;
      if (reading_of_moles(m, hot, &reading) < 0) return -1;
      step->hot_reading = round_bar(reading) + 0.0;
    }
  }
  return 0;
}

bool within_model(double reading, Conditions c) {
  double bar = c.psi ? reading / PSI_PER_BAR : reading;
  return bar + ATMOSPHERE_BAR <= REAL_GAS_LIMIT_BAR;
}

int refuse(FillRecord* r, ErrorCode code, Reason reason) {
  r->kind = FILL_ERROR;
  r->refusal = {code, reason, 0};
  return -1;
}

}  // namespace

int compute_fill_plan(GasMix target, GasMix start, Conditions c,
                      FillRecord* r) {
  r->kind = FILL_PLAN;
  r->conditions = c;
  r->target = target;
  r->start = start;
  if (c.real && !within_model(target.pressure, c))
    return refuse(r, ERROR_MODEL, REASON_BEYOND_MODEL);
  if (compute_blend(target, start, c, &r->plan) < 0) {
    // TODO
    return refuse(r, ERROR_UNREACHABLE, REASON_UNREACHABLE);
  }
  const BlendPlan& plan = r->plan;
  double typed = start.pressure + 0.0;
  bool bled = plan.bled;
  double held = bled ? plan.start : typed;
  r->start_reading = as_printed(plan.start);
  r->vent = bled ? typed - r->start_reading : 0;
  double total = plan.start;
  const double add[STEP_GASES] = {plan.he, plan.o2, plan.top};
  for (int i = 0; i < STEP_GASES; ++i) {
    total += add[i];
    r->step[i].add = add[i];
    r->step[i].reading = as_printed(total);
    r->step[i].hot_reading = NAN;
  }
  double last = r->step[STEP_TOP].reading;
  if (c.real) {
    if (follow_real(r, c, start, held, c.hot) < 0)
      return refuse(r, ERROR_MODEL, REASON_NO_ANSWER);
  } else {
    follow_ideal(r, held);
    r->fill_last_to_target = last != as_printed(target.pressure);
    // The same readings on a real cylinder at 20 C, where an empty one
    // holds an atmosphere of air.
    FillRecord real = *r;
    Conditions at_20 = c;
    at_20.real = true;
    at_20.temperature = 20;
    at_20.hot = false;
    GasMix real_start = r->start_given ? start : AIR;
    r->has_real_result =
        within_model(last, c) &&
        follow_real(&real, at_20, real_start, held, false) == 0;
    if (r->has_real_result) {
      r->real_result = {real.step[STEP_TOP].o2, real.step[STEP_TOP].he, last};
    }
  }
  const FillStep& end = r->step[STEP_TOP];
  r->result = {end.o2, end.he, last};
  r->mod_14 = mod_of(end.o2, 1.4, c.psi);
  r->mod_16 = mod_of(end.o2, 1.6, c.psi);
  return 0;
}

int compute_fill_topoff(GasMix start, double topoff_pressure, Conditions c,
                        FillRecord* r) {
  r->kind = FILL_TOPOFF;
  r->conditions = c;
  r->start = start;
  r->target = {0, 0, topoff_pressure};
  if (c.real && !within_model(topoff_pressure, c))
    return refuse(r, ERROR_MODEL, REASON_BEYOND_MODEL);
  if (compute_topoff(start, topoff_pressure, c, &r->topoff) < 0)
    return refuse(r, ERROR_MODEL, REASON_NO_ANSWER);
  r->topoff_result = {r->topoff.o2, r->topoff.he, topoff_pressure};
  return 0;
}
