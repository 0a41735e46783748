#include <cmath>
#include <cstdio>

#include "report/report.h"

// The safety notes in words.  The sheet prints them after "Warning: " and
// JSON gives them as each note's message, so the words are written once,
// here; the page shows JSON's.  A blender reads them at the panel: each
// names what is wrong and what to do, in one line.

namespace {

// The top gas as the sheet names it, by its percentages.
void name_gas(double o2, double he, char* text, int size) {
  std::snprintf(text, size, "%g/%g", o2 * 100 + 0.0, he * 100 + 0.0);
}

void describe_hypoxic(const FillRecord& r, const FillWarning& w, char* text,
                      int size) {
  if (std::isnan(w.value)) {
    std::snprintf(text, size,
                  "the mix holds no oxygen: it cannot be breathed at any "
                  "depth");
    return;
  }
  // Both numbers are small and whole (the oxygen in tenths, the depth under
  // 6000), so they print as integers, which costs a fraction of printing a
  // double.
  long tenths = std::lround(w.o2 * 1000);
  std::snprintf(text, size,
                "hypoxic, %ld.%ld %% oxygen: breathe it only from %ld %s down "
                "(ppO2 0.18)",
                tenths / 10, tenths % 10, std::lround(w.value),
                r.conditions.psi ? "ft" : "m");
}

// A stick's intake above 40 % oxygen fills the cylinder with it; below,
// only the stick's own line carries pure oxygen, and the analyser is what
// keeps the compressor within its limit.
void describe_stick_service(const FillWarning& w, char* text, int size) {
  if (w.o2 > 0) {
    std::snprintf(text, size,
                  "%.1f %% oxygen goes in: the cylinder and valve must be in "
                  "oxygen service",
                  w.o2 * 100 + 0.0);
    return;
  }
  std::snprintf(text, size,
                "pure oxygen feeds the stick: shut it before the intake "
                "passes %g %% O2",
                w.value * 100 + 0.0);
}

void describe_oxygen_service(const FillWarning& w, char* text, int size) {
  constexpr char SERVICE[] = "the cylinder and valve must be in oxygen service";
  bool pure = w.value > 0;
  bool rich = w.o2 > 0;
  if (!rich) {
    std::snprintf(text, size, "pure oxygen goes in: %s", SERVICE);
    return;
  }
  char top[32];
  name_gas(w.o2, w.he, top, sizeof top);
  if (pure) {
    std::snprintf(text, size,
                  "pure oxygen and %s, above 40 %% oxygen, go in: %s", top,
                  SERVICE);
  } else {
    std::snprintf(text, size, "%s, above 40 %% oxygen, goes in: %s", top,
                  SERVICE);
  }
}

// The gases whose banks ran short, in the order filled, each with the free
// gas missing: "30 l of helium and 4 l of oxygen".
void describe_short(const FillRecord& r, char* text, int size) {
  Conditions c = r.conditions;
  int listed = 0;
  int shorts = 0;
  for (int i = 0; i < STEP_GASES; ++i)
    shorts += r.quantities.bank_count[i] > 0 && r.supply[i].short_gas > 0;
  int used = std::snprintf(text, size, "the banks lack");
  for (int k = 0; k < STEP_GASES && used >= 0 && used < size; ++k) {
    int i = step_in_order(c, k);
    if (r.quantities.bank_count[i] == 0 || !(r.supply[i].short_gas > 0))
      continue;
    char name[32];
    describe_gas_name(c, i, name, sizeof name);
    char gas[FREE_GAS_SIZE];
    describe_free_gas(c, r.supply[i].short_gas, gas, sizeof gas);
    ++listed;
    const char* joint = listed == 1 ? " " : listed == shorts ? " and " : ", ";
    used +=
        std::snprintf(text + used, size - used, "%s%s of %s", joint, gas, name);
  }
  if (used >= 0 && used < size)
    std::snprintf(text + used, size - used,
                  ": the rest must come from elsewhere");
}

// A day kept as the number YYYYMMDD, written YYYY-MM-DD.
void print_day(double day, char* text, int size) {
  long n = std::lround(day);
  std::snprintf(text, size, "%04ld-%02ld-%02ld", n / 10000, n / 100 % 100,
                n % 100);
}

// A cylinder past its test or inspection is not to be filled: the note
// names the day each was due, as the log's refusal does.
void describe_cylinder_due(const FillWarning& w, char* text, int size) {
  char test[32];
  char inspection[32];
  print_day(w.o2, test, sizeof test);
  print_day(w.he, inspection, sizeof inspection);
  if (w.o2 > 0 && w.he > 0) {
    std::snprintf(text, size,
                  "the cylinder was due for its test on %s and its "
                  "inspection on %s: it may not be filled until it has "
                  "passed them",
                  test, inspection);
  } else {
    std::snprintf(text, size,
                  "the cylinder was due for its %s on %s: it may not be "
                  "filled until it has passed it",
                  w.o2 > 0 ? "test" : "inspection",
                  w.o2 > 0 ? test : inspection);
  }
}

}  // namespace

void describe_gas_name(Conditions conditions, int step, char* text, int size) {
  if (step == STEP_HELIUM) {
    std::snprintf(text, size, "helium");
  } else if (step == STEP_OXYGEN) {
    std::snprintf(text, size, "oxygen");
  } else if (is_air(conditions.top)) {
    std::snprintf(text, size, "air");
  } else {
    name_gas(conditions.top.o2, conditions.top.he, text, size);
  }
}

void describe_free_gas(Conditions conditions, double gas, char* text,
                       int size) {
  if (conditions.psi) {
    std::snprintf(text, size, "%.1f cf", gas + 0.0);
  } else {
    std::snprintf(text, size, "%.0f l", gas + 0.0);
  }
}

const char* warning_code_name(WarningCode code) {
  switch (code) {
    case WARNING_HYPOXIC:
      return "hypoxic";
    case WARNING_OXYGEN_SERVICE:
      return "oxygen-service";
    case WARNING_REAL_END:
      return "real-end";
    case WARNING_PRESSURE:
      return "pressure";
    case WARNING_SHORT:
      return "short";
    case WARNING_CYLINDER_DUE:
      return "cylinder-due";
  }
  return "warning";
}

void describe_warning(const FillRecord& r, const FillWarning& w, char* text,
                      int size) {
  switch (w.code) {
    case WARNING_HYPOXIC:
      describe_hypoxic(r, w, text, size);
      return;
    case WARNING_OXYGEN_SERVICE:
      if (r.conditions.method != METHOD_PARTIAL) {
        describe_stick_service(w, text, size);
      } else {
        describe_oxygen_service(w, text, size);
      }
      return;
    case WARNING_REAL_END:
      std::snprintf(text, size,
                    "in a real cylinder (GERG-2008 at 20 C) this ideal-gas "
                    "plan ends %.1f/%.1f, more than a point off the target: "
                    "plan with -r",
                    w.o2 * 100 + 0.0, w.he * 100 + 0.0);
      return;
    case WARNING_PRESSURE:
      std::snprintf(text, size,
                    "no scuba cylinder holds %g bar: if these are psi, plan "
                    "with --psi",
                    w.value);
      return;
    case WARNING_SHORT:
      describe_short(r, text, size);
      return;
    case WARNING_CYLINDER_DUE:
      describe_cylinder_due(w, text, size);
      return;
  }
  std::snprintf(text, size, "check the plan");
}
