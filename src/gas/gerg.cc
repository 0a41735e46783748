#include "gas/gerg.h"

#include <cmath>

namespace {

enum Fluid { OXYGEN, HELIUM, NITROGEN, FLUIDS };

struct Critical {
  double temperature;  // K
  double density;      // mol/L
};

constexpr Critical CRITICAL[FLUIDS] = {
    {154.595, 13.63},    // oxygen
    {5.1953, 17.399},    // helium
    {126.192, 11.1839},  // nitrogen
};

// One term n * delta^d * tau^t * exp(-delta^c) of a pure fluid's residual
// Helmholtz energy, in the published order of its columns; c = 0 stands
// for a term without the exponential.
struct Term {
  double n;
  int d;
  double t;
  int c;
  Fluid fluid;
};

constexpr int TERMS = 48;

constexpr Term TERM[TERMS] = {
    {0.88878286369701, 1, 0.25, 0, OXYGEN},
    {-2.4879433312148, 1, 1.125, 0, OXYGEN},
    {0.59750190775886, 1, 1.5, 0, OXYGEN},
    {0.0096501817061881, 2, 1.375, 0, OXYGEN},
    {0.07197042871277, 3, 0.25, 0, OXYGEN},
    {0.00022337443000195, 7, 0.875, 0, OXYGEN},
    {0.18558686391474, 2, 0.625, 1, OXYGEN},
    {-0.03812936803576, 5, 1.75, 1, OXYGEN},
    {-0.15352245383006, 1, 3.625, 2, OXYGEN},
    {-0.026726814910919, 4, 3.625, 2, OXYGEN},
    {-0.025675298677127, 3, 14.5, 3, OXYGEN},
    {0.0095714302123668, 4, 12, 3, OXYGEN},
    {-0.45579024006737, 1, 0, 0, HELIUM},
    {1.2516390754925, 1, 0.125, 0, HELIUM},
    {-1.5438231650621, 1, 0.75, 0, HELIUM},
    {0.020467489707221, 4, 1, 0, HELIUM},
    {-0.34476212380781, 1, 0.75, 1, HELIUM},
    {-0.020858459512787, 3, 2.625, 1, HELIUM},
    {0.016227414711778, 5, 0.125, 1, HELIUM},
    {-0.057471818200892, 5, 1.25, 1, HELIUM},
    {0.019462416430715, 5, 2, 1, HELIUM},
    {-0.03329568012302, 2, 1, 2, HELIUM},
    {-0.010863577372367, 1, 4.5, 3, HELIUM},
    {-0.022173365245954, 2, 5, 3, HELIUM},
    {0.59889711801201, 1, 0.125, 0, NITROGEN},
    {-1.6941557480731, 1, 1.125, 0, NITROGEN},
    {0.24579736191718, 2, 0.375, 0, NITROGEN},
    {-0.23722456755175, 2, 1.125, 0, NITROGEN},
    {0.017954918715141, 4, 0.625, 0, NITROGEN},
    {0.014592875720215, 4, 1.5, 0, NITROGEN},
    {0.10008065936206, 1, 0.625, 1, NITROGEN},
    {0.73157115385532, 1, 2.625, 1, NITROGEN},
    {-0.88372272336366, 1, 2.75, 1, NITROGEN},
    {0.31887660246708, 2, 2.125, 1, NITROGEN},
    {0.20766491728799, 3, 2, 1, NITROGEN},
    {-0.019379315454158, 6, 1.75, 1, NITROGEN},
    {-0.16936641554983, 2, 4.5, 2, NITROGEN},
    {0.13546846041701, 3, 4.75, 2, NITROGEN},
    {-0.033066712095307, 3, 5, 2, NITROGEN},
    {-0.060690817018557, 4, 4, 2, NITROGEN},
    {0.012797548292871, 4, 4.5, 2, NITROGEN},
    {0.0058743664107299, 2, 7.5, 3, NITROGEN},
    {-0.018451951971969, 3, 14, 3, NITROGEN},
    {0.0047226622042472, 4, 11.5, 3, NITROGEN},
    {-0.0052024079680599, 5, 26, 6, NITROGEN},
    {0.043563505956635, 6, 28, 6, NITROGEN},
    {-0.036251690750939, 6, 30, 6, NITROGEN},
    {-0.0028974026866543, 7, 16, 6, NITROGEN},
};

// The highest power of delta above, and the powers c that occur in an
// exponential.
constexpr int MAX_D = 7;
constexpr int MAX_C = 6;
constexpr int DECAY_POWERS[] = {1, 2, 3, 6};

// Every exponent t above is a whole number of eighths below 32, so tau^t is
// tau^(1/8) raised to 8t: a product of one power of tau^(1/8) below 16 and
// one power of tau^2, both from short tables of products, in place of a
// call of pow per term.
constexpr int EIGHTHS_LIMIT = 256;

constexpr int eighths_of(double t) { return static_cast<int>(t * 8); }

constexpr bool exponents_are_eighths() {
  for (const Term& term : TERM) {
    int k = eighths_of(term.t);
    if (k < 0 || k >= EIGHTHS_LIMIT || k != term.t * 8) return false;
  }
  return true;
}
static_assert(exponents_are_eighths());

// The terms share 21 pairs (d, c).  Once the temperature and the
// composition are fixed, the terms of a pair differ only in their
// coefficients, so their sum is formed once per mixture and each density
// evaluates 21 terms in place of 48.
struct Group {
  int d;
  int c;
};

constexpr Group GROUP[] = {
    {1, 0}, {2, 0}, {3, 0}, {4, 0}, {7, 0}, {1, 1}, {2, 1},
    {3, 1}, {5, 1}, {6, 1}, {1, 2}, {2, 2}, {3, 2}, {4, 2},
    {1, 3}, {2, 3}, {3, 3}, {4, 3}, {5, 6}, {6, 6}, {7, 6},
};
constexpr int GROUPS = sizeof GROUP / sizeof GROUP[0];

constexpr int group_of(const Term& term) {
  for (int g = 0; g < GROUPS; ++g) {
    if (GROUP[g].d == term.d && GROUP[g].c == term.c) return g;
  }
  return -1;
}

constexpr bool every_term_has_a_group() {
  for (const Term& term : TERM) {
    if (group_of(term) < 0) return false;
  }
  return true;
}
static_assert(every_term_has_a_group());

// Each term's group and its tau^t as the indices of the two tables that
// mixture_at multiplies for it, looked up once at compile time.
struct TermIndex {
  int group;
  int low;   // tau^(low/8)
  int high;  // tau^(2 high)
};

constexpr TermIndex index_of(int k) {
  return {group_of(TERM[k]), eighths_of(TERM[k].t) % 16,
          eighths_of(TERM[k].t) / 16};
}

constexpr TermIndex TERM_INDEX[TERMS] = {
    index_of(0),  index_of(1),  index_of(2),  index_of(3),  index_of(4),
    index_of(5),  index_of(6),  index_of(7),  index_of(8),  index_of(9),
    index_of(10), index_of(11), index_of(12), index_of(13), index_of(14),
    index_of(15), index_of(16), index_of(17), index_of(18), index_of(19),
    index_of(20), index_of(21), index_of(22), index_of(23), index_of(24),
    index_of(25), index_of(26), index_of(27), index_of(28), index_of(29),
    index_of(30), index_of(31), index_of(32), index_of(33), index_of(34),
    index_of(35), index_of(36), index_of(37), index_of(38), index_of(39),
    index_of(40), index_of(41), index_of(42), index_of(43), index_of(44),
    index_of(45), index_of(46), index_of(47),
};

// The terms come fluid by fluid, so that a fluid that is absent is skipped
// whole.
constexpr int FIRST_TERM[FLUIDS + 1] = {0, 12, 24, TERMS};

constexpr bool terms_come_by_fluid() {
  for (int f = 0; f < FLUIDS; ++f) {
    for (int k = FIRST_TERM[f]; k < FIRST_TERM[f + 1]; ++k) {
      if (TERM[k].fluid != f) return false;
    }
  }
  return true;
}
static_assert(terms_come_by_fluid());

// Reducing parameters of a pair, for i and j in this order; for j and i the
// betas would be inverted.  No departure function exists for these pairs.
struct Pair {
  Fluid i;
  Fluid j;
  double beta_v;
  double gamma_v;
  double beta_t;
  double gamma_t;
};

constexpr Pair PAIR[] = {
    {NITROGEN, OXYGEN, 0.99952177, 0.997082328, 0.997190589, 0.995157044},
    {NITROGEN, HELIUM, 0.969501055, 0.932629867, 0.692868765, 1.47183158},
    {OXYGEN, HELIUM, 1.0, 1.0, 1.0, 1.0},
};

// A mixture (GergMixture) holds what depends on temperature and
// composition but not on density: the reducing density, and the sum of
// n * tau^t weighted by the fluid's mole fraction over the terms of each
// group.  A density search computes it once and varies delta alone.
using Mixture = GergMixture;
static_assert(GERG_GROUPS == GROUPS);

// delta * d(alpha_r)/d(delta) and delta^2 * d2(alpha_r)/d(delta)^2.
struct Derivatives {
  double first;
  double second;
};

// The pair's share of a reducing function: 2 x_i x_j beta gamma
// (x_i + x_j) / (beta^2 x_i + x_j), zero when neither fluid is present.
double pair_factor(double xi, double xj, double beta, double gamma) {
  double sum = xi + xj;
  if (sum == 0) return 0;
  return 2 * xi * xj * beta * gamma * sum / (beta * beta * xi + xj);
}

Mixture mixture_at(double temperature, Composition composition) {
  const double x[FLUIDS] = {composition.o2, composition.he, composition.n2};
  double inverse_density = 0;
  double reducing_temperature = 0;
  for (int i = 0; i < FLUIDS; ++i) {
    inverse_density += x[i] * x[i] / CRITICAL[i].density;
    reducing_temperature += x[i] * x[i] * CRITICAL[i].temperature;
  }
  for (const Pair& p : PAIR) {
    const Critical& ci = CRITICAL[p.i];
    const Critical& cj = CRITICAL[p.j];
    double root_sum = 1 / std::cbrt(ci.density) + 1 / std::cbrt(cj.density);
    inverse_density += pair_factor(x[p.i], x[p.j], p.beta_v, p.gamma_v) *
                       (root_sum * root_sum * root_sum) / 8;
    reducing_temperature += pair_factor(x[p.i], x[p.j], p.beta_t, p.gamma_t) *
                            std::sqrt(ci.temperature * cj.temperature);
  }
  Mixture m;
  m.temperature = temperature;
  m.reducing_density = 1 / inverse_density;
  double tau = reducing_temperature / temperature;
  // tau^(j/8) for j below 16, and tau^(2j) for j below 16; their products
  // are every tau^(k/8) for k below 256.
  double low[16];
  double high[16];
  low[0] = 1;
  low[1] = std::sqrt(std::sqrt(std::sqrt(tau)));
  high[0] = 1;
  high[1] = tau * tau;
  for (int j = 2; j < 16; ++j) {
    low[j] = low[j - 1] * low[1];
    high[j] = high[j - 1] * high[1];
  }
  // Unrolled (as the groups are below), every term's indices are constants,
  // which halves the cost of a mixture.
  for (double& c : m.coefficient) c = 0;
#pragma GCC unroll 3
  for (int f = 0; f < FLUIDS; ++f) {
    double xf = x[f];
    if (xf == 0) continue;
#pragma GCC unroll 24
    for (int k = FIRST_TERM[f]; k < FIRST_TERM[f + 1]; ++k) {
      const TermIndex& i = TERM_INDEX[k];
      m.coefficient[i.group] += xf * TERM[k].n * (low[i.low] * high[i.high]);
    }
  }
  return m;
}

// Both derivatives, or with_second false the first alone: a pressure
// without its slope costs a fifth less.  The first is summed the same way
// either way, to the last bit.  Inlined where it is called, with_second is
// a constant there.
[[gnu::always_inline]] inline Derivatives sum_of_terms(const Mixture& m,
                                                       double delta,
                                                       bool with_second) {
  double power[MAX_D + 1];
  power[0] = 1;
  for (int d = 1; d <= MAX_D; ++d) power[d] = power[d - 1] * delta;
  // exp(-delta^c), four calls for all 48 terms; c = 0 has no exponential.
  double decay[MAX_C + 1] = {1, 0, 0, 0, 0, 0, 0};
  for (int c : DECAY_POWERS) decay[c] = std::exp(-power[c]);

  // Unrolled, each group's powers d and c are constants.
  Derivatives sum = {0, 0};
#pragma GCC unroll 21
  for (int g = 0; g < GROUPS; ++g) {
    const Group& group = GROUP[g];
    double d = group.d;
    double value = m.coefficient[g] * power[group.d];
    if (group.c == 0) {
      sum.first += d * value;
      if (with_second) sum.second += d * (d - 1) * value;
    } else {
      double c = group.c;
      double c_power = c * power[group.c];  // c * delta^c
      value *= decay[group.c];
      sum.first += (d - c_power) * value;
      if (with_second)
        sum.second += ((d - c_power) * (d - 1 - c_power) - c * c_power) * value;
    }
  }
  return sum;
}

Derivatives derivatives_at(const Mixture& m, double delta) {
  return sum_of_terms(m, delta, true);
}

double first_derivative_at(const Mixture& m, double delta) {
  return sum_of_terms(m, delta, false).first;
}

// The groups with d = 1 hold the second virial coefficient: as delta goes
// to 0, Z - 1 goes to their sum times delta.  Z = 1 + B p / (R T) then
// gives a start for Newton's method within a few percent at fill pressures,
// where the ideal gas's density is up to a fifth off.
double virial_start(const Mixture& m, double pressure, double rt) {
  double b = 0;
  for (int g = 0; g < GROUPS; ++g) {
    if (GROUP[g].d == 1) b += m.coefficient[g];
  }
  double ideal = pressure / rt;
  double factor = 1 + b * ideal / m.reducing_density;
  // Far from the gas, where the series says little, the ideal gas will do.
  if (!(factor > 0.5 && factor < 2)) return ideal;
  return ideal / factor;
}

// Newton's method on the density converges in a handful of steps at fill
// conditions; a state that needs more is refused, never used.  It converges
// quadratically, so once a step is below 1e-9 of the density the next one
// is some 1e-18 off, below the last bit: that one is taken without
// evaluating it.
constexpr int DENSITY_STEPS = 40;
constexpr double DENSITY_TOLERANCE = 1e-9;  // relative step at convergence

}  // namespace

