#include "blend/nearest.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "blend/gauge.h"
#include "gas/gerg.h"

namespace {

// Oxygen and helium are searched in whole tenths of a percent.
constexpr int TENTHS = 1000;

// The rule's changes are compared exactly, in whole units of a
// hundred-thousandth of a percent, 1e-7 of the whole: a target typed with up
// to five decimals lies on a whole unit, where in tenths held as a double
// (320.5 for 32.05) it lands a last bit off the half, and two mixes a tenth
// either side would not tie.
constexpr double UNITS = 1e7;  // per whole, TENTHS * UNITS_PER_TENTH

// The same bound on a mix's sum as compute_blend's: three roundings on the
// way from percent stay below two units in the last place.
constexpr double MIX_SUM_LIMIT = 1.0 + 4 * DBL_EPSILON;

// The search's bounds.  Rings of mixes at one Chebyshev distance are walked
// outwards from a little inside the distance that the balances give; the
// answer lies on the first ring that holds a plannable mix, which is
// normally the first or second one.  Past these bounds the search gives up
// rather than name a mix it has not proved nearest.
constexpr int RINGS = 48;
constexpr int RING_SLACK = 4;  // rings started inside the continuous bound
constexpr int IDEAL_JUDGED = 400;
constexpr int REAL_JUDGED = 12;
constexpr int REAL_DENSITIES = 60;
constexpr int CENTRINGS = 3;
constexpr int HELD_CACHE = 16;
constexpr int READING_STEPS = 12;

// The real-gas search treats the target's density as linear in the mix
// around a centre.  GERG-2008's density at one pressure bends away from
// that plane by up to 6.4 * D^2 of itself at a distance D (in fractions,
// either coordinate) from the centre, near pure oxygen at -40 degC and 200
// bar, but by a hundredth of that in warm helium-rich mixes, so one bound
// for all would let far too many mixes through.  The bend is measured
// where the search looks: probes PROBE_NEAR from the centre and one
// half-way to the target give a curvature that is trusted
// CURVATURE_SAFETY times over and never below CURVATURE_FLOOR.
// Every density solved later checks it; one that bends more ends the search
// with no answer rather than a doubtful one.  The slope is taken over STEP,
// whose own error grows as STEP * D.
constexpr double CURVATURE_SAFETY = 3;
constexpr double CURVATURE_FLOOR = 0.02;
constexpr double PROBE_NEAR = 0.03;
constexpr double STEP = 0.002;

// Rounding in the balances' arithmetic, relative to the amounts.
constexpr double ROUNDING = 1e-9;

enum Addition { HELIUM_ADDED, OXYGEN_ADDED, THIRD_ADDED, ADDITIONS };

// One fill as the balances see it.  Amounts are bar (psi) of partial
// pressure for ideal gas and mol/L for real gas.
struct Fill {
  bool real;
  double kelvin;
  double unit_per_bar;
  GasMix start;
  GasMix top;
  double reading;      // the target's pressure as typed
  double least;        // starting gas left when bled to 0 on the gauge
  double most;         // starting gas as the cylinder holds it
  double tolerance;    // the amount that an addition may fall below zero
  bool test_nitrogen;  // ideal gas under air: its nitrogen is tested
};

// Each addition as a - b * s in the amount s of starting gas kept, as
// balance.cc's start_limit writes them: helium, oxygen, and the third one
// that compute_blend tests (the nitrogen of ideal gas under air, else the
// top gas itself).
struct Lines {
  double a[ADDITIONS];
  double b[ADDITIONS];
};

Lines lines_of(const Fill& f, double amount, double o2, double he) {
  double n2_target = 1 - he - o2;
  double n2_start = 1 - f.start.he - f.start.o2;
  double n2_top = 1 - f.top.he - f.top.o2;
  double a_top = amount * n2_target / n2_top;
  double b_top = n2_start / n2_top;
  Lines l;
  l.a[HELIUM_ADDED] = amount * he - a_top * f.top.he;
  l.b[HELIUM_ADDED] = f.start.he - b_top * f.top.he;
  l.a[OXYGEN_ADDED] = amount - l.a[HELIUM_ADDED] - a_top;
  l.b[OXYGEN_ADDED] = 1 - l.b[HELIUM_ADDED] - b_top;
  l.a[THIRD_ADDED] = f.test_nitrogen ? amount * n2_target : a_top;
  l.b[THIRD_ADDED] = f.test_nitrogen ? n2_start : b_top;
  return l;
}

// The amounts of starting gas, from least to most, at which every addition
// passes with slack to spare (slack widens the window), and the additions
// that set each end (-1: the end of the range).  An addition that does not
// change with s and fails leaves the window empty.
struct Window {
  double low;
  double high;
  int low_by;
  int high_by;
};

Window window_of(const Fill& f, const Lines& l, double slack) {
  Window w = {f.least, f.most, -1, -1};
  for (int k = 0; k < ADDITIONS; ++k) {
    double margin = l.a[k] - f.tolerance + slack;
    if (l.b[k] > 0) {
      double bound = margin / l.b[k];
      if (bound < w.high) {
        w.high = bound;
        w.high_by = k;
      }
    } else if (l.b[k] < 0) {
      double bound = margin / l.b[k];
      if (bound > w.low) {
        w.low = bound;
        w.low_by = k;
      }
    } else if (!(margin >= 0)) {
      w.high = -std::numeric_limits<double>::infinity();
      w.high_by = k;
    }
  }
  return w;
}

double absolute_kpa(const Fill& f, double reading) {
  return (reading / f.unit_per_bar + ATMOSPHERE_BAR) * KPA_PER_BAR;
}

// The real gas's amount of a mix at a reading, as compute_blend finds it.
int density_of(const Fill& f, double reading, double o2, double he,
               double* density) {
  return density_at(f.kelvin, absolute_kpa(f, reading), {o2, he, 1 - he - o2},
                    density);
}

// The reading at which the cylinder holds an amount of starting gas.
double start_reading(const Fill& f, double amount) {
  if (!f.real) return amount;
  Composition x = {f.start.o2, f.start.he, 1 - f.start.he - f.start.o2};
  double kpa = pressure_kpa(f.kelvin, amount, x);
  return (kpa / KPA_PER_BAR - ATMOSPHERE_BAR) * f.unit_per_bar;
}

bool is_sound_mix(GasMix mix) {
  return std::isfinite(mix.o2) && std::isfinite(mix.he) &&
         std::isfinite(mix.pressure) && mix.o2 >= 0 && mix.he >= 0 &&
         mix.pressure >= 0 && mix.o2 + mix.he <= MIX_SUM_LIMIT;
}

// Whether compute_blend lets an addition fall 0.3 bar below zero when the
// gauges read psi, or only 0.3 psi.  It is asked once, in ideal gas (a few
// hundred instructions): 21/10@100 from 20.5/12@100 needs -2 psi of helium
// and nothing else below zero, so it plans without a bleed-down exactly
// when the tolerance is the bar's.  Knowing it keeps the search's filter as
// tight as the calculator it filters for.
double tolerance_per_bar(Conditions c) {
  if (!c.psi) return 1;
  Conditions probe = {false, 20, true, AIR};
  BlendPlan plan;
  bool loose =
      compute_blend({0.21, 0.10, 100}, {0.205, 0.12, 100}, probe, &plan) == 0 &&
      plan.start == 100;
  return loose ? 1 : 1 / PSI_PER_BAR;
}

// The checks that compute_blend makes before it plans, and the amounts of
// starting gas.  With air on top the ideal-gas plan tests the nitrogen and
// the real-gas plan the air itself, as compute_blend does; the weaker test
// in both would let through, at low pressures, a band of mixes several
// tenths wide that compute_blend then refuses one by one.
int fill_of(GasMix target, GasMix start, Conditions c, Fill* f) {
  if (!is_sound_mix(target) || !is_sound_mix(start)) return -1;
  if (!(target.pressure >= 1) || start.pressure > target.pressure) return -1;
  if (!std::isfinite(c.top.o2) || !std::isfinite(c.top.he) || c.top.o2 < 0 ||
      c.top.he < 0 || !(1 - c.top.he - c.top.o2 > 0))
    return -1;
  f->real = c.real;
  f->kelvin = c.temperature + KELVIN_AT_0_CELSIUS;
  f->unit_per_bar = c.psi ? PSI_PER_BAR : 1;
  f->start = start;
  f->top = c.top;
  f->reading = target.pressure;
  f->test_nitrogen = is_air(c.top) && !c.real;
  if (!c.real) {
    f->least = 0;
    f->most = start.pressure + 0.0;
    f->tolerance = DRAIN_TOLERANCE * tolerance_per_bar(c) * f->unit_per_bar;
    return 0;
  }
  if (!(c.temperature >= COLDEST_CELSIUS && c.temperature <= WARMEST_CELSIUS))
    return -1;
  if (!(target.pressure / f->unit_per_bar + ATMOSPHERE_BAR <=
        REAL_GAS_LIMIT_BAR))
    return -1;
  f->tolerance = DRAIN_TOLERANCE * tolerance_per_bar(c) * KPA_PER_BAR /
                 (GAS_CONSTANT * f->kelvin);
  if (density_of(*f, 0, start.o2, start.he, &f->least) < 0 ||
      density_of(*f, start.pressure, start.o2, start.he, &f->most) < 0)
    return -1;
  return 0;
}

Gas gas_of(int addition) {
  if (addition == HELIUM_ADDED) return Gas::HELIUM;
  if (addition == OXYGEN_ADDED) return Gas::OXYGEN;
  return Gas::NITROGEN;
}

}  // namespace

