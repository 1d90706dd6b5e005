#pragma once

// An independent model of the number conventions in exact rational
// arithmetic (GMP): every rounding of the 80-bit format and of the 6-byte
// real is done here on exact values, not on the hardware.

#include <gmpxx.h>

#include <optional>
#include <string>
#include <string_view>

namespace reference {

// The exact value of a finite long double.
mpq_class Exact(long double v);
// The long double holding the exact value q, which must be representable.
long double ToLongDouble(const mpq_class& q);

// q rounded to the 80-bit format (64-bit significand, denormals below 2^-16382,
// nearest, ties to even). nullopt when the rounded value overflows.
std::optional<mpq_class> RoundExtended(const mpq_class& q);
// q rounded to an integer, ties to even.
mpz_class RoundToInteger(const mpq_class& q);

// 10^n rounded to the 80-bit format.
mpq_class Pow10Extended(unsigned n);
// Scaling by 10^k in the three rounded steps; nullopt on overflow.
std::optional<mpq_class> Scale(const mpq_class& value, long k);

struct Parsed {
  mpq_class value;  // magnitude
  bool negative;
};
// The text-to-number rules with the given separator; nullopt for a text
// that is not a number or overflows.
std::optional<Parsed> TextToExtended(std::string_view text, char separator);

// The number-to-text rules; v finite and normal, or zero.
std::string ExtendedToText(long double v, char separator);

// 6-byte narrowing: |q| rounded to 40 significant bits, halfway up in
// magnitude; zero below 2^-128 after rounding; nullopt above the range.
std::optional<mpq_class> Narrow(const mpq_class& q);

}  // namespace reference
