#include "blend/best.h"

#include <cmath>

#include "blend/gauge.h"
#include "blend/types.h"
#include "gas/gerg.h"

namespace {

// Molar masses in g/mol, as GERG-2008 lists them for its components (Kunz
// and Wagner 2012, from the IUPAC atomic weights): a molar density in mol/L
// times the mix's molar mass is its density in g/L.
constexpr double MOLAR_MASS_O2 = 31.9988;
constexpr double MOLAR_MASS_HE = 4.002602;
constexpr double MOLAR_MASS_N2 = 28.0134;

// The ppO2 below which a mix is hypoxic, in thousandths of a bar (atm).
constexpr long long HYPOXIC_THOUSANDTHS = 180;

// Nitrogen's share of air in tenths of a percent, for the END that counts
// nitrogen alone as narcotic.
constexpr long long AIR_N2_TENTHS = 790;

// One atmosphere in kPa: the pressure per 33 feet of sea water.
constexpr double KPA_PER_ATMOSPHERE = ATMOSPHERE_BAR * KPA_PER_BAR;

// A dive in whole numbers: the depth in thousandths of its unit, and the
// thousandths of that unit per bar of sea water (per atmosphere in feet),
// which is also the surface's pressure in those thousandths.  Every figure
// but the density is a ratio of products of these and of tenths of a
// percent, all far below 2^53, so that each is exact before its one
// division.
struct Dive {
  long long surface;  // 10000 (m) or 33000 (ft)
  long long depth;    // thousandths
  DepthUnit unit;
};

long long surface_of(DepthUnit unit) {
  return unit == DEPTH_FEET ? 33000 : 10000;
}

// A typed number to whole thousandths, rounded the stricter way: a depth
// up, a limit down.  k / 1000 is the double nearest k thousandths, so a
// number typed with three decimals or fewer comes out as typed.
long long thousandths_up(double x) {
  double k = std::nearbyint(x * 1000);
  if (k / 1000 < x) k += 1;
  return static_cast<long long>(k);
}

long long thousandths_down(double x) {
  double k = std::nearbyint(x * 1000);
  if (k / 1000 > x) k -= 1;
  return static_cast<long long>(k);
}

Dive dive_of(double depth, DepthUnit unit) {
  return {surface_of(unit), thousandths_up(depth), unit};
}

// The ambient pressure in thousandths of the surface's.
long long ambient(const Dive& d) { return d.surface + d.depth; }

// ppO2 = o2 * ambient <= limit, in thousandths of a bar on both sides.
bool keeps_ppo2(const Dive& d, long long o2_tenths, long long limit) {
  return o2_tenths * ambient(d) <= d.surface * limit;
}

// END = ambient * (1 - he) - surface, or ambient * n2 / 0.79 - surface;
// compared with the limit in thousandths, both sides multiplied out.
bool keeps_end(const Dive& d, long long o2_tenths, long long he_tenths,
               long long limit, bool o2_narcotic) {
  if (o2_narcotic)
    return ambient(d) * (1000 - he_tenths) <= 1000 * (limit + d.surface);
  return ambient(d) * (1000 - o2_tenths - he_tenths) <=
         AIR_N2_TENTHS * (limit + d.surface);
}

int density_of(const Dive& d, long long o2_tenths, long long he_tenths,
               double celsius, double* density) {
  double per = d.unit == DEPTH_FEET ? KPA_PER_ATMOSPHERE : KPA_PER_BAR;
  double kpa =
      static_cast<double>(ambient(d)) * per / static_cast<double>(d.surface);
  double o2 = static_cast<double>(o2_tenths) / 1000;
  double he = static_cast<double>(he_tenths) / 1000;
  double n2 = static_cast<double>(1000 - o2_tenths - he_tenths) / 1000;
  double molar;
  if (density_at(celsius + KELVIN_AT_0_CELSIUS, kpa, {o2, he, n2}, &molar) < 0)
    return -1;
  double mass = o2 * MOLAR_MASS_O2 + he * MOLAR_MASS_HE + n2 * MOLAR_MASS_N2;
  *density = molar * mass;
  return 0;
}

double end_narcotic(const Dive& d, long long he_tenths) {
  long long millionths = ambient(d) * (1000 - he_tenths) - 1000 * d.surface;
  return static_cast<double>(millionths) / 1e6;
}

double end_not_narcotic(const Dive& d, long long o2_tenths,
                        long long he_tenths) {
  long long n2 = 1000 - o2_tenths - he_tenths;
  long long scaled = ambient(d) * n2 - AIR_N2_TENTHS * d.surface;
  return static_cast<double>(scaled) / (AIR_N2_TENTHS * 1000);
}

// The mix's figures at the dive's depth, and the limits it breaks.
int figures_of(const Dive& d, const BestLimits& l, long long o2_tenths,
               long long he_tenths, BestFigures* f) {
  long long ppo2_limit = thousandths_down(l.ppo2);
  long long end_limit = thousandths_down(l.end);
  f->ppo2 = static_cast<double>(o2_tenths * ambient(d)) /
            static_cast<double>(d.surface * 1000);
  f->end_narcotic = end_narcotic(d, he_tenths);
  f->end_not_narcotic = end_not_narcotic(d, o2_tenths, he_tenths);
  if (density_of(d, o2_tenths, he_tenths, l.temperature, &f->density) < 0)
    return -1;
  f->breaks = BREAKS_NOTHING;
  if (!keeps_ppo2(d, o2_tenths, ppo2_limit)) f->breaks |= BREAKS_PPO2;
  if (!keeps_end(d, o2_tenths, he_tenths, end_limit, l.o2_narcotic))
    f->breaks |= BREAKS_END;
  if (!(f->density <= l.density)) f->breaks |= BREAKS_DENSITY;
  return 0;
}

// The depth at which pp_tenths tenths of ppO2 is reached, rounded down;
// both sides of the division are whole numbers, so a whole quotient is
// exact and floor cannot be misled by a last bit.
double mod_of_tenths(long long o2_tenths, int pp_tenths, DepthUnit unit) {
  if (o2_tenths <= 0) return NAN;
  double per = unit == DEPTH_FEET ? 33 : 10;
  return std::floor(pp_tenths * 100 * per / static_cast<double>(o2_tenths)) -
         per;
}

// Where a hypoxic mix reaches a ppO2 of 0.18, rounded up to a whole depth
// so that the figure is safe: per * (180 - o2) / o2, in whole numbers.
double minimum_depth_of(long long o2_tenths, DepthUnit unit) {
  if (o2_tenths >= HYPOXIC_THOUSANDTHS || o2_tenths <= 0) return NAN;
  long long per = surface_of(unit) / 1000;
  long long above = per * (HYPOXIC_THOUSANDTHS - o2_tenths);
  long long rounded_up = (above + o2_tenths - 1) / o2_tenths;
  return static_cast<double>(rounded_up);
}

// The best of the standard gases: of those that keep every limit and are
// not hypoxic at the depth, the one with the least helium, then the most
// oxygen.
int choose_standard(const Dive& d, const BestLimits& l, BestRecord* r) {
  for (int i = 0; i < l.standard_count; ++i) {
    StandardGas g = l.standard[i];
    BestFigures f;
    if (figures_of(d, l, g.o2_tenths, g.he_tenths, &f) < 0) return -1;
    if (g.o2_tenths * ambient(d) < HYPOXIC_THOUSANDTHS * d.surface)
      f.breaks |= BREAKS_HYPOXIC;
    r->candidate_breaks[i] = f.breaks;
    if (f.breaks != BREAKS_NOTHING) continue;
    if (r->chosen >= 0) {
      StandardGas best = l.standard[r->chosen];
      if (g.he_tenths > best.he_tenths) continue;
      if (g.he_tenths == best.he_tenths && g.o2_tenths <= best.o2_tenths)
        continue;
    }
    r->chosen = i;
  }
  if (r->chosen < 0) return 0;
  r->o2_tenths = l.standard[r->chosen].o2_tenths;
  r->he_tenths = l.standard[r->chosen].he_tenths;
  r->o2_by = BY_STANDARD;
  r->he_by = BY_STANDARD;
  return 0;
}

// The best mix in whole percent: the most oxygen the ppO2 limit allows,
// then the least helium that keeps the END, then more, percent by percent,
// until the density is kept too.  0, -1 without a state, or 1 when a limit
// cannot be kept (in r->failed).
int search_mix(const Dive& d, const BestLimits& l, BestRecord* r) {
  long long ppo2_limit = thousandths_down(l.ppo2);
  long long end_limit = thousandths_down(l.end);
  long long o2 = d.surface * ppo2_limit / (10 * ambient(d));
  if (o2 > 100) o2 = 100;
  if (o2 <= 0) {
    r->failed = BREAKS_PPO2;
    return 1;
  }
  r->o2_by = o2 == 100 ? BY_NONE : BY_PPO2;
  long long he = 0;
  while (he <= 100 - o2 &&
         !keeps_end(d, 10 * o2, 10 * he, end_limit, l.o2_narcotic))
    ++he;
  if (he > 100 - o2) {
    r->failed = BREAKS_END;
    return 1;
  }
  long long for_end = he;
  for (; he <= 100 - o2; ++he) {
    double density;
    if (density_of(d, 10 * o2, 10 * he, l.temperature, &density) < 0) return -1;
    if (density <= l.density) break;
  }
  if (he > 100 - o2) {
    r->failed = BREAKS_DENSITY;
    return 1;
  }
  r->o2_tenths = static_cast<int>(10 * o2);
  r->he_tenths = static_cast<int>(10 * he);
  r->he_for_end_tenths = static_cast<int>(10 * for_end);
  if (he > for_end) {
    r->he_by = BY_DENSITY;
  } else {
    r->he_by = he > 0 ? BY_END : BY_NONE;
  }
  return 0;
}

}  // namespace

