// Runs whole command lines in process and aborts on any output that vorn
// must never give: a status other than 0 or -1, text that is not one of its
// four outputs, a negative or "-0" number, or a fill plan that, followed at
// the fill station (ideal mixing, or the equation of state for -r), misses
// its target.
//
// vorn best prints a mix alone, O2/He, whose ppO2 at the depth keeps the
// limit and is not hypoxic, 0.18 or more.
//
// The input's first byte chooses how many words follow the program's name
// (0 to 7, so that options and operands fit); the rest is split into those
// words at NUL bytes.
//
// The station's words and options are kept out: a line that holds one is
// not run, since the fill station is a file, and the fuzzer changes no file.
// Every other line must leave the station alone: HOME, XDG_DATA_HOME and
// VORN_STATION point into a scratch folder, which must stay empty.

#include <dirent.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "blend/blend.h"
#include "frontend/frontend.h"
#include "frontend/options.h"
#include "support/capture.h"
#include "support/expected_texts.h"
#include "support/fill_station.h"

namespace {

using expected::INPUT_ERROR;
using expected::USAGE;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "vorn_fuzz: %s\n", what);
    std::abort();
  }
}

// The number that follows prefix at the start of text, as strtod reads it.
int number_after(const char* text, const char* prefix, double* value) {
  std::size_t length = std::strlen(prefix);
  if (std::strncmp(text, prefix, length) != 0) return 0;
  char* end = nullptr;
  *value = std::strtod(text + length, &end);
  return end != text + length ? 1 : 0;
}

// The name a plan gives its top gas, worked out here on its own.
std::string top_name(GasMix top) {
  if (top.o2 == 0.21 && top.he == 0) return "air";
  char name[64];
  std::snprintf(name, sizeof name, "%g/%g", top.o2 * 100 + 0.0,
                top.he * 100 + 0.0);
  return name;
}

// A plan's four lines, read back and printed again with the formats of the
// unit and the top gas's name, must give the same text; the amounts are
// returned in the printed order (oxygen before helium with o2_first).
bool read_plan(const std::string& text, bool psi, bool o2_first,
               const std::string& name, double v[8]) {
  const char* unit = psi ? "psi" : "bar";
  int width = psi ? 4 : 3;
  std::string again;
  char line[1024];  // two numbers of up to 309 digits, and the text
  std::size_t at = 0;
  const char* labels[] = {o2_first ? "oxygen" : "helium",
                          o2_first ? "helium" : "oxygen", nullptr};
  for (std::size_t i = 0; i < 4; ++i) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) return false;
    std::string read = text.substr(at, end + 1 - at);
    char reader[64];
    int got = 0;
    if (i == 0) {
      std::snprintf(reader, sizeof reader, "Start at %%lf %s ( =%%lf)", unit);
      got = std::sscanf(read.c_str(), reader, &v[0], &v[1]);
    } else if (i < 3) {
      std::snprintf(reader, sizeof reader, "Add %%lf %s %s (->%%lf)", unit,
                    labels[i - 1]);
      got = std::sscanf(read.c_str(), reader, &v[2 * i], &v[2 * i + 1]);
    } else {
      // The amount, then whatever name; printing it again checks the name.
      std::size_t open = read.rfind("(->");
      if (open == std::string::npos) return false;
      got = number_after(read.c_str(), "Add ", &v[6]) +
            number_after(read.c_str() + open, "(->", &v[7]);
    }
    if (got != 2) return false;
    if (i == 0) {
      std::snprintf(line, sizeof line, "Start at %*.0f %s   ( =%*.0f)\n", width,
                    v[0], unit, width, v[1]);
    } else if (i < 3) {
      std::snprintf(line, sizeof line, "Add %*.0f %s %s (->%*.0f)\n", width,
                    v[2 * i], unit, labels[i - 1], width, v[2 * i + 1]);
    } else {
      std::snprintf(line, sizeof line, "Add %*.0f %s %-7s(->%*.0f)\n", width,
                    v[6], unit, name.c_str(), width, v[7]);
    }
    again += line;
    at = end + 1;
  }
  return at == text.size() && again == text;
}

