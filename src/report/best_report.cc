/*
 * Turns the record of a best mix into a single line, a sheet or JSON members, and only reads the
 * record. Gas shares are held in tenths of a percent and divided by 10 on the way out. A
 * standard_count above zero switches the sheet and the JSON from explaining the oxygen and helium
 * to listing the standard gases with the limits each breaks. The JSON functions add members to an
 * object their caller has already opened, so call order is member order.
 */
#include "report/best_report.h"

#include <cmath>
#include <cstring>

namespace {

// A figure to so many decimals as printf rounds it, without a minus sign
// on a zero: an END just above the surface rounds to 0.0, not -0.0.
void print_fixed(std::FILE* out, double x, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, x);
  // Text made up only of '-', '0' and '.' is a zero: -0.04 to one decimal gives "-0.0" and loses
  // its sign, while "-0.5" keeps it.
  bool zero = std::strspn(text, "-0.") == std::strlen(text);
  std::fputs(zero && text[0] == '-' ? text + 1 : text, out);
}

// What decided the oxygen and the helium, in the words of the sheet and of
// the JSON.
const char* by_name(BestBy by) {
  switch (by) {
    case BY_PPO2:
      return "ppo2";
    case BY_END:
      return "end";
    case BY_DENSITY:
      return "density";
    case BY_STANDARD:
      return "standard";
    case BY_NONE:
      break;
  }
  return "none";
}

void print_oxygen(std::FILE* out, const BestRecord& b) {
  std::fprintf(out, "  Oxygen  %g %%, ", b.o2_tenths / 10.0);
  std::fputs(b.o2_by == BY_PPO2 ? "decided by ppO2\n"
                                : "all there is: ppO2 keeps its limit\n",
             out);
}

void print_helium(std::FILE* out, const BestRecord& b) {
  std::fprintf(out, "  Helium  %g %%, ", b.he_tenths / 10.0);
  if (b.he_by == BY_END) {
    std::fputs("decided by END\n", out);
  } else if (b.he_by == BY_DENSITY) {
    // With he_tenths 450 and he_for_end_tenths 380 this reads 45 %, then 38 % for END alone,
    // showing what the density limit adds.
    std::fprintf(out, "decided by density; END alone needs %g %%\n",
                 b.he_for_end_tenths / 10.0);
  } else {
    std::fputs("none needed\n", out);
  }
}

void print_candidates(std::FILE* out, const BestRecord& b) {
  // The standard gases and candidate_breaks run in parallel, and chosen is an index into the same
  // list.
  for (int i = 0; i < b.limits.standard_count; ++i) {
    char gas[32];
    describe_gas(b.limits.standard[i], gas, sizeof gas);
    std::fprintf(out, "  %-7s ", gas);
    if (b.candidate_breaks[i] != BREAKS_NOTHING) {
      char breaks[64];
      describe_breaks(b.candidate_breaks[i], breaks, sizeof breaks);
      std::fprintf(out, "breaks %s\n", breaks);
    } else {
      std::fputs(
          i == b.chosen ? "keeps the limits: chosen\n" : "keeps the limits\n",
          out);
    }
  }
}

void limits_json(JsonWriter* w, const BestLimits& l) {
  json_begin_object(w, "limits");
  json_number(w, "ppo2", l.ppo2);
  json_number(w, "end", l.end);
  json_bool(w, "o2_narcotic", l.o2_narcotic);
  json_number(w, "density", l.density);
  json_end_object(w);
}

// Opens no object itself, so a caller can put further members beside the two, as the standard list
// does with "breaks".
void gas_members(JsonWriter* w, StandardGas gas) {
  json_number(w, "o2", gas.o2_tenths / 10.0);
  json_number(w, "he", gas.he_tenths / 10.0);
}

}  // namespace

const char* depth_unit_name(DepthUnit unit) {
  return unit == DEPTH_FEET ? "ft" : "m";
}

void describe_gas(StandardGas gas, char* text, int size) {
  // %g drops a trailing zero: 210 and 0 give "21/0", 205 and 0 give "20.5/0".
  std::snprintf(text, size, "%g/%g", gas.o2_tenths / 10.0,
                gas.he_tenths / 10.0);
}

void describe_breaks(unsigned breaks, char* text, int size) {
  // Indexed by bit number, so the order must follow the bits of breaks; render_standard_json keeps
  // a list in the same order.
  static constexpr const char* NAMES[] = {"ppO2", "END", "density", "hypoxic"};
  int used = 0;
  text[0] = '\0';
  for (int bit = 0; bit < 4 && used >= 0 && used < size; ++bit) {
    if ((breaks & (1u << bit)) == 0) continue;
    // snprintf returns the length it wanted, so a cut text pushes used to size or beyond and the
    // loop ends before size - used can reach zero. Breaks of 3 give "ppO2" (used 4), then ", END"
    // (used 9).
    used += std::snprintf(text + used, size - used, "%s%s",
                          used == 0 ? "" : ", ", NAMES[bit]);
  }
}