int diagnose_refusal(GasMix target, GasMix start, Conditions conditions,
                     Diagnosis* refusal) {
  Fill f;
  if (fill_of(target, start, conditions, &f) < 0) return -1;
  *refusal = {Obstacle::NONE, Gas::NITROGEN, Gas::NITROGEN, 0, 0};
  BlendPlan plan;
  if (compute_blend(target, start, conditions, &plan) == 0) return 0;
  double amount = target.pressure;
  if (f.real &&
      density_of(f, target.pressure, target.o2, target.he, &amount) < 0)
    return -1;
  Lines l = lines_of(f, amount, target.o2, target.he);

  // An addition that fails at every amount of starting gas in range: from
  // an empty cylinder it is the top gas's doing, else the old gas's.
  bool top_gas_fails[ADDITIONS] = {false, false, false};
  int residual = -1;
  double worst = 0;
  for (int k = 0; k < ADDITIONS; ++k) {
    double margin = l.a[k] - f.tolerance;
    double at = l.b[k] > 0 ? f.least : f.most;
    double left = margin - l.b[k] * at;
    if (!(left < 0)) continue;
    if (margin < 0) {
      top_gas_fails[k] = true;
    } else if (left < worst) {
      worst = left;
      residual = k;
    }
  }
  if (top_gas_fails[HELIUM_ADDED] && top_gas_fails[OXYGEN_ADDED]) {
    refusal->obstacle = Obstacle::TOP_GAS_LEAN;
  } else if (top_gas_fails[OXYGEN_ADDED]) {
    refusal->obstacle = Obstacle::TOP_GAS_OXYGEN;
    refusal->gas = Gas::OXYGEN;
  } else if (top_gas_fails[HELIUM_ADDED]) {
    refusal->obstacle = Obstacle::TOP_GAS_HELIUM;
    refusal->gas = Gas::HELIUM;
  } else if (residual >= 0) {
    refusal->obstacle = Obstacle::RESIDUAL;
    refusal->gas = gas_of(residual);
  } else {
    // Each addition passes somewhere in range, so an empty window has one
    // that falls with the gas kept below one that rises with it.
    Window w = window_of(f, l, 0);
    refusal->obstacle = Obstacle::BETWEEN_READINGS;
    if (w.low > w.high && w.low_by >= 0 && w.high_by >= 0) {
      refusal->obstacle = Obstacle::BLEED_CONFLICT;
      refusal->gas = gas_of(w.high_by);
      refusal->other = gas_of(w.low_by);
    }
    refusal->keep_at_most = start_reading(f, w.high);
    refusal->keep_at_least = start_reading(f, w.low);
  }
  return 0;
}

