#include <cmath>
#include <cstdio>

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
    std::fprintf(out, "Model:   GERG-2008 at %.1f C, gauge readings in %s",
                 c.temperature, unit_of(c));
    if (c.hot) std::fprintf(out, ", hot at %.1f C", c.fill_temperature);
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

void print_step(std::FILE* out, const FillRecord& r, int i) {
  static constexpr const char* NAMES[] = {"Helium ", "Oxygen "};
  const FillStep& s = r.step[i];
  const char* unit = unit_of(r.conditions);
  std::fputs("  ", out);
  if (i == STEP_TOP) {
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
}

// More than a point off in oxygen or helium is where an ideal plan
// misleads: an analyser shows it, and -r plans for it.
bool far_off(GasMix end, GasMix target) {
  return std::fabs(end.o2 - target.o2) > 0.01 ||
         std::fabs(end.he - target.he) > 0.01;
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
  std::fputs("\n", out);
  print_start(out, r);
  for (int i = 0; i < STEP_GASES; ++i) print_step(out, r, i);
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
      if (far_off(r.real_result, r.target))
        std::fputs("         more than a point off the target: plan with -r\n",
                   out);
    } else {
      std::fputs("beyond GERG-2008's 350 bar\n", out);
    }
  }
  const char* depth = r.conditions.psi ? "ft" : "m";
  if (std::isnan(r.mod_14)) {
    std::fputs("MOD:     none, the mix holds no oxygen\n", out);
  } else {
    std::fprintf(out, "MOD:     %.0f %s at ppO2 1.4, %.0f %s at ppO2 1.6\n",
                 r.mod_14, depth, r.mod_16, depth);
  }
}

void print_topoff(std::FILE* out, const FillRecord& r) {
  const char* unit = unit_of(r.conditions);
  std::fputs("Top-off: ", out);
  print_mix(out, r.start.o2, r.start.he);
  std::fprintf(out, " at %g %s, up to %g %s\n", r.start.pressure, unit,
               r.target.pressure, unit);
  print_model(out, r.conditions);
  std::fputs("\n  ", out);
  print_top_name(out, r.conditions.top);
  std::fprintf(out, " add %g %s, fill to %g %s\n\n",
               r.target.pressure - r.start.pressure, unit, r.target.pressure,
               unit);
  std::fputs("Result:  ", out);
  print_mix(out, r.topoff_result.o2, r.topoff_result.he);
  std::fprintf(out, " at %g %s\n", r.target.pressure, unit);
}

}  // namespace

void render_sheet(const FillRecord& record, Words words, std::FILE* out) {
  (void)words;
  if (record.kind == FILL_PLAN) print_plan(out, record);
  if (record.kind == FILL_TOPOFF) print_topoff(out, record);
}