bool read_topoff(const std::string& text, bool psi, const std::string& name) {
  const char* unit = psi ? "psi" : "bar";
  std::string head = "Topping with " + name + " to ";
  if (text.compare(0, head.size(), head) != 0) return false;
  char reader[64];
  std::snprintf(reader, sizeof reader, "%%lf %s gives a %%lf/%%lf@%%lf mix",
                unit);
  double t, o2, he, t2;
  if (std::sscanf(text.c_str() + head.size(), reader, &t, &o2, &he, &t2) != 4)
    return false;
  char line[4096];
  std::snprintf(line, sizeof line,
                "Topping with %s to %.0f %s gives a %.0f/%.0f@%.0f mix\n",
                name.c_str(), t, unit, o2, he, t2);
  return text == line && t == t2;
}

// Follows an ideal-gas plan: the cylinder is bled to the plan's start, then
// helium, oxygen and the top gas (air, 21/79, unless another is named) are
// added.  Every partial pressure and the
// total must come within 1.6 units of the target's: three amounts rounded to
// whole units add up to 1.5 at most.  The tolerance is -0.3 bar in either
// unit, so an addition left out in psi can leave up to 4.351 psi (as top
// gas, over 0.79 of it nitrogen) where bar leaves 0.3 bar.  Far beyond any
// real cylinder the doubles themselves are coarser than that, so the slack
// grows with the pressure.
void check_ideal(GasMix target, GasMix start, const BlendPlan& plan, GasMix top,
                 bool psi) {
  long double s = plan.start;
  long double n2_start = 1.0L - start.o2 - start.he;
  long double n2_top = 1.0L - top.o2 - top.he;
  long double o2 = s * start.o2 + plan.o2 + top.o2 * plan.top;
  long double he = s * start.he + plan.he + top.he * plan.top;
  long double n2 = s * n2_start + n2_top * plan.top;
  long double t = target.pressure;
  long double slack = 1.6L + 1e-12L * t;
  if (psi) slack += 0.3L * (PSI_PER_BAR - 1) / 0.79L;
  check(std::fabs(o2 - t * target.o2) <= slack, "oxygen misses the target");
  check(std::fabs(he - t * target.he) <= slack, "helium misses the target");
  check(std::fabs(n2 - t * (1.0L - target.o2 - target.he)) <= slack,
        "nitrogen misses the target");
  check(std::fabs(o2 + he + n2 - t) <= slack, "total misses the target");
}

// Follows a real-gas plan on the equation of state, each gas added until the
// gauge shows the printed reading.  The readings are chosen to land
// closest, and vorn(1) states that every plan then ends within 1.0 bar of
// the target in all three gases.
void check_real(GasMix target, GasMix start, const BlendPlan& plan,
                Conditions conditions) {
  FilledCylinder after;
  check(follow_real_plan(start, plan, conditions, &after),
        "a real-gas plan that cannot be followed");
  check(real_plan_miss(target, after, conditions) <= 1.0,
        "a real-gas plan misses the target");
}