namespace {

// A bound on the mix that every mix passing the balances meets: a
// combination of the additions' margins a_k - tolerance with weights w, less
// an offset that the starting gas sets, sum of w_k (a_k - tolerance) -
// offset >= 0.  Divided by the target's amount W, each a_k / W is linear in
// the mix, so the bound reads g = sum of w_k alpha_k(x, y) - kappa / W >= 0
// with kappa = tolerance * sum of w_k + offset, and only kappa / W carries
// the real gas's curvature.  The plane g0 + gx (x - cx) + gy (y - cy)
// stands for it near the centre.
struct Bound {
  double w[ADDITIONS];
  double offset;
  double kappa;
  double g0;
  double gx;
  double gy;
  double weight;  // sum of |w_k|
};

// The target's amount near the centre of the search: exact for ideal gas,
// a plane through GERG-2008's values for real gas.
struct Amounts {
  double cx;
  double cy;
  double at_centre;
  double slope_x;
  double slope_y;
  double curvature;  // relative bend allowed per D^2
};

struct Search {
  Fill fill;
  GasMix target;
  GasMix start;
  Conditions conditions;
  Amounts amounts;
  Bound bounds[ADDITIONS + 2];
  int bound_count;
  int judged;
  int densities;  // densities solved
  // The starting gas's amounts at whole readings already found.
  double held_reading[HELD_CACHE];
  double held[HELD_CACHE];
  int held_count;
  int held_next;
  bool exhausted;  // a bound on the work was reached
};

double planned_amount(const Amounts& m, double x, double y) {
  return m.at_centre + m.slope_x * (x - m.cx) + m.slope_y * (y - m.cy);
}

// How far a bound's plane can be off at a distance from the centre: the
// plane of amounts' relative error, carried by kappa / W, and rounding.
double bound_error(const Search& s, const Bound& b, double distance) {
  double d = distance;
  double relative = s.fill.real ? s.amounts.curvature * (d * d + STEP * d) : 0;
  double scaled = std::fabs(b.kappa) / s.amounts.at_centre;
  return scaled * relative + ROUNDING * (b.weight + scaled + 1);
}

double bound_value(const Search& s, const Bound& b, double x, double y) {
  Lines l = lines_of(s.fill, 1, x, y);
  double g = -b.kappa / planned_amount(s.amounts, x, y);
  for (int k = 0; k < ADDITIONS; ++k) g += b.w[k] * l.a[k];
  return g;
}

// The bounds that the balances put on the mix once the amount of starting
// gas is eliminated: each addition at the end of the range that favours it,
// and each pair of one that falls and one that rises with s, which must
// leave room between them.  The b_k do not depend on the mix.
void collect_bounds(Search* s) {
  Lines l = lines_of(s->fill, 1, 0, 0);
  int n = 0;
  for (int k = 0; k < ADDITIONS; ++k) {
    Bound& b = s->bounds[n++];
    b = {};
    b.w[k] = 1;
    if (l.b[k] > 0) b.offset = l.b[k] * s->fill.least;
    if (l.b[k] < 0) b.offset = l.b[k] * s->fill.most;
  }
  for (int i = 0; i < ADDITIONS; ++i) {
    for (int j = 0; j < ADDITIONS; ++j) {
      if (!(l.b[i] > 0 && l.b[j] < 0)) continue;
      Bound& b = s->bounds[n++];
      b = {};
      b.w[i] = -l.b[j];
      b.w[j] = l.b[i];
    }
  }
  for (int i = 0; i < n; ++i) {
    Bound& b = s->bounds[i];
    b.weight = std::fabs(b.w[0]) + std::fabs(b.w[1]) + std::fabs(b.w[2]);
    b.kappa = s->fill.tolerance * (b.w[0] + b.w[1] + b.w[2]) + b.offset;
  }
  s->bound_count = n;
}

// The bounds as planes at the centre; they are linear in the mix for ideal
// gas and nearly so for real gas.
void linearise_bounds(Search* s) {
  double cx = s->amounts.cx;
  double cy = s->amounts.cy;
  for (int i = 0; i < s->bound_count; ++i) {
    Bound& b = s->bounds[i];
    b.g0 = bound_value(*s, b, cx, cy);
    b.gx = (bound_value(*s, b, cx + STEP, cy) - b.g0) / STEP;
    b.gy = (bound_value(*s, b, cx, cy + STEP) - b.g0) / STEP;
  }
}

double chebyshev(double ax, double ay, double bx, double by) {
  return std::fmax(std::fabs(ax - bx), std::fabs(ay - by));
}

// How much a solved density bends away from the plane, per D^2.
double bend(const Amounts& m, double x, double y, double density) {
  double d = chebyshev(x, y, m.cx, m.cy);
  double miss = std::fabs(density - planned_amount(m, x, y)) / density;
  return d > 0 ? miss / (d * d) : 0;
}

// How far from the centre a mix can go along (ux, uy), up to `most`, and
// stay in the triangle.
double room(const Amounts& m, double ux, double uy, double most) {
  double t = most;
  if (ux < 0) t = std::fmin(t, m.cx / -ux);
  if (uy < 0) t = std::fmin(t, m.cy / -uy);
  if (ux + uy > 0) t = std::fmin(t, (1 - m.cx - m.cy) / (ux + uy));
  return t;
}

// A quadratic bend seen along the two axes and the two diagonals bounds it
// in every direction, at most twice over.
int probe_curvature(Search* s) {
  Amounts& m = s->amounts;
  const Fill& f = s->fill;
  constexpr double DIRECTIONS[4][2] = {{1, 0}, {0, 1}, {1, 1}, {1, -1}};
  double seen = 0;
  for (const auto& u : DIRECTIONS) {
    double ux = u[0];
    double uy = u[1];
    double t = room(m, ux, uy, PROBE_NEAR);
    double back = room(m, -ux, -uy, PROBE_NEAR);
    if (back > t) {
      t = back;
      ux = -ux;
      uy = -uy;
    }
    if (t < 2 * STEP) continue;
    double x = m.cx + t * ux;
    double y = m.cy + t * uy;
    double n;
    s->densities += 1;
    if (density_of(f, f.reading, x, y, &n) < 0) return -1;
    seen = std::fmax(seen, bend(m, x, y, n));
  }
  // Half-way to the target, where the rings that the search walks lie.
  double tx = s->target.o2;
  double ty = s->target.he;
  if (chebyshev(tx, ty, m.cx, m.cy) > 2 * PROBE_NEAR) {
    double x = (m.cx + tx) / 2;
    double y = (m.cy + ty) / 2;
    double n;
    s->densities += 1;
    if (density_of(f, f.reading, x, y, &n) < 0) return -1;
    seen = std::fmax(seen, bend(m, x, y, n));
  }
  m.curvature = std::fmax(CURVATURE_FLOOR, CURVATURE_SAFETY * 2 * seen);
  return 0;
}

// Centres the plane of amounts at a mix, kept STEP inside the triangle so
// that the slopes are taken between real mixes.
int centre_amounts(Search* s, double x, double y) {
  x = std::fmin(std::fmax(x, STEP), 1 - 3 * STEP);
  y = std::fmin(std::fmax(y, STEP), 1 - 2 * STEP - x);
  Amounts& m = s->amounts;
  m.cx = x;
  m.cy = y;
  m.slope_x = 0;
  m.slope_y = 0;
  if (!s->fill.real) {
    m.at_centre = s->fill.reading;
  } else {
    double px;
    double py;
    const Fill& f = s->fill;
    s->densities += 3;
    if (density_of(f, f.reading, x, y, &m.at_centre) < 0 ||
        density_of(f, f.reading, x + STEP, y, &px) < 0 ||
        density_of(f, f.reading, x, y + STEP, &py) < 0)
      return -1;
    m.slope_x = (px - m.at_centre) / STEP;
    m.slope_y = (py - m.at_centre) / STEP;
    if (probe_curvature(s) < 0) return -1;
  }
  linearise_bounds(s);
  return 0;
}

struct Point {
  double x;
  double y;
};

constexpr int MAX_VERTICES = 3 + ADDITIONS + 2;

// Cuts the convex polygon p (n vertices) down to where the plane of b is
// not negative; returns the new count.
int clip(const Bound& b, double cx, double cy, Point* p, int n) {
  Point out[MAX_VERTICES];
  int m = 0;
  for (int i = 0; i < n; ++i) {
    Point u = p[i];
    Point v = p[(i + 1) % n];
    double gu = b.g0 + b.gx * (u.x - cx) + b.gy * (u.y - cy);
    double gv = b.g0 + b.gx * (v.x - cx) + b.gy * (v.y - cy);
    if (gu >= 0 && m < MAX_VERTICES) out[m++] = u;
    if ((gu < 0) != (gv < 0) && m < MAX_VERTICES) {
      double t = gu / (gu - gv);
      out[m++] = {u.x + t * (v.x - u.x), u.y + t * (v.y - u.y)};
    }
  }
  for (int i = 0; i < m; ++i) p[i] = out[i];
  return m;
}

double chebyshev(Point a, Point b) {
  return std::fmax(std::fabs(a.x - b.x), std::fabs(a.y - b.y));
}

// The point of the polygon that the balances allow nearest the target in
// the larger of the two changes, and that distance; false when no mix is
// allowed.  The distance along an edge is convex and piecewise linear, so
// its least value lies at an end, where a change is zero, or where the two
// changes are equal.
bool nearest_allowed(const Search& s, Point t, Point* nearest,
                     double* distance) {
  Point p[MAX_VERTICES] = {{0, 0}, {1, 0}, {0, 1}};
  int n = 3;
  for (int i = 0; i < s.bound_count && n > 0; ++i)
    n = clip(s.bounds[i], s.amounts.cx, s.amounts.cy, p, n);
  if (n == 0) return false;
  bool inside = true;
  for (int i = 0; i < s.bound_count; ++i) {
    const Bound& b = s.bounds[i];
    if (b.g0 + b.gx * (t.x - s.amounts.cx) + b.gy * (t.y - s.amounts.cy) < 0)
      inside = false;
  }
  if (inside) {
    *nearest = t;
    *distance = 0;
    return true;
  }
  *distance = std::numeric_limits<double>::infinity();
  for (int i = 0; i < n; ++i) {
    Point u = p[i];
    Point v = p[(i + 1) % n];
    double ux = u.x - t.x;
    double uy = u.y - t.y;
    double ex = v.x - u.x;
    double ey = v.y - u.y;
    double at[6] = {0,
                    1,
                    -ux / ex,
                    -uy / ey,
                    (uy - ux) / (ex - ey),
                    -(ux + uy) / (ex + ey)};
    for (double lambda : at) {
      if (!(lambda >= 0 && lambda <= 1)) continue;
      Point q = {u.x + lambda * ex, u.y + lambda * ey};
      double d = chebyshev(q, t);
      if (d < *distance) {
        *distance = d;
        *nearest = q;
      }
    }
  }
  return true;
}

bool spend_solve(Search* s) {
  if (++s->densities > REAL_DENSITIES) s->exhausted = true;
  return !s->exhausted;
}

// The starting gas's amount at a whole reading, remembered, since the mixes
// tried near one answer keep asking for the same few readings.
int held_at(Search* s, double reading, double* amount) {
  for (int i = 0; i < s->held_count; ++i) {
    if (s->held_reading[i] == reading) {
      *amount = s->held[i];
      return 0;
    }
  }
  if (!spend_solve(s)) return -1;
  const Fill& f = s->fill;
  if (density_of(f, reading, f.start.o2, f.start.he, amount) < 0) return -1;
  // Once full, the oldest reading makes room.
  int slot = s->held_count < HELD_CACHE ? s->held_count++
                                        : s->held_next++ % HELD_CACHE;
  s->held_reading[slot] = reading;
  s->held[slot] = *amount;
  return 0;
}

enum Whole { WHOLE_FOUND, WHOLE_NONE, WHOLE_UNKNOWN };

// The amount of starting gas at the highest whole reading, up to the typed
// one, that holds at most `amount`.  The amount rises smoothly with the
// reading, so the reading is bracketed between one that holds at most the
// amount and one that holds more (at first the closest ones already solved,
// else 0 and the typed reading), and the bracket is cut where the line
// through its ends meets the amount, testing the whole readings on either
// side of that point.
Whole highest_whole(Search* s, double amount, double* held) {
  const Fill& f = s->fill;
  if (f.least > amount) return WHOLE_NONE;
  double low = 0;
  double low_held = f.least;
  double high = f.start.pressure;
  double high_held = f.most;
  for (int i = 0; i < s->held_count; ++i) {
    double r = s->held_reading[i];
    double n = s->held[i];
    if (n <= amount && r > low) {
      low = r;
      low_held = n;
    } else if (n > amount && r < high) {
      high = r;
      high_held = n;
    }
  }
  for (int step = 0; step < READING_STEPS; ++step) {
    double last = std::ceil(high) - 1;  // the highest whole reading left
    if (!(last > low)) {
      *held = low_held;
      return WHOLE_FOUND;
    }
    double guess =
        low + (amount - low_held) / (high_held - low_held) * (high - low);
    double r = std::fmin(std::fmax(std::floor(guess), low + 1), last);
    double n;
    if (held_at(s, r, &n) < 0) return WHOLE_UNKNOWN;
    if (n <= amount) {
      low = r;
      low_held = n;
      if (r + 1 > last) continue;
      r += 1;
      if (held_at(s, r, &n) < 0) return WHOLE_UNKNOWN;
      if (n <= amount) {
        low = r;
        low_held = n;
      } else {
        high = r;
        high_held = n;
      }
    } else {
      high = r;
      high_held = n;
    }
  }
  return WHOLE_UNKNOWN;
}

// Whether some start, the typed one or a whole reading below it, leaves
// every addition of `l` passing.  A window of starting gas between two
// whole readings is no window: the highest whole reading under its top
// must still hold enough.
bool window_allows(Search* s, const Lines& l, double slack) {
  const Fill& f = s->fill;
  Window w = window_of(f, l, slack);
  if (!(w.low <= w.high)) return false;
  if (w.high >= f.most) return true;
  if (f.real) {
    // A window wider than three readings of ideal gas holds a whole
    // reading: the real gas's amount rises by less than that per reading
    // everywhere in the model's range.  Were it not so, the mix would only
    // go on to the next test.
    double per_reading =
        KPA_PER_BAR / f.unit_per_bar / (GAS_CONSTANT * f.kelvin);
    if (w.high - w.low > 3 * per_reading) return true;
    double held;
    Whole found = highest_whole(s, w.high + slack, &held);
    if (found == WHOLE_UNKNOWN) return !s->exhausted;
    return found == WHOLE_FOUND && held + slack >= w.low;
  }
  double reading_slack = ROUNDING * (f.start.pressure + 1);
  double whole = std::floor(
      std::fmin(w.high + reading_slack, std::floor(f.start.pressure)));
  return whole >= 0 && whole + slack >= w.low;
}

// Whether the balances let a mix through; only such mixes go to
// compute_blend.  For real gas the target's amount is first taken from the
// plane, each addition as large as the plane's error allows, which costs no
// density solve; then solved, and the plane's error checked.
bool balances_allow(Search* s, double x, double y) {
  const Fill& f = s->fill;
  double amount = f.reading;
  if (f.real) {
    const Amounts& m = s->amounts;
    double d = chebyshev(x, y, m.cx, m.cy);
    double error = m.curvature * (d * d + STEP * d) + ROUNDING;
    double planned = planned_amount(m, x, y);
    Lines low = lines_of(f, planned * (1 - error), x, y);
    Lines high = lines_of(f, planned * (1 + error), x, y);
    for (int k = 0; k < ADDITIONS; ++k)
      low.a[k] = std::fmax(low.a[k], high.a[k]);
    if (!window_allows(s, low, ROUNDING * (planned + f.most + 1))) return false;
    if (!spend_solve(s)) return false;
    if (density_of(f, f.reading, x, y, &amount) < 0) return false;
    if (std::fabs(amount - planned) / amount > error) {
      s->exhausted = true;
      return false;
    }
  }
  double slack = ROUNDING * (amount + f.most + 1);
  return window_allows(s, lines_of(f, amount, x, y), slack);
}

bool plans(Search* s, GasMix mix) {
  if (++s->judged > (s->fill.real ? REAL_JUDGED : IDEAL_JUDGED)) {
    s->exhausted = true;
    return false;
  }
  BlendPlan plan;
  return compute_blend(mix, s->start, s->conditions, &plan) == 0;
}

// The offsets along one side of a ring that the planes allow, widened by
// how far they can be off there.  A side runs through `fixed` (tenths) in
// one coordinate and base + j, |j| <= d, in the other.
struct Side {
  double low;
  double high;
};

// The widening is set by the farthest offset still in the interval, so
// each pass narrows it with a smaller widening; a mix that the balances
// allow stays inside on every pass.
constexpr int SIDE_PASSES = 8;

Side side_of(const Search& s, bool o2_fixed, int fixed, int base, int d) {
  Side side = {-d - 1.0, d + 1.0};
  double cx = s.amounts.cx;
  double cy = s.amounts.cy;
  double f = fixed / 1000.0;
  double c_fixed = o2_fixed ? cx : cy;
  double c_free = o2_fixed ? cy : cx;
  for (int pass = 0; pass < SIDE_PASSES; ++pass) {
    Side before = side;
    double from = (base + std::fmax(side.low, -d)) / 1000.0;
    double to = (base + std::fmin(side.high, d)) / 1000.0;
    double reach =
        std::fmax(std::fabs(f - c_fixed),
                  std::fmax(std::fabs(from - c_free), std::fabs(to - c_free)));
    for (int i = 0; i < s.bound_count; ++i) {
      const Bound& b = s.bounds[i];
      double error = bound_error(s, b, reach);
      double g_fixed = o2_fixed ? b.gx : b.gy;
      double g_free = o2_fixed ? b.gy : b.gx;
      double rest = b.g0 + g_fixed * (f - c_fixed) +
                    g_free * (base / 1000.0 - c_free) + error;
      // g_free / 1000 * j + rest >= 0, with one offset to spare against
      // rounding.
      double slope = g_free / 1000.0;
      if (slope > 0) {
        side.low = std::fmax(side.low, std::ceil(-rest / slope) - 1);
      } else if (slope < 0) {
        side.high = std::fmin(side.high, std::floor(-rest / slope) + 1);
      } else if (rest < 0) {
        side.high = -std::numeric_limits<double>::infinity();
      }
      if (!(side.low <= side.high)) return {1, 0};
    }
    if (side.low == before.low && side.high == before.high) break;
  }
  return side;
}

// The planes at one mix, each widened by how far it can be off there.
bool planes_allow(const Search& s, double x, double y) {
  double cx = s.amounts.cx;
  double cy = s.amounts.cy;
  double reach = std::fmax(std::fabs(x - cx), std::fabs(y - cy));
  for (int i = 0; i < s.bound_count; ++i) {
    const Bound& b = s.bounds[i];
    double g = b.g0 + b.gx * (x - cx) + b.gy * (y - cy);
    if (g + bound_error(s, b, reach) < 0) return false;
  }
  return true;
}

bool on_side(Side side, int j) { return j >= side.low && j <= side.high; }

// A fraction of the whole in UNITS, rounded to the nearest.
std::int64_t units_of(double fraction) {
  return std::llround(fraction * UNITS);
}

// The whole tenth nearest a count of units, halves up.
int nearest_tenth(std::int64_t units) {
  return static_cast<int>((units + UNITS_PER_TENTH / 2) / UNITS_PER_TENTH);
}

}  // namespace