double compressibility(double temperature, double density, Composition x) {
  Mixture m = mixture_at(temperature, x);
  return 1 + first_derivative_at(m, density / m.reducing_density);
}

double pressure_kpa(double temperature, double density, Composition x) {
  return density * GAS_CONSTANT * temperature *
         compressibility(temperature, density, x);
}

PressureSlope pressure_and_slope(double temperature, double density,
                                 Composition x) {
  return mixture_pressure_and_slope(mixture_at(temperature, x), density);
}

int density_at(double temperature, double pressure, Composition x,
               double* density) {
  return mixture_density(mixture_at(temperature, x), pressure, -1, density);
}

GergMixture gerg_mixture(double temperature, Composition x) {
  return mixture_at(temperature, x);
}

PressureSlope mixture_pressure_and_slope(const GergMixture& m, double density) {
  Derivatives a = derivatives_at(m, density / m.reducing_density);
  double rt = GAS_CONSTANT * m.temperature;
  return {density * GAS_CONSTANT * m.temperature * (1 + a.first),
          rt * (1 + 2 * a.first + a.second)};
}

int mixture_density(const GergMixture& m, double pressure, double guess,
                    double* density) {
  double rt = GAS_CONSTANT * m.temperature;
  double rho = guess > 0 ? guess : virial_start(m, pressure, rt);
  for (int step = 0; step < DENSITY_STEPS; ++step) {
    Derivatives a = derivatives_at(m, rho / m.reducing_density);
    double residual = rho * rt * (1 + a.first) - pressure;
    double slope = rt * (1 + 2 * a.first + a.second);
    if (!(slope > 0) || !std::isfinite(residual)) return -1;
    double next = rho - residual / slope;
    // A step through zero would leave the gas; halve the density instead.
    if (!(next > 0)) next = rho / 2;
    if (std::fabs(next - rho) <= DENSITY_TOLERANCE * next) {
      *density = next;
      return 0;
    }
    rho = next;
  }
  return -1;
}
