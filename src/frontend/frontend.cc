#include "frontend/frontend.h"

#include <cstring>

#include "blend/blend.h"
#include "frontend/options.h"
#include "frontend/scan.h"

namespace {

constexpr char USAGE[] =
    "vorn trimix calculator v1.1 by The vorn developers <vorn@example.org>\n"
    "Usage: vorn <target mix> [starting mix]\n"
    "or:    vorn -t <topoff pressure> <starting mix>\n"
    "Mixes are given as e.g. 18/45@200\n";

constexpr char INPUT_ERROR[] = "** Error in input arguments\n";
constexpr char WRITE_ERROR[] = "** Error writing output\n";

// Every refusal looks the same from outside: the error line, then the usage.
// The error line goes first so that it leads also when both streams are one.
int report_error(std::FILE* out, std::FILE* err) {
  std::fputs(INPUT_ERROR, err);
  print_usage(out);
  return -1;
}

int fill_plan(int argc, const char* const* argv, Conditions conditions,
              std::FILE* out, std::FILE* err) {
  if (argc == 4) return report_error(out, err);  // three words, but no -t
  GasMix target = {0, 0, 0};
  GasMix start = empty_cylinder(conditions);  // unless one is given
  if (!read_mix(argv[1], &target) || !(target.pressure >= 1))
    return report_error(out, err);
  if (argc == 3 &&
      (!read_mix(argv[2], &start) || start.pressure > target.pressure))
    return report_error(out, err);
  if (plan_blend(target, start, conditions, out) < 0)
    return report_error(out, err);
  return 0;
}

// vorn -t <topoff pressure> <starting mix>.  Like "%lf", the pressure may
// carry trailing text: 200bar is 200, and a mix in its place reads as its
// oxygen number.
int topoff(const char* const* argv, Conditions conditions, std::FILE* out,
           std::FILE* err) {
  Decimal pressure;
  GasMix start = {0, 0, 0};
  if (scan_number(argv[2], &pressure) == nullptr ||
      !is_nonnegative_finite(pressure) || !(pressure.value >= 1))
    return report_error(out, err);
  if (!read_mix(argv[3], &start) || start.pressure > pressure.value)
    return report_error(out, err);
  if (plan_topoff(start, pressure.value, conditions, out) < 0)
    return report_error(out, err);
  return 0;
}

int dispatch(int argc, const char* const* argv, std::FILE* out,
             std::FILE* err) {
  Conditions conditions;
  int first = read_options(argc, argv, &conditions);
  if (first < 0) return report_error(out, err);
  // Options with nothing after them ask for nothing that can be done.
  if (first > 1 && first == argc) return report_error(out, err);
  // The operands are dispatched as if they stood alone: the word before
  // them takes the place of the program's name, which is never read.
  argc -= first - 1;
  argv += first - 1;
  if (argc > 4 || argc < 2) return print_usage(out);
  if (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)
    return print_usage(out);
  if (std::strcmp(argv[1], "-t") == 0 && argc == 4)
    return topoff(argv, conditions, out, err);
  return fill_plan(argc, argv, conditions, out, err);
}

}  // namespace

// The percentages become fractions by one division each, rounded once.
bool read_mix(const char* text, GasMix* mix) {
  Decimal o2;
  Decimal he;
  Decimal pressure;
  if (scan_mix(text, &o2, &he, &pressure) != 3) return false;
  if (!is_nonnegative_finite(o2) || !is_nonnegative_finite(he) ||
      !is_nonnegative_finite(pressure))
    return false;
  if (!sum_at_most_100(o2, he)) return false;
  mix->o2 = o2.value / 100;
  mix->he = he.value / 100;
  mix->pressure = pressure.value;
  return true;
}

int print_usage(std::FILE* out) {
  std::fputs(USAGE, out);
  return 0;
}

int run_vorn(int argc, const char* const* argv, std::FILE* out,
             std::FILE* err) {
  int status = dispatch(argc, argv, out, err);
  // Output that never reached its file is not a result: a blender reading a
  // truncated plan must not be told that all went well.
  if (std::fflush(out) != 0 || std::ferror(out)) {
    std::fputs(WRITE_ERROR, err);
    return -1;
  }
  return status;
}
