#include <cmath>
#include <cstdio>

#include "report/best_report.h"
#include "report/report.h"

namespace {

const char* unit_of(Conditions c) { return c.psi ? "psi" : "bar"; }

// Percentages to one decimal, as an analyser shows them; adding zero keeps
// a -0 from printing as "-0.0".
void print_mix(std::FILE* out, double o2, double he) {
  std::fprintf(out, "%.1f/%.1f", o2 * 100 + 0.0, he * 100 + 0.0);
}

// The top gas's name: air, or its percentages.
void print_top_name(std::FILE* out, GasMix top) {
  if (is_air(top)) {
    std::fputs("Air    ", out);
  } else {
    char name[32];
    std::snprintf(name, sizeof name, "%g/%g", top.o2 * 100 + 0.0,
                  top.he * 100 + 0.0);
    std::fprintf(out, "%-7s", name);
  }
}

void print_model(std::FILE* out, Conditions c) {
  if (c.real) {
    std::fputs("Model:   GERG-2008 at ", out);
    print_fixed(out, c.temperature, 1);
    std::fprintf(out, " C, gauge readings in %s", unit_of(c));
    if (c.hot) {
      std::fputs(", hot at ", out);
      print_fixed(out, c.fill_temperature, 1);
      std::fputs(" C", out);
    }
    std::fputs("\n", out);
  } else {
    std::fprintf(out, "Model:   ideal gas, gauge readings in %s\n", unit_of(c));
  }
}

void print_start(std::FILE* out, const FillRecord& r) {
  const char* unit = unit_of(r.conditions);
  std::fputs("  Start   ", out);
  if (r.vent > 0) {
    std::fprintf(out, "bleed from %g to %.0f %s, vent %g %s\n",
                 r.start.pressure, r.start_reading, unit, r.vent, unit);
  } else if (!r.start_given) {
    std::fprintf(out, "%s cylinder at %.0f %s, no bleed needed\n",
                 r.conditions.real ? "an air-filled" : "an empty",
                 r.start_reading, unit);
  } else {
    std::fprintf(out, "at %.0f %s (", r.start_reading, unit);
    print_mix(out, r.start.o2, r.start.he);
    std::fputs("), no bleed needed\n", out);
  }
}

// Free gas as a blender counts it: whole litres, or cubic feet to a tenth.
void print_gas(std::FILE* out, Conditions c, double q) {
  char text[FREE_GAS_SIZE];
  describe_free_gas(c, q, text, sizeof text);
  std::fputs(text, out);
}

// The names of the gases as the sheet's quantities list them.
void print_gas_name(std::FILE* out, Conditions c, int i) {
  char name[32];
  describe_gas_name(c, i, name, sizeof name);
  std::fputs(name, out);
}

// How the banks delivered one step: each bank cylinder opened, from and to
// its reading, the cylinder's reading after it; the booster; what is short.
// Bank readings are rounded to whole units, like the gauges they are read on.
void print_supply(std::FILE* out, const FillRecord& r, int i) {
  if (r.quantities.bank_count[i] == 0) return;
  const StepSupply& s = r.supply[i];
  const char* unit = unit_of(r.conditions);
  for (int k = 0; k < s.stop_count; ++k) {
    const SupplyStop& stop = s.stop[k];
    std::fprintf(
        out, "          bank %d: %.0f -> %.0f %s, cylinder at %.0f %s\n",
        stop.bank, round_bar(stop.from) + 0.0, round_bar(stop.to) + 0.0, unit,
        round_bar(stop.reading) + 0.0, unit);
  }
  if (s.stop_count == 0 && r.step[i].add > 0)
    std::fputs("          no bank cylinder above the cylinder's reading\n",
               out);
  if (s.boosted) {
    std::fprintf(out, "          booster: %.0f -> %.0f %s, ",
                 round_bar(s.boost_from) + 0.0, round_bar(s.boost_to) + 0.0,
                 unit);
    print_gas(out, r.conditions, s.boost_gas);
    std::fputs(" of free gas\n", out);
  }
  if (s.short_gas > 0) {
    std::fputs("          SHORT: the bank lacks ", out);
    print_gas(out, r.conditions, s.short_gas);
    std::fputs("; the plan goes on as if it came from elsewhere\n", out);
  }
}

void print_quantities(std::FILE* out, const FillRecord& r) {
  const Quantities& q = r.quantities;
  if (!q.has_volume) return;
  Conditions c = r.conditions;
  const double gas[STEP_GASES] = {r.gas.he, r.gas.o2, r.gas.top};
  const double cost[STEP_GASES] = {r.cost.he, r.cost.o2, r.cost.top};
  int first = r.kind == FILL_TOPOFF ? STEP_TOP : STEP_HELIUM;
  std::fprintf(out, "Volume:  %g l of water\n", q.litres);
  std::fputs("Gas:     ", out);
  for (int i = first; i < STEP_GASES; ++i) {
    if (i != first) std::fputs(", ", out);
    print_gas_name(out, c, i);
    std::fputs(" ", out);
    print_gas(out, c, gas[i]);
  }
  std::fputs(c.psi ? " (free gas at 14.696 psi, 70 F)\n"
                   : " (free gas at 1.01325 bar, 15 C)\n",
             out);
  if (q.has_prices) {
    std::fputs("Cost:    ", out);
    for (int i = first; i < STEP_GASES; ++i) {
      print_gas_name(out, c, i);
      std::fprintf(out, " %.2f, ", cost[i] + 0.0);
    }
    std::fprintf(out, "total %.2f\n", r.cost.total + 0.0);
  }
  bool any = false;
  for (int i = 0; i < STEP_GASES; ++i) {
    if (q.bank_count[i] == 0) continue;
    std::fputs(any ? "; " : "Banks:   ", out);
    any = true;
    print_gas_name(out, c, i);
    for (int k = 0; k < q.bank_count[i]; ++k)
      std::fprintf(out, "%s%.0f", k == 0 ? " " : ", ",
                   round_bar(q.bank[i][k].reading) + 0.0);
    std::fprintf(out, " %s", unit_of(c));
  }
  if (any) std::fputs(" left in the banks\n", out);
}

// A stick's intake as the blender sets it: the mix, and the analyser's
// oxygen reading to open each gas to, in the order they are opened.
void print_intake(std::FILE* out, const StickPlan& p) {
  std::fputs("          intake ", out);
  print_mix(out, p.intake.o2, p.intake.he);
  bool helium = !std::isnan(p.he_setpoint);
  bool oxygen = !std::isnan(p.o2_setpoint);
  std::fputs(helium || oxygen ? ": open" : ": air alone", out);
  if (helium) {
    std::fprintf(out, " helium to %.1f %% O2", p.he_setpoint * 100);
    std::fputs(oxygen ? "," : ", no oxygen", out);
  }
  if (oxygen) std::fprintf(out, " oxygen to %.1f %% O2", p.o2_setpoint * 100);
  std::fputs("\n", out);
}

void print_step(std::FILE* out, const FillRecord& r, int i) {
  static constexpr const char* NAMES[] = {"Helium ", "Oxygen "};
  const FillStep& s = r.step[i];
  const char* unit = unit_of(r.conditions);
  bool stick = r.conditions.method != METHOD_PARTIAL;
  std::fputs("  ", out);
  if (i == STEP_TOP && stick) {
    std::fputs("Stick  ", out);
  } else if (i == STEP_TOP) {
    print_top_name(out, r.conditions.top);
  } else {
    std::fputs(NAMES[i], out);
  }
  std::fprintf(out, " add %4.0f %s, fill to %4.0f %s", s.add, unit, s.reading,
               unit);
  if (!std::isnan(s.hot_reading))
    std::fprintf(out, " (hot %4.0f)", s.hot_reading);
  std::fputs("   mix ", out);
  if (s.has_mix) {
    print_mix(out, s.o2, s.he);
  } else {
    std::fputs("none yet", out);
  }
  std::fputs("\n", out);
  if (i == STEP_TOP && stick) print_intake(out, r.stick);
  print_supply(out, r, i);
}

// How a stick fill goes in, and the compressor's limit of oxygen.
void print_method(std::FILE* out, Conditions c) {
  if (c.method == METHOD_PARTIAL) return;
  std::fprintf(out, "Method:  %s, oxygen at most %g %%\n",
               c.method == METHOD_STICK
                   ? "trimix stick at the compressor's intake"
                   : "helium by partial pressure, then a nitrox stick",
               c.stick_max * 100 + 0.0);
}

// The figures of the result for its label: the MODs, and at the one for
// ppO2 1.4 its END and density.
void print_label(std::FILE* out, const FillRecord& r) {
  const char* depth = r.conditions.psi ? "ft" : "m";
  if (std::isnan(r.mod_14)) {
    std::fputs("MOD:     none, the mix holds no oxygen\n", out);
    return;
  }
  std::fprintf(out, "MOD:     %.0f %s at ppO2 1.4, %.0f %s at ppO2 1.6\n",
               r.mod_14, depth, r.mod_16, depth);
  std::fprintf(out, "END:     %.1f %s at %.0f %s (oxygen narcotic)\n",
               r.end_14 + 0.0, depth, r.mod_14, depth);
  std::fprintf(out, "Density: %.2f g/l at %.0f %s (GERG-2008 at 20 C)\n",
               r.density_14, r.mod_14, depth);
}

// The safety notes stand under the heading, where they are read before the
// first valve is opened.  The real end of an ideal plan keeps its place
// under the result, which it qualifies.
void print_warnings(std::FILE* out, const FillRecord& r) {
  for (int i = 0; i < r.warning_count; ++i) {
    if (r.warning[i].code == WARNING_REAL_END) continue;
    char text[WARNING_SIZE];
    describe_warning(r, r.warning[i], text, sizeof text);
    std::fprintf(out, "Warning: %s\n", text);
  }
}

void print_plan(std::FILE* out, const FillRecord& r) {
  const char* unit = unit_of(r.conditions);
  std::fputs("Fill:    ", out);
  print_mix(out, r.target.o2, r.target.he);
  std::fprintf(out, " at %g %s from ", r.target.pressure, unit);
  if (r.start_given) {
    print_mix(out, r.start.o2, r.start.he);
    std::fprintf(out, " at %g %s\n", r.start.pressure, unit);
  } else {
    std::fputs("an empty cylinder\n", out);
  }
  print_model(out, r.conditions);
  print_method(out, r.conditions);
  print_warnings(out, r);
  std::fputs("\n", out);
  print_start(out, r);
  // A stick fill is the nitrox stick's helium, if any, and the compressor;
  // the steps of a partial-pressure fill are in the order filled.
  for (int k = 0; k < STEP_GASES; ++k) {
    int i = step_in_order(r.conditions, k);
    if (step_is_made(r.conditions, i)) print_step(out, r, i);
  }
  std::fputs("\n", out);
  std::fputs("Result:  ", out);
  print_mix(out, r.result.o2, r.result.he);
  std::fprintf(out, " at %.0f %s\n", r.result.pressure, unit);
  if (r.fill_last_to_target)
    std::fprintf(out,
                 "         the amounts add up to %.0f %s: fill the last gas "
                 "to %g %s\n",
                 r.result.pressure, unit, r.target.pressure, unit);
  if (!r.conditions.real) {
    std::fputs("Real:    ", out);
    if (r.has_real_result) {
      print_mix(out, r.real_result.o2, r.real_result.he);
      std::fputs(" in a real cylinder (GERG-2008 at 20 C)\n", out);
      if (has_warning(r, WARNING_REAL_END))
        std::fputs("         more than a point off the target: plan with -r\n",
                   out);
    } else {
      std::fputs("beyond GERG-2008's 350 bar\n", out);
    }
  }
  print_label(out, r);
  print_quantities(out, r);
}

void print_topoff(std::FILE* out, const FillRecord& r) {
  const char* unit = unit_of(r.conditions);
  std::fputs("Top-off: ", out);
  print_mix(out, r.start.o2, r.start.he);
  std::fprintf(out, " at %g %s, up to %g %s\n", r.start.pressure, unit,
               r.target.pressure, unit);
  print_model(out, r.conditions);
  print_warnings(out, r);
  std::fputs("\n  ", out);
  print_top_name(out, r.conditions.top);
  const FillStep& s = r.step[STEP_TOP];
  std::fprintf(out, " add %g %s, fill to %g %s", s.add, unit, s.reading, unit);
  if (!std::isnan(s.hot_reading))
    std::fprintf(out, " (hot %.0f)", s.hot_reading);
  std::fputs("\n", out);
  print_supply(out, r, STEP_TOP);
  std::fputs("\nResult:  ", out);
  print_mix(out, r.topoff_result.o2, r.topoff_result.he);
  std::fprintf(out, " at %g %s\n", r.target.pressure, unit);
  print_label(out, r);
  print_quantities(out, r);
}

}  // namespace

void render_sheet(const FillRecord& record, Words words, std::FILE* out) {
  (void)words;
  if (record.kind == FILL_PLAN) print_plan(out, record);
  if (record.kind == FILL_TOPOFF) print_topoff(out, record);
  if (record.kind == FILL_BEST) render_best_sheet(record.best, out);
  if (record.log_id > 0)
    std::fprintf(
        out, "Logged:  fill %lld%s\n", record.log_id,
        record.past_fill ? ", recorded as a past fill; banks unchanged" : "");
}
