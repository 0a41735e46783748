#include "blend/fill.h"

#include <cmath>

#include "blend/gauge.h"
#include "blend/real.h"

namespace {

// The label's figures of a result: its MODs, taken from the oxygen as the
// sheet shows it, to a tenth of a percent, so that the label and the sheet
// agree; and at the MOD for ppO2 1.4, its END and its density at 20 C, the
// temperature a label's figures are quoted at, whatever the gauges' is.
// Metres, or feet with psi; 0, or -1 when GERG-2008 finds no state.
constexpr double LABEL_CELSIUS = 20;

int label_figures(FillRecord* r, GasMix result, Conditions c) {
  DepthUnit unit = c.psi ? DEPTH_FEET : DEPTH_METRES;
  r->mod_14 = mod_of(result.o2, 14, unit);
  r->mod_16 = mod_of(result.o2, 16, unit);
  r->end_14 = NAN;
  r->density_14 = NAN;
  if (std::isnan(r->mod_14)) return 0;
  r->end_14 = end_at(r->mod_14, result.he, unit);
  return density_at_depth(r->mod_14, result.o2, result.he, unit, LABEL_CELSIUS,
                          &r->density_14);
}

// What printf prints of a running total: %.0f rounds halves to even.
double as_printed(double x) { return std::nearbyint(x) + 0.0; }

// The gases in the order they are added, each as the mix that is added.
GasMix gas_of(int step, GasMix top) {
  if (step == STEP_HELIUM) return {0, 1, 0};
  if (step == STEP_OXYGEN) return {1, 0, 0};
  return top;
}

void set_mix(FillStep* step, double o2, double he, double n2) {
  double total = o2 + he + n2;
  step->has_mix = total > 0;
  step->o2 = step->has_mix ? o2 / total : 0;
  step->he = step->has_mix ? he / total : 0;
}

GasMix mix_of(const FillStep& step, double reading) {
  return {step.o2, step.he, reading};
}

// The ideal plan as the blender follows it: the printed amounts, from the
// pressure the cylinder really holds.  Each step as the banks see it: the
// mix and the pressure before it, and the amount it adds.  The pressures
// are the unrounded sums that the printed readings round (a start typed as
// 151.5 and 1 bar of helium end at 152.5, printed 152), so that the banks
// deliver exactly the amount whose free gas is counted.
void follow_ideal(FillRecord* r, double held, GasMix top,
                  PlanStep steps[STEP_GASES]) {
  GasMix s = r->start;
  double o2 = s.o2 * held;
  double he = s.he * held;
  double n2 = (1 - s.he - s.o2) * held;
  GasMix before = {s.o2, s.he, held};
  for (int k = 0; k < STEP_GASES; ++k) {
    int i = step_in_order(r->conditions, k);
    FillStep* step = &r->step[i];
    GasMix gas = gas_of(i, top);
    o2 += step->add * gas.o2;
    he += step->add * gas.he;
    n2 += step->add * (1 - gas.he - gas.o2);
    set_mix(step, o2, he, n2);
    double pressure = before.pressure + step->add;
    steps[i] = {before, gas, pressure, before.pressure, step->add};
    before = mix_of(*step, pressure);
  }
}

// The reading of the moles m while the cylinder is at the fill
// temperature, in whole units; 0, or -1 when the model has no answer.
int hot_of_moles(Moles m, Conditions c, double* hot) {
  Conditions at_fill = c;
  at_fill.temperature = c.fill_temperature;
  double raw;
  if (reading_of_moles(m, at_fill, &raw) < 0) return -1;
  *hot = round_bar(raw) + 0.0;
  return 0;
}

// A plan followed in the equation of state: the moles that bring the gauge
// to each printed reading, from the cylinder as it is at the start.  With a
// fill temperature, the gauge while the same gas is still hot as well.
int follow_real(FillRecord* r, Conditions c, GasMix start, double held,
                PlanStep steps[STEP_GASES]) {
  Moles m;
  if (moles_at_reading(start, held, c, &m) < 0) return -1;
  GasMix before = {start.o2, start.he, held};
  for (int k = 0; k < STEP_GASES; ++k) {
    int i = step_in_order(c, k);
    FillStep* step = &r->step[i];
    GasMix gas = gas_of(i, c.top);
    double had = total_of(m);
    // A step whose printed amount is 0 adds nothing, even where the
    // cylinder holds a typed start a little below its printed reading: the
    // blender leaves that valve shut, and no bank is opened for it.
    if (step->add != 0 && fill_to_reading(&m, gas, step->reading, c) < 0)
      return -1;
    set_mix(step, m.o2, m.he, m.n2);
    steps[i] = {before, gas, step->reading, had, total_of(m) - had};
    before = mix_of(*step, step->reading);
    step->hot_reading = NAN;
    if (c.hot && hot_of_moles(m, c, &step->hot_reading) < 0) return -1;
  }
  return 0;
}

bool within_model(double reading, Conditions c) {
  return within_model(gauge_of(c), reading);
}

// An ideal plan's printed readings followed on a real cylinder at 20 C,
// where an empty one holds an atmosphere of air; c.top is the gas added
// last.
void follow_at_20(FillRecord* r, Conditions c, double held, double last) {
  FillRecord real = *r;
  Conditions at_20 = c;
  at_20.real = true;
  at_20.temperature = 20;
  at_20.hot = false;
  GasMix real_start = r->start_given ? r->start : AIR;
  PlanStep unused[STEP_GASES];
  r->has_real_result = within_model(last, c) &&
                       follow_real(&real, at_20, real_start, held, unused) == 0;
  if (r->has_real_result) {
    r->real_result = {real.step[STEP_TOP].o2, real.step[STEP_TOP].he, last};
  }
}

int refuse(FillRecord* r, ErrorCode code, Reason reason) {
  r->kind = FILL_ERROR;
  r->refusal = {code, reason, 0};
  return -1;
}

// True when every quantity that a renderer prints of the steps from first
// on is a number: the volume, each free gas and cost, what the banks
// deliver and what they are left with.
bool quantities_are_finite(const FillRecord& r, int first) {
  const Quantities& q = r.quantities;
  const double gas[STEP_GASES] = {r.gas.he, r.gas.o2, r.gas.top};
  bool finite = std::isfinite(q.litres);
  for (int i = first; i < STEP_GASES; ++i)
    finite = finite && std::isfinite(gas[i]);
  if (q.has_prices) {
    const FillCost& c = r.cost;
    finite = finite && std::isfinite(c.he) && std::isfinite(c.o2) &&
             std::isfinite(c.top) && std::isfinite(c.total);
  }
  for (int i = first; i < STEP_GASES; ++i) {
    if (q.bank_count[i] == 0) continue;
    const StepSupply& s = r.supply[i];
    for (int k = 0; k < s.stop_count; ++k)
      finite = finite && std::isfinite(s.stop[k].from) &&
               std::isfinite(s.stop[k].to) && std::isfinite(s.stop[k].reading);
    finite = finite && std::isfinite(s.short_gas);
    if (s.boosted)
      finite = finite && std::isfinite(s.boost_from) &&
               std::isfinite(s.boost_to) && std::isfinite(s.boost_gas);
  }
  for (int i = 0; i < STEP_GASES; ++i)
    for (int k = 0; k < q.bank_count[i]; ++k)
      finite = finite && std::isfinite(q.bank[i][k].reading);
  return finite;
}

// Free gas, cost and the banks' deliveries of the steps from first on; 0,
// or -1 with the refusal in the record.  A volume, price or bank so large
// that a quantity leaves the doubles is refused here, where every caller
// passes, rather than printed as inf or nan.
int take_quantities(FillRecord* r, const PlanStep steps[STEP_GASES],
                    int first) {
  Quantities* q = &r->quantities;
  if (!q->has_volume) return 0;
  Conditions c = r->conditions;
  double* gas[STEP_GASES] = {&r->gas.he, &r->gas.o2, &r->gas.top};
  // The banks deliver in the order the steps are filled.
  for (int k = 0; k < STEP_GASES; ++k) {
    int i = step_in_order(c, k);
    if (i < first) continue;
    *gas[i] = free_gas(c, q->litres, steps[i].added);
    if (q->bank_count[i] > 0 &&
        supply_step(c, q->litres, steps[i], q->bank[i], q->bank_count[i],
                    &r->supply[i], q->booster) < 0)
      return refuse(r, ERROR_MODEL, REASON_NO_ANSWER);
  }
  // Air with no top bank comes from the compressor, at air's price.
  bool compressor = q->bank_count[STEP_TOP] == 0 && is_air(c.top);
  if (q->has_prices) r->cost = fill_cost(r->gas, q->prices, compressor);
  if (!quantities_are_finite(*r, first))
    return refuse(r, ERROR_RANGE, REASON_QUANTITY_TOO_LARGE);
  return 0;
}

void warn(FillRecord* r, FillWarning warning) {
  if (r->warning_count < MAX_WARNINGS) r->warning[r->warning_count++] = warning;
}

// Below 18 % oxygen, as the sheet shows it to a tenth, a mix cannot be
// breathed at the surface.
void warn_hypoxic(FillRecord* r, double o2) {
  double tenths = printed_tenths(o2);
  if (!(tenths < 180)) return;
  warn(r, {WARNING_HYPOXIC, tenths / 1000, 0,
           minimum_depth(o2, r->conditions.psi ? DEPTH_FEET : DEPTH_METRES)});
}

// Pure oxygen, or a top gas above 40 % oxygen, going into the cylinder
// wants a cylinder and valve in oxygen service.
void warn_oxygen_service(FillRecord* r, double oxygen, double top_added) {
  GasMix top = r->conditions.top;
  bool rich = top_added > 0 && top.o2 > 0.40;
  if (!(oxygen > 0) && !rich) return;
  warn(r, {WARNING_OXYGEN_SERVICE, rich ? top.o2 : 0, rich ? top.he : 0,
           oxygen > 0 ? oxygen : 0});
}

// No scuba cylinder is rated above 300 bar: such a number in bar was
// likely meant in psi.  The plan stands as the model allows.
void warn_pressure(FillRecord* r, double pressure) {
  if (!r->conditions.psi && pressure > 300)
    warn(r, {WARNING_PRESSURE, 0, 0, pressure});
}

// More than a point off in oxygen or helium is where an ideal plan
// misleads: an analyser shows it, and -r plans for it.
bool far_off(GasMix end, GasMix target) {
  return std::fabs(end.o2 - target.o2) > 0.01 ||
         std::fabs(end.he - target.he) > 0.01;
}

// A stick feeds the compressor at most its limit of oxygen, so the cylinder
// needs oxygen service only where that is above 40 %; the stick's own
// oxygen line always does, and the blender must shut it before the
// intake passes the limit.
void warn_stick_service(FillRecord* r) {
  const StickPlan& p = r->stick;
  bool rich = p.intake.o2 > 0.40;
  if (!rich && std::isnan(p.o2_setpoint)) return;
  warn(r, {WARNING_OXYGEN_SERVICE, rich ? p.intake.o2 : 0,
           rich ? p.intake.he : 0, r->conditions.stick_max});
}

// The free gas that the banks of the steps from first on could not give.
double short_gas(const FillRecord& r, int first) {
  double missing = 0;
  for (int i = first; i < STEP_GASES; ++i) {
    if (r.quantities.bank_count[i] > 0) missing += r.supply[i].short_gas;
  }
  return missing;
}

// Banks that run short leave the fill unfinished unless gas comes from
// elsewhere: the blender must know before the first valve is opened.
void warn_short(FillRecord* r, int first) {
  double missing = short_gas(*r, first);
  if (missing > 0) warn(r, {WARNING_SHORT, 0, 0, missing});
}

void plan_warnings(FillRecord* r) {
  warn_hypoxic(r, r->target.o2);
  if (r->conditions.method == METHOD_PARTIAL) {
    warn_oxygen_service(r, r->step[STEP_OXYGEN].add, r->step[STEP_TOP].add);
  } else {
    warn_stick_service(r);
  }
  if (r->has_real_result && far_off(r->real_result, r->target))
    warn(r, {WARNING_REAL_END, r->real_result.o2, r->real_result.he, 0});
  warn_pressure(r, r->target.pressure);
  warn_short(r, STEP_HELIUM);
}

// A station without a booster cannot finish a step that its banks leave
// short: the fill is refused at the first such step in the order filled,
// with the reading the banks bring the cylinder to (the last bank
// cylinder's closing one, or where the step starts when none flows).  0
// when the banks give all, or a booster makes up the rest.
int refuse_shortfall(FillRecord* r, int first) {
  if (!r->quantities.booster.none) return 0;
  double from = r->kind == FILL_TOPOFF ? r->start.pressure : r->start_reading;
  for (int k = 0; k < STEP_GASES; ++k) {
    int i = step_in_order(r->conditions, k);
    if (i < first) continue;
    const StepSupply& s = r->supply[i];
    if (r->quantities.bank_count[i] > 0 && s.short_gas > 0) {
      double reached =
          s.stop_count > 0 ? s.stop[s.stop_count - 1].reading : from;
      r->shortfall = {r->kind == FILL_TOPOFF,
                      static_cast<StepGas>(i),
                      reached,
                      false,
                      0,
                      false};
      return refuse(r, ERROR_SUPPLY, REASON_NO_BOOSTER);
    }
    from = r->step[i].reading;
  }
  return 0;
}

// The amount a top-off adds, as the sheet prints it: to a millionth of a
// unit, so that the difference of two typed decimals (200 - 150.3) is the
// decimal it stands for (49.7) and not its last-bit neighbour, which JSON
// would print in full.  Beyond a billion units a millionth is not kept.
double topoff_amount(double from, double to) {
  double added = to - from;
  if (!(std::fabs(added) < 1e9)) return added;
  return std::nearbyint(added * 1e6) / 1e6 + 0.0;
}

// The reading of a settled real-gas cylinder while it is at the fill
// temperature, in whole units; 0, or -1 when the model has no answer.
int hot_reading_of(GasMix mix, double reading, Conditions c, double* hot) {
  Moles m;
  if (moles_at_reading(mix, reading, c, &m) < 0) return -1;
  return hot_of_moles(m, c, hot);
}

// The banks of a plan's step deliver from the pressure the cylinder holds
// to the one it ends at, unrounded; where a stop or the booster ends at
// either, the readings shown are the plan's printed ones, so that the
// cylinder's reading beside a bank agrees with the step's.
void show_printed_readings(FillRecord* r, const PlanStep steps[STEP_GASES]) {
  double from = r->start_reading;
  for (int k = 0; k < STEP_GASES; ++k) {
    int i = step_in_order(r->conditions, k);
    const PlanStep& step = steps[i];
    double to = r->step[i].reading;
    StepSupply* s = &r->supply[i];
    for (int n = 0; n < s->stop_count; ++n) {
      if (s->stop[n].reading == step.reading) s->stop[n].reading = to;
    }
    if (s->boosted) {
      if (s->boost_from == step.before.pressure) s->boost_from = from;
      if (s->boost_to == step.reading) s->boost_to = to;
    }
    from = to;
  }
}

// A record worked out in full, for the fill asked for, or as a probe of
// the banks for another: a probe neither diagnoses a refusal nor offers
// what the banks make instead, and skips an ideal plan's real end and the
// label's figures.
enum Purpose { ASKED, PROBE };

// Follows a plan's printed steps, the last with c.top, from held of the
// start to each step's mix, and gives it its result and label: in the
// equation of state, or by ideal mixing and then on a real cylinder at
// 20 C; 0, or -1 with the refusal in the record.
int follow_plan(FillRecord* r, Conditions c, GasMix start, double held,
                double last, PlanStep steps[STEP_GASES],
                Purpose purpose = ASKED) {
  if (c.real) {
    if (follow_real(r, c, start, held, steps) < 0)
      return refuse(r, ERROR_MODEL, REASON_NO_ANSWER);
  } else {
    follow_ideal(r, held, c.top, steps);
    if (purpose == ASKED) follow_at_20(r, c, held, last);
  }
  const FillStep& end = r->step[STEP_TOP];
  r->result = {end.o2, end.he, last};
  if (purpose == ASKED && label_figures(r, r->result, c) < 0)
    return refuse(r, ERROR_MODEL, REASON_NO_ANSWER);
  return 0;
}

// The gas the compressor draws as it is followed: the intake as printed,
// with at least the oxygen that its air and helium alone give, which is
// what it holds while the oxygen is shut.
GasMix drawn_intake(const StickPlan& p) {
  GasMix in = p.intake;
  in.o2 = std::fmax(in.o2, AIR.o2 * (1 - in.he));
  return in;
}

// Free gas and cost of a stick fill: the nitrox stick's helium, and the
// intake's helium, pure oxygen and air, the air bringing all its nitrogen.
int take_stick_quantities(FillRecord* r, const PlanStep steps[STEP_GASES],
                          GasMix in) {
  const Quantities& q = r->quantities;
  if (!q.has_volume) return 0;
  Conditions c = r->conditions;
  double moved = free_gas(c, q.litres, steps[STEP_TOP].added);
  double air = moved * (1 - in.o2 - in.he) / AIR_N2;
  r->gas.he = free_gas(c, q.litres, steps[STEP_HELIUM].added) + moved * in.he;
  r->gas.o2 = std::fmax(moved * in.o2 - AIR.o2 * air, 0);
  r->gas.top = air;
  // The stick's air is the compressor's.
  if (q.has_prices) r->cost = fill_cost(r->gas, q.prices, true);
  if (!quantities_are_finite(*r, STEP_HELIUM))
    return refuse(r, ERROR_RANGE, REASON_QUANTITY_TOO_LARGE);
  return 0;
}

// A fill by mixing stick: the plan, then followed as printed to each
// step's mix and the free gas of each gas.  Refused, the reason and the
// nearest mix that a stick fill makes.
int plan_stick(GasMix target, GasMix start, Conditions c, Detail detail,
               FillRecord* r) {
  StickPlan* p = &r->stick;
  double last = round_bar(target.pressure) + 0.0;
  if (c.real && !within_model(last, c)) {
    r->step[STEP_TOP].reading = last;
    return refuse(r, ERROR_MODEL, REASON_ROUNDS_BEYOND_MODEL);
  }
  if (compute_stick(target, start, c, p) < 0) {
    if (p->fault == STICK_NO_ANSWER)
      return refuse(r, ERROR_MODEL, REASON_NO_ANSWER);
    Reason reason =
        p->fault == STICK_OVER_MAX ? REASON_STICK_OVER_MAX : REASON_UNREACHABLE;
    if (detail == DETAIL_AMOUNTS) return refuse(r, ERROR_UNREACHABLE, reason);
    Conditions partial = c;
    partial.method = METHOD_PARTIAL;
    if (reason == REASON_UNREACHABLE &&
        diagnose_refusal(target, start, partial, &r->diagnosis) < 0)
      return refuse(r, ERROR_MODEL, REASON_NO_ANSWER);
    r->has_nearest = nearest_stick(target, start, c, &r->nearest) == 0;
    return refuse(r, ERROR_UNREACHABLE, reason);
  }
  double held = p->start;
  r->start_reading = as_printed(held);
  r->vent = p->bled ? start.pressure + 0.0 - r->start_reading : 0;
  double he_reading = as_printed(p->he_reading);
  last = as_printed(p->reading);
  r->step[STEP_HELIUM] = {p->helium, he_reading, NAN, false, 0, 0};
  r->step[STEP_OXYGEN] = {0, he_reading, NAN, false, 0, 0};
  r->step[STEP_TOP] = {p->reading - p->he_reading, last, NAN, false, 0, 0};
  GasMix in = drawn_intake(*p);
  Conditions drawn = c;
  drawn.top = in;
  PlanStep steps[STEP_GASES];
  if (follow_plan(r, drawn, start, held, last, steps) < 0) return -1;
  if (take_stick_quantities(r, steps, in) < 0) return -1;
  plan_warnings(r);
  return 0;
}

void offer_plans(GasMix target, GasMix start, Quantities quantities,
                 FillRecord* r);
void offer_topoffs(GasMix start, double topoff_pressure, Quantities quantities,
                   FillRecord* r);

int fill_plan(GasMix target, GasMix start, Conditions c, Quantities quantities,
              Detail detail, Purpose purpose, FillRecord* r) {
  r->kind = FILL_PLAN;
  r->conditions = c;
  r->quantities = quantities;
  r->target = target;
  r->start = start;
  if (c.real && !within_model(target.pressure, c))
    return refuse(r, ERROR_MODEL, REASON_BEYOND_MODEL);
  if (c.method != METHOD_PARTIAL)
    return plan_stick(target, start, c, detail, r);
  if (compute_blend(target, start, c, &r->plan) < 0) {
    if (detail == DETAIL_AMOUNTS || purpose == PROBE)
      return refuse(r, ERROR_UNREACHABLE, REASON_UNREACHABLE);
    // Inputs in range that no plan reaches: what stands in the way, and
    // the nearest mix that plans.  Without a diagnosis the equation of
    // state had no answer.
    if (diagnose_refusal(target, start, c, &r->diagnosis) < 0)
      return refuse(r, ERROR_MODEL, REASON_NO_ANSWER);
    r->has_nearest = nearest_reachable(target, start, c, &r->nearest) == 0;
    return refuse(r, ERROR_UNREACHABLE, REASON_UNREACHABLE);
  }
  const BlendPlan& plan = r->plan;
  double typed = start.pressure + 0.0;
  double held = plan.bled ? plan.start : typed;
  r->start_reading = as_printed(plan.start);
  r->vent = plan.bled ? typed - r->start_reading : 0;
  double total = plan.start;
  const double add[STEP_GASES] = {plan.he, plan.o2, plan.top};
  for (int k = 0; k < STEP_GASES; ++k) {
    int i = step_in_order(c, k);
    total += add[i];
    r->step[i].add = add[i];
    r->step[i].reading = as_printed(total);
    r->step[i].hot_reading = NAN;
  }
  double last = r->step[STEP_TOP].reading;
  // A target just below the model's limit can round to a reading just
  // above it, where the plan cannot be followed: refused, whether or not
  // the steps are followed.
  if (c.real && !within_model(last, c))
    return refuse(r, ERROR_MODEL, REASON_ROUNDS_BEYOND_MODEL);
  if (detail == DETAIL_AMOUNTS) return 0;
  PlanStep steps[STEP_GASES];
  if (follow_plan(r, c, start, held, last, steps, purpose) < 0) return -1;
  // A plan made to end at the target has nothing left to say of it.
  if (!c.real && !c.last_at_target)
    r->fill_last_to_target = last != as_printed(target.pressure);
  if (take_quantities(r, steps, STEP_HELIUM) < 0) return -1;
  show_printed_readings(r, steps);
  if (refuse_shortfall(r, STEP_HELIUM) < 0) {
    if (purpose == ASKED) offer_plans(target, start, quantities, r);
    return -1;
  }
  plan_warnings(r);
  return 0;
}

int fill_topoff(GasMix start, double topoff_pressure, Conditions c,
                Quantities quantities, Detail detail, Purpose purpose,
                FillRecord* r) {
  r->kind = FILL_TOPOFF;
  r->conditions = c;
  r->quantities = quantities;
  r->start = start;
  r->target = {0, 0, topoff_pressure};
  if (c.real && !within_model(topoff_pressure, c))
    return refuse(r, ERROR_MODEL, REASON_BEYOND_MODEL);
  if (compute_topoff(start, topoff_pressure, c, &r->topoff) < 0)
    return refuse(r, ERROR_MODEL, REASON_NO_ANSWER);
  r->topoff_result = {r->topoff.o2, r->topoff.he, topoff_pressure};
  // The one line of a top-off needs no label; its density costs a solve.
  if (detail == DETAIL_STEPS && label_figures(r, r->topoff_result, c) < 0)
    return refuse(r, ERROR_MODEL, REASON_NO_ANSWER);
  // The one addition, in the top gas's slot, with its hot reading.
  FillStep* top = &r->step[STEP_TOP];
  top->add = topoff_amount(start.pressure, topoff_pressure);
  top->reading = topoff_pressure;
  top->hot_reading = NAN;
  if (c.hot && hot_reading_of(r->topoff_result, topoff_pressure, c,
                              &top->hot_reading) < 0)
    return refuse(r, ERROR_MODEL, REASON_NO_ANSWER);
  set_mix(top, r->topoff.o2, r->topoff.he, 1 - r->topoff.o2 - r->topoff.he);
  warn_hypoxic(r, r->topoff.o2);
  warn_oxygen_service(r, 0, top->add);
  warn_pressure(r, topoff_pressure);
  if (!quantities.has_volume) return 0;
  PlanStep steps[STEP_GASES];
  if (plan_step(c, start, c.top, topoff_pressure, &steps[STEP_TOP]) < 0)
    return refuse(r, ERROR_MODEL, REASON_NO_ANSWER);
  if (take_quantities(r, steps, STEP_TOP) < 0) return -1;
  if (refuse_shortfall(r, STEP_TOP) < 0) {
    if (purpose == ASKED) offer_topoffs(start, topoff_pressure, quantities, r);
    return -1;
  }
  warn_short(r, STEP_TOP);
  return 0;
}

// The most halvings of a search for the highest whole pressure that the
// banks fill: enough for any range of whole pressures below 2^60.
constexpr int OFFER_STEPS = 60;

// The highest whole pressure from low up to high at which fills holds, or
// NaN when there is none or the search does not close within its bound.
// The pressures that the banks fill run from the lowest up to the highest:
// every reading of a plan rises with the pressure it fills to (and a start
// bled for a lower target starts lower), and banks that bring a cylinder
// from one reading up to another bring it from a lower one to a lower one.
template <typename Fills>
double highest_filled(double low, double high, Fills fills) {
  double yes = low - 1;  // the highest known to fill; below low, none yet
  for (int n = 0; n < OFFER_STEPS && yes < high; ++n) {
    double middle = yes + std::ceil((high - yes) / 2);
    if (fills(middle)) {
      yes = middle;
    } else {
      high = middle - 1;
    }
  }
  return yes >= low && yes == high ? yes : NAN;
}

// The whole pressures a fill from start may be lowered to: from the start's
// (a target below it is refused) up to the last one below the pressure
// asked for.
double lowest_offer(GasMix start) {
  return std::fmax(1, std::ceil(start.pressure)) + 0.0;
}

void offer_pressure(FillRecord* r, double pressure) {
  r->shortfall.has_pressure = !std::isnan(pressure);
  r->shortfall.pressure = r->shortfall.has_pressure ? pressure : 0;
}

// What the banks make without a booster in place of the plan refused: the
// same mix at the highest whole pressure they fill, and the whole target
// filled oxygen first, where that is the order that runs short.
void offer_plans(GasMix target, GasMix start, Quantities quantities,
                 FillRecord* r) {
  Conditions c = r->conditions;
  bool start_given = r->start_given;
  auto fills = [&](GasMix mix, Conditions conditions) {
    FillRecord probe = {};
    probe.start_given = start_given;
    return fill_plan(mix, start, conditions, quantities, DETAIL_STEPS, PROBE,
                     &probe) == 0;
  };
  offer_pressure(
      r, highest_filled(lowest_offer(start), std::ceil(target.pressure) - 1,
                        [&](double pressure) {
                          GasMix lower = target;
                          lower.pressure = pressure;
                          return fills(lower, c);
                        }));
  Conditions o2_first = c;
  o2_first.o2_first = true;
  r->shortfall.o2_first = !c.o2_first && fills(target, o2_first);
}

// The same for a top-off: the highest whole pressure to top off to that
// the top gas's bank fills without a booster.
void offer_topoffs(GasMix start, double topoff_pressure, Quantities quantities,
                   FillRecord* r) {
  Conditions c = r->conditions;
  offer_pressure(
      r, highest_filled(lowest_offer(start), std::ceil(topoff_pressure) - 1,
                        [&](double pressure) {
                          FillRecord probe = {};
                          return fill_topoff(start, pressure, c, quantities,
                                             DETAIL_AMOUNTS, PROBE,
                                             &probe) == 0;
                        }));
  r->shortfall.o2_first = false;
}

}  // namespace