// The plan as printed must be the one computed, start where the cylinder can
// be bled to, and reach the target when followed.
void check_physics(const char* const* argv, int argc, Conditions conditions,
                   const double v[8]) {
  GasMix target;
  GasMix start = empty_cylinder(conditions);
  check(read_mix(argv[1], conditions.psi, &target) == REASON_NONE,
        "a plan for a target that does not read");
  if (argc == 3)
    check(read_mix(argv[2], conditions.psi, &start) == REASON_NONE,
          "start does not read");
  BlendPlan plan;
  check(compute_blend(target, start, conditions, &plan) == 0,
        "printed, then refused");
  double first = conditions.o2_first ? plan.o2 : plan.he;
  double second = conditions.o2_first ? plan.he : plan.o2;
  check(first == v[2] && second == v[4] && plan.top == v[6],
        "printed amounts differ from the computed ones");
  check(std::fabs(plan.start - v[0]) <= 0.5, "printed start is not the start");
  check(plan.start >= 0 && !std::signbit(plan.start), "start below 0 bar");
  if (conditions.real) {
    // Real-gas starts are whole readings, the cylinder's own one rounded.
    check(plan.start <= std::round(start.pressure),
          "start above what the cylinder holds");
    check_real(target, start, plan, conditions);
  } else {
    check(plan.start <= start.pressure, "start above what the cylinder holds");
    check_ideal(target, start, plan, conditions.top, conditions.psi);
  }
}

// The mix of vorn best: a gas that reads as a mix, printed as %g prints its
// percentages, whose oxygen at the depth keeps the ppO2 limit and can be
// breathed there.
void check_best(const std::string& text, const char* depth_word,
                const Options& options) {
  check(!text.empty() && text.back() == '\n', "a best mix without its line");
  GasMix mix;
  std::string line = text.substr(0, text.size() - 1);
  check(read_mix((line + "@1").c_str(), false, &mix) == REASON_NONE,
        "a best mix that does not read as a mix");
  char again[64];
  std::snprintf(again, sizeof again, "%g/%g", mix.o2 * 100, mix.he * 100);
  check(line == again, "a best mix not printed as its percentages");
  double depth = 0;
  bool has_unit = false;
  DepthUnit unit = DEPTH_METRES;
  check(read_depth(depth_word, &depth, &has_unit, &unit) == REASON_NONE,
        "a best mix for a depth that does not read");
  if (!has_unit) unit = options.conditions.psi ? DEPTH_FEET : DEPTH_METRES;
  double ambient = unit == DEPTH_FEET ? 1 + depth / 33 : 1 + depth / 10;
  check(mix.o2 > 0 && mix.o2 * ambient <= options.best.ppo2 * (1 + 1e-12),
        "a best mix above the ppO2 limit");
  check(mix.o2 * ambient >= 0.18 * (1 - 1e-12),
        "a best mix hypoxic at its depth");
}

// The station's command words and the options that only it reads, written
// out here apart from the program's own lists.
bool is_station_word(const std::string& word) {
  for (const char* command :
       {"bank", "price", "cylinder", "analysed", "log", "void", "check"})
    if (word == command) return true;
  for (const char* option :
       {"--station", "--cylinder", "--log", "--blender", "--date", "--working",
        "--test-due", "--inspect-due", "--owner", "--by", "--why", "--since",
        "--until", "--due", "--csv"})
    if (word.rfind(option, 0) == 0) return true;
  return false;
}

// A scratch folder that the environment points every station at.
std::string scratch;

