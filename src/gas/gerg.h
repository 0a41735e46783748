#ifndef VORN_GAS_GERG_H_
#define VORN_GAS_GERG_H_

// GERG-2008 (Kunz and Wagner, J. Chem. Eng. Data 57 (2012) 3032) for
// mixtures of oxygen, helium and nitrogen, for pressure and density only.
// Units are the equation's own: temperature in K, molar density in mol/L,
// pressure in kPa.  The functions expect a finite temperature above 0, a
// finite density or pressure above 0 and fractions that are finite, not
// negative and sum to 1; the caller checks.

/// Mole fractions of a mix of oxygen, helium and nitrogen.
struct Composition {
  double o2;
  double he;
  double n2;
};

/// GERG-2008's molar gas constant in J/(mol K), which is kPa L/(mol K).
inline constexpr double GAS_CONSTANT = 8.314472;

/// Compressibility factor Z at a temperature and a molar density.
double compressibility(double temperature, double density, Composition x);

/// Pressure in kPa at a temperature and a molar density.
double pressure_kpa(double temperature, double density, Composition x);

/// A pressure in kPa and its slope against molar density, in kPa L/mol.
struct PressureSlope {
  double pressure;
  double slope;  // at a fixed composition
};

/// Pressure and its slope against density at a temperature and a density.
PressureSlope pressure_and_slope(double temperature, double density,
                                 Composition x);

/// Molar density at a temperature and a pressure in kPa into *density;
/// 0, or -1 when no density is found within a bounded number of steps.
int density_at(double temperature, double pressure, Composition x,
               double* density);

/// The number of groups of terms that share their powers of delta.
inline constexpr int GERG_GROUPS = 21;

/// What the equation needs of a temperature and a composition.
// Whatever the density: solved once, it serves every density of one mix.
struct GergMixture {
  double temperature;               // K
  double reducing_density;          // mol/L
  double coefficient[GERG_GROUPS];  // per group: the sum of x n tau^t
};

/// The equation's constants for a temperature and a composition.
GergMixture gerg_mixture(double temperature, Composition x);

/// Pressure and its slope against density of a mixture at a density.
PressureSlope mixture_pressure_and_slope(const GergMixture& mixture,
                                         double density);

/// Molar density of a mixture at a pressure in kPa into *density; 0 or -1.
// Newton's method from guess, or from the second virial coefficient when
// guess is not above 0; -1 as density_at.  From the virial start, it gives
// density_at's density to the bit.
int mixture_density(const GergMixture& mixture, double pressure, double guess,
                    double* density);

#endif  // VORN_GAS_GERG_H_