double mod_of(double o2, int pp_tenths, DepthUnit unit) {
  return mod_of_tenths(static_cast<long long>(round_bar(o2 * 1000)), pp_tenths,
                       unit);
}

double minimum_depth(double o2, DepthUnit unit) {
  return minimum_depth_of(static_cast<long long>(round_bar(o2 * 1000)), unit);
}

double end_at(double depth, double he, DepthUnit unit) {
  return end_narcotic(dive_of(depth, unit),
                      static_cast<long long>(round_bar(he * 1000)));
}

int density_at_depth(double depth, double o2, double he, DepthUnit unit,
                     double celsius, double* density) {
  return density_of(
      dive_of(depth, unit), static_cast<long long>(round_bar(o2 * 1000)),
      static_cast<long long>(round_bar(he * 1000)), celsius, density);
}

int compute_best(double depth, DepthUnit unit, BestLimits limits,
                 BestRecord* r) {
  *r = {};
  if (!limits.end_given) limits.end = unit == DEPTH_FEET ? 100 : 30;
  r->depth = depth;
  r->unit = unit;
  r->limits = limits;
  r->chosen = -1;
  r->mod_14 = r->mod_16 = r->minimum_depth = NAN;
  Dive d = dive_of(depth, unit);
  int found = 0;
  if (limits.standard_count > 0) {
    found = choose_standard(d, limits, r);
    if (found == 0 && r->chosen < 0) return -1;
  } else {
    found = search_mix(d, limits, r);
    if (found > 0) return -1;
  }
  if (found == 0)
    found = figures_of(d, limits, r->o2_tenths, r->he_tenths, &r->figures);
  if (found < 0) {
    r->no_state = true;
    return -1;
  }
  r->mod_14 = mod_of_tenths(r->o2_tenths, 14, unit);
  r->mod_16 = mod_of_tenths(r->o2_tenths, 16, unit);
  r->minimum_depth = minimum_depth_of(r->o2_tenths, unit);
  return 0;
}