int compute_fill_plan(GasMix target, GasMix start, Conditions c,
                      Quantities quantities, Detail detail, FillRecord* r) {
  return fill_plan(target, start, c, quantities, detail, ASKED, r);
}

int compute_fill_topoff(GasMix start, double topoff_pressure, Conditions c,
                        Quantities quantities, FillRecord* r, Detail detail) {
  return fill_topoff(start, topoff_pressure, c, quantities, detail, ASKED, r);
}

int compute_fill_best(double depth, DepthUnit unit, BestLimits limits,
                      Conditions c, FillRecord* r) {
  r->kind = FILL_BEST;
  r->conditions = c;
  double deepest = unit == DEPTH_FEET ? DEEPEST_FEET : DEEPEST_METRES;
  if (!(depth <= deepest)) {
    r->best = {};
    r->best.depth = depth;
    r->best.unit = unit;
    r->best.limits = limits;
    r->best.failed = BREAKS_DENSITY;
    return refuse(r, ERROR_RANGE, REASON_NO_MIX_AT_DEPTH);
  }
  if (compute_best(depth, unit, limits, &r->best) == 0) return 0;
  if (r->best.no_state) return refuse(r, ERROR_MODEL, REASON_NO_ANSWER);
  if (limits.standard_count > 0)
    return refuse(r, ERROR_RANGE, REASON_NO_STANDARD_GAS);
  return refuse(r, ERROR_RANGE, REASON_NO_MIX_AT_DEPTH);
}
