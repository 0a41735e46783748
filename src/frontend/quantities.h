#ifndef VORN_FRONTEND_QUANTITIES_H_
#define VORN_FRONTEND_QUANTITIES_H_

// Readers for the options of a fill's quantities: the cylinder's water
// volume, the prices of the gases and the supply banks.  Options are
// strict: every character must belong to the form, and nothing may follow
// it (unlike a mix, whose trailing text is ignored).  The unit in force
// must be known before they are read, whatever order the options come in.

#include "blend/supply.h"

/// Reads a water volume into *litres: V litres, NxV for N manifolded
/// cylinders, and with psi also CAPcf@P (the litres that hold CAP cubic
/// feet of air at P psi) or NxCAPcf@P; false unless V, CAP and P are
/// finite and above 0, N is a whole number from 1, and GERG-2008 answers.
bool read_volume(const char* text, bool psi, double* litres);

/// Reads prices typed as O2/He or O2/He/TOP, per litre (per cubic foot
/// with psi), the top gas's 0 when not given; false unless each is finite
/// and not below 0.
bool read_prices(const char* text, Prices* prices);

/// Reads a bank list V@P[,V@P...] of at most MAX_BANKS cylinders into bank
/// and *count: water litres above 0 at a reading not below 0, each reading
/// optionally followed by the unit in force; false for anything else.
bool read_bank_list(const char* text, bool psi, BankCylinder* bank, int* count);

#endif  // VORN_FRONTEND_QUANTITIES_H_
