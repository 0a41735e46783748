#ifndef VORN_FRONTEND_OPTIONS_H_
#define VORN_FRONTEND_OPTIONS_H_

#include "blend/blend.h"

/// Reads the options that stand before the operands into *conditions and
/// returns the index of the first word after them, or -1 when an option is
/// malformed, repeated, out of range or (--temp) given without -r.
int read_options(int argc, const char* const* argv, Conditions* conditions);

/// Reads a temperature typed as a number with an optional trailing C, or F
/// for Fahrenheit, into degrees Celsius; false unless it is one and lies
/// from -40 to 80 degrees Celsius.
bool read_temperature(const char* text, double* celsius);

/// Reads a top gas typed as O2/He percentages, nothing after the helium;
/// false unless both are finite, not negative, and sum to less than 100.
bool read_top_gas(const char* text, GasMix* top);

#endif  // VORN_FRONTEND_OPTIONS_H_