NearestCentre nearest_centre(GasMix target) {
  std::int64_t tx = units_of(target.o2);
  std::int64_t ty = units_of(target.he);
  int bx = nearest_tenth(tx);
  int by = nearest_tenth(ty);
  std::int64_t off = std::max(std::llabs(tx - bx * UNITS_PER_TENTH),
                              std::llabs(ty - by * UNITS_PER_TENTH));
  return {bx, by, off};
}

NearestKey nearest_key(GasMix target, int o2, int he) {
  std::int64_t cx = std::llabs(o2 * UNITS_PER_TENTH - units_of(target.o2));
  std::int64_t cy = std::llabs(he * UNITS_PER_TENTH - units_of(target.he));
  return {std::max(cx, cy), cx + cy, o2, he};
}

bool nearest_precedes(NearestKey a, NearestKey b) {
  if (a.larger != b.larger) return a.larger < b.larger;
  if (a.sum != b.sum) return a.sum < b.sum;
  if (a.o2 != b.o2) return a.o2 > b.o2;
  return a.he < b.he;
}

int nearest_reachable(GasMix target, GasMix start, Conditions conditions,
                      GasMix* nearest) {
  Search s = {};
  if (fill_of(target, start, conditions, &s.fill) < 0) return -1;
  s.target = target;
  s.start = start;
  s.conditions = conditions;
  collect_bounds(&s);

  // The continuous answer, from planes centred where it lies: the plane of
  // real-gas amounts is re-centred until the answer stays within two
  // tenths of its centre.
  Point t = {target.o2, target.he};
  Point p = t;
  double distance = 0;
  double unsettled = 0;  // how far the last answer lay from its centre
  bool allowed = false;
  for (int i = 0; i < CENTRINGS; ++i) {
    if (centre_amounts(&s, p.x, p.y) < 0) return -1;
    Point centre = {s.amounts.cx, s.amounts.cy};
    allowed = nearest_allowed(s, t, &p, &distance);
    unsettled = s.fill.real && allowed ? chebyshev(p, centre) : 0;
    if (unsettled <= 0.002) break;
  }

  NearestCentre centre = nearest_centre(target);
  int bx = centre.o2;
  int by = centre.he;
  std::int64_t off = centre.off;
  int first = 0;
  if (allowed) {
    // Planes centred far from the answer may put it too far out; the rings
    // then start further in by as much.
    double d = distance * TENTHS;
    double slack = RING_SLACK + d / 100 + 2 * unsettled * TENTHS;
    first = static_cast<int>(std::fmax(0, std::floor(d - slack)));
  }

  bool found = false;
  bool proved = false;
  NearestKey best = {};
  for (int d = first; d <= first + RINGS && d <= TENTHS && !s.exhausted; ++d) {
    if (found && best.larger < d * UNITS_PER_TENTH - off) {
      proved = true;
      break;
    }
    Side right = side_of(s, true, bx + d, by, d);
    Side left = side_of(s, true, bx - d, by, d);
    Side high = side_of(s, false, by + d, bx, d);
    Side low = side_of(s, false, by - d, bx, d);
    for (int k = 0; k <= d && !s.exhausted; ++k) {
      // The ring's mixes with one change d and the other k, in the order
      // of the rule for a target on the grid; for one between the grid's
      // points the keys still decide.
      int o2[8];
      int he[8];
      int n = 0;
      auto add = [&](Side side, int j, int x, int y) {
        if (on_side(side, j)) {
          o2[n] = x;
          he[n++] = y;
        }
      };
      add(right, -k, bx + d, by - k);
      if (k > 0) add(right, k, bx + d, by + k);
      if (k < d) {
        add(low, k, bx + k, by - d);
        add(high, k, bx + k, by + d);
        if (k > 0) {
          add(low, -k, bx - k, by - d);
          add(high, -k, bx - k, by + d);
        }
      }
      if (d > 0) {
        add(left, -k, bx - d, by - k);
        if (k > 0) add(left, k, bx - d, by + k);
      }
      for (int i = 0; i < n && !s.exhausted; ++i) {
        int x = o2[i];
        int y = he[i];
        if (x < 0 || y < 0 || x + y > TENTHS) continue;
        NearestKey key = nearest_key(target, x, y);
        if (found && !nearest_precedes(key, best)) continue;
        GasMix mix = {(x / 10.0) / 100, (y / 10.0) / 100, target.pressure};
        if (!planes_allow(s, mix.o2, mix.he)) continue;
        if (!balances_allow(&s, mix.o2, mix.he)) continue;
        if (plans(&s, mix)) {
          found = true;
          best = key;
          *nearest = mix;
        }
      }
    }
  }
  // A mix found on the last ring searched is proved nearest when the target
  // lies on the grid, or when no further ring could hold a nearer one.
  if (found && off == 0) proved = true;
  if (!found || !proved || s.exhausted) return -1;
  return 0;
}
