#ifndef VORN_FRONTEND_QUANTITIES_H_
#define VORN_FRONTEND_QUANTITIES_H_

// Readers for the options of a fill's quantities: the cylinder's water
// volume, the prices of the gases and the supply banks.  Options are
// strict: every character must belong to the form, as after a mix's
// pressure only blanks and the unit's word may follow a number.  The unit
// in force must be known before they are read, whatever order the options
// come in.  Each reader says why it refused in *why, when given:
// REASON_OTHER_UNIT for a pressure typed in the unit not in force,
// REASON_DECIMAL_COMMA for a decimal typed with a comma, else
// REASON_MALFORMED_OPTION.

#include "blend/fill.h"
#include "blend/supply.h"

/// Reads a water volume in litres into *litres; false unless well formed.
// V litres, NxV for N manifolded cylinders, and with psi also CAPcf@P
// (the litres that hold CAP cubic feet of air at P psi, see water_litres)
// or NxCAPcf@P; "x" and "cf" in any case, V optionally followed by "l" and
// P by the unit in force (psi or psig), each in any case, with blanks
// before or after it.  V, CAP and P must be finite and above 0, N a whole
// number from 1, the product finite, and GERG-2008 must answer for P.
bool read_volume(const char* text, bool psi, double* litres,
                 Reason* why = nullptr);

/// Reads prices O2/He[/TOP[/AIR]] into *prices; false unless well formed.
// Per litre of free gas (per cubic foot with psi), each finite and not
// below 0; the top gas's is 0 when not given; blanks may follow the last.
bool read_prices(const char* text, Prices* prices, Reason* why = nullptr);

/// Reads a bank list V@P[,V@P...] into bank and *count; false if malformed.
// At most MAX_BANKS cylinders: water litres finite and above 0, readings
// finite and not below 0, each reading optionally followed by the unit in
// force (bar or barg; psi or psig), any case, with blanks before or after
// it; no empty item, nothing else.  bank is written only when the whole
// list is read.
bool read_bank_list(const char* text, bool psi, BankCylinder* bank, int* count,
                    Reason* why = nullptr);

/// Reads a working pressure into *pressure; false unless well formed.
// A finite number above 0, optionally followed by the unit in force (any
// case) and refused when followed by the other's; nothing else.
bool read_working_pressure(const char* text, bool psi, double* pressure);

/// Reads the booster's floor, one pressure as a bank's, into *floor; false
/// if malformed.
// Finite and not below 0, optionally followed by the unit in force as a
// bank's reading is; a decimal comma has its own reason.
bool read_booster_floor(const char* text, bool psi, double* floor,
                        Reason* why = nullptr);

#endif  // VORN_FRONTEND_QUANTITIES_H_