bool scratch_is_empty() {
  DIR* folder = opendir(scratch.c_str());
  if (folder == nullptr) return false;
  int entries = 0;
  while (const dirent* e = readdir(folder)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
      ++entries;
  }
  closedir(folder);
  return entries == 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  char folder[] = "/tmp/vorn-fuzz-station-XXXXXX";
  check(mkdtemp(folder) != nullptr, "no scratch folder");
  scratch = folder;
  setenv("HOME", folder, 1);
  setenv("XDG_DATA_HOME", folder, 1);
  setenv("VORN_STATION", (scratch + "/station.db").c_str(), 1);
  // Left empty, as every run checks; removed when the fuzzer stops.
  std::atexit([] { rmdir(scratch.c_str()); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size == 0) return 0;
  int words = data[0] % 8;
  std::vector<std::string> args(words);
  std::size_t at = 1;
  for (int i = 0; i < words && at <= size; ++i) {
    const std::uint8_t* end =
        static_cast<const std::uint8_t*>(std::memchr(data + at, 0, size - at));
    std::size_t stop = end ? end - data : size;
    args[i].assign(reinterpret_cast<const char*>(data + at), stop - at);
    at = stop + 1;
  }
  std::vector<const char*> argv = {"vorn"};
  for (const std::string& a : args) {
    if (is_station_word(a)) return 0;
    argv.push_back(a.c_str());
  }
  argv.push_back(nullptr);
  int argc = words + 1;

  Capture out, err;
  check(out.stream && err.stream, "no memory streams");
  int status = run_vorn(argc, argv.data(), out.stream, err.stream);
  std::string out_text = finish(out);
  std::string err_text = finish(err);
  check(scratch_is_empty(), "a line without the station's words touched it");

  check(status == 0 || status == -1, "status is neither 0 nor -1");
  Options options;
  Refusal refusal;
  int first = read_options(argc, argv.data(), &options, &refusal);
  if (options.format != FORMAT_COMPACT) {
    // The sheet and JSON: a refusal says why on one line of its own.
    if (status == -1) {
      check(err_text.rfind("vorn: ", 0) == 0 && err_text.back() == '\n',
            "a refusal without its reason");
      check(options.format == FORMAT_JSON || out_text.empty(),
            "a refusal with a sheet");
    } else {
      check(err_text.empty(), "success with text on standard error");
    }
    check(options.format != FORMAT_JSON || out_text == USAGE ||
              (out_text.rfind("{\n", 0) == 0 && out_text.size() >= 3 &&
               out_text.compare(out_text.size() - 2, 2, "}\n") == 0),
          "JSON that is not one object");
    return 0;
  }
  if (status == -1) {
    // The first forms' refusal is the error line alone; a line with vorn's
    // options or best adds one line of its reason.
    bool first_form = true;
    for (const std::string& a : args)
      first_form =
          first_form && a != "best" &&
          (a.empty() || a[0] != '-' || a == "-t" || a == "-h" || a == "--help");
    std::string with_reason = std::string(INPUT_ERROR) + "vorn: ";
    bool reason =
        !first_form && err_text.rfind(with_reason, 0) == 0 &&
        err_text.back() == '\n' &&
        err_text.find('\n', with_reason.size()) == err_text.size() - 1;
    check(err_text == INPUT_ERROR || reason, "refusal without the error line");
    check(out_text == USAGE, "refusal without the usage text");
    return 0;
  }
  check(err_text.empty(), "success with text on standard error");
  if (out_text == USAGE) return 0;
  if (out_text == "vorn 1.1.0\n") {
    check(argc == 2 && std::strcmp(argv[1], "--version") == 0,
          "a version for a question not asked");
    return 0;
  }

  // A result means the options read; the operands follow them as if alone.
  check(first > 0, "a result from options that do not read");
  Conditions conditions = options.conditions;
  const char* const* operands = argv.data() + first - 1;
  int count = argc - first + 1;
  std::string name = top_name(conditions.top);

  // No number may be negative or -0; the arrows and the top gas's name
  // (%g may print an exponent such as 8e-09) are no numbers.
  std::string bare = out_text;
  for (const std::string& skip : {std::string("->"), name}) {
    for (std::size_t p; (p = bare.find(skip)) != std::string::npos;)
      bare.erase(p, skip.size());
  }
  check(bare.find('-') == std::string::npos, "a negative number or -0");
  if (count == 3 && std::strcmp(operands[1], "best") == 0) {
    check_best(out_text, operands[2], options);
    return 0;
  }
  double v[8];
  if (read_plan(out_text, conditions.psi, conditions.o2_first, name, v)) {
    check(count == 2 || count == 3, "a plan from the wrong form");
    check_physics(operands, count, conditions, v);
    return 0;
  }
  check(count == 4 && std::strcmp(operands[1], "-t") == 0, "unexpected output");
  check(read_topoff(out_text, conditions.psi, name),
        "output is none of vorn's four");
  return 0;
}