void render_best_compact(const BestRecord& b, std::FILE* out) {
  char gas[32];
  describe_gas({b.o2_tenths, b.he_tenths}, gas, sizeof gas);
  std::fprintf(out, "%s\n", gas);
}

void render_best_sheet(const BestRecord& b, std::FILE* out) {
  const char* unit = depth_unit_name(b.unit);
  const BestLimits& l = b.limits;
  const BestFigures& f = b.figures;
  char gas[32];
  describe_gas({b.o2_tenths, b.he_tenths}, gas, sizeof gas);
  std::fprintf(out, "Best:    %s for %g %s%s\n", gas, b.depth, unit,
               l.standard_count > 0 ? ", of the standard gases" : "");
  std::fprintf(out, "Limits:  ppO2 %g, END %g %s (oxygen %s), density %g g/l\n",
               l.ppo2, l.end, unit, l.o2_narcotic ? "narcotic" : "not narcotic",
               l.density);
  std::fputs("\n", out);
  if (l.standard_count > 0) {
    print_candidates(out, b);
  } else {
    print_oxygen(out, b);
    print_helium(out, b);
  }
  std::fputs("\nppO2:    ", out);
  print_fixed(out, f.ppo2, 2);
  // print_fixed writes the bare number, so the text after each figure also carries the label of
  // the next line.
  std::fprintf(out, " at %g %s\nEND:     ", b.depth, unit);
  print_fixed(out, f.end_narcotic, 1);
  std::fprintf(out, " %s with oxygen narcotic%s, ", unit,
               l.o2_narcotic ? " (the limit's)" : "");
  print_fixed(out, f.end_not_narcotic, 1);
  std::fprintf(out, " %s without%s\nDensity: ", unit,
               l.o2_narcotic ? "" : " (the limit's)");
  print_fixed(out, f.density, 2);
  // Adding 0.0 turns a temperature of -0.0 into 0.0.
  std::fprintf(out, " g/l at %g %s (GERG-2008 at %.1f C)\n", b.depth, unit,
               l.temperature + 0.0);
  std::fprintf(out, "MOD:     %.0f %s at ppO2 1.4, %.0f %s at ppO2 1.6\n",
               b.mod_14, unit, b.mod_16, unit);
  // NaN stands for no minimum depth: the sheet leaves the line out, and the JSON gives null.
  if (!std::isnan(b.minimum_depth))
    std::fprintf(out,
                 "Minimum: %.0f %s, where ppO2 reaches 0.18: a hypoxic mix\n",
                 b.minimum_depth, unit);
}

void render_standard_json(JsonWriter* w, const BestRecord& b) {
  static constexpr const char* NAMES[] = {"ppo2", "end", "density", "hypoxic"};
  const BestLimits& l = b.limits;
  // Null tells a reader that no standard gases were in play.
  if (l.standard_count == 0) {
    json_null(w, "standard");
    return;
  }
  json_begin_array(w, "standard");
  for (int i = 0; i < l.standard_count; ++i) {
    json_begin_object(w, nullptr);
    gas_members(w, l.standard[i]);
    json_begin_array(w, "breaks");
    for (int bit = 0; bit < 4; ++bit)
      if ((b.candidate_breaks[i] & (1u << bit)) != 0)
        json_string(w, nullptr, NAMES[bit]);
    json_end_array(w);
    json_end_object(w);
  }
  json_end_array(w);
}

void render_best_json(JsonWriter* w, const BestRecord& b) {
  const BestFigures& f = b.figures;
  json_number(w, "depth", b.depth);
  json_string(w, "unit", depth_unit_name(b.unit));
  json_number(w, "temperature", b.limits.temperature);
  limits_json(w, b.limits);
  render_standard_json(w, b);
  json_begin_object(w, "mix");
  gas_members(w, {b.o2_tenths, b.he_tenths});
  json_end_object(w);
  json_string(w, "o2_by", by_name(b.o2_by));
  json_string(w, "he_by", by_name(b.he_by));
  if (b.limits.standard_count > 0) {
    // END's own helium figure is given only when the mix was not picked from standard gases.
    json_null(w, "he_for_end");
  } else {
    json_number(w, "he_for_end", b.he_for_end_tenths / 10.0);
  }
  json_fixed(w, "ppo2", f.ppo2, 2);
  // "end" counts oxygen as narcotic whatever limits.o2_narcotic says; a reader needs that flag to
  // know which END was held to the limit.
  json_fixed(w, "end", f.end_narcotic, 1);
  json_fixed(w, "end_o2_not_narcotic", f.end_not_narcotic, 1);
  json_fixed(w, "density", f.density, 2);
  json_begin_object(w, "mod");
  json_number(w, "1.4", b.mod_14);
  json_number(w, "1.6", b.mod_16);
  json_string(w, "unit", depth_unit_name(b.unit));
  json_end_object(w);
  json_number(w, "minimum_depth", b.minimum_depth);
}
