/*
 * Computes the number conversions a second time with exact fractions, as a yardstick for the real
 * ones. A long double is taken apart into an exact rational, each operation is carried out without
 * error, and RoundExtended then applies the rounding that the 80-bit format would make at that
 * point. Because the rounding happens after each step and not once at the end, the accumulated
 * error of the stepwise method is reproduced too. Overflow travels back as nullopt; underflow
 * gives zero or a denormal.
 */
#include "tests/numeric/Reference.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace reference {
namespace {

mpq_class Pow2(long e) {
  mpz_class p = 1;
  if (e >= 0) {
    mpz_mul_2exp(p.get_mpz_t(), p.get_mpz_t(), static_cast<mp_bitcnt_t>(e));
    return mpq_class(p);
  }
  mpz_mul_2exp(p.get_mpz_t(), p.get_mpz_t(), static_cast<mp_bitcnt_t>(-e));
  return mpq_class(mpz_class(1), p);
}

// floor(log2 q) for q > 0.
long FloorLog2(const mpq_class& q) {
  // The difference in bit lengths is either the answer or one too high. For 1/3 the lengths are 1
  // and 2, giving -1; since 1/3 < 1/2, the second loop lowers it to -2.
  long e = static_cast<long>(mpz_sizeinbase(q.get_num_mpz_t(), 2)) -
           static_cast<long>(mpz_sizeinbase(q.get_den_mpz_t(), 2));
  while (q >= Pow2(e + 1)) ++e;
  while (q < Pow2(e)) --e;
  return e;
}

// Rounds towards minus infinity, so -5/2 gives -3; RoundToInteger relies on this for a remainder
// in [0, 1).
mpz_class Floor(const mpq_class& q) {
  mpz_class r;
  mpz_fdiv_q(r.get_mpz_t(), q.get_num_mpz_t(), q.get_den_mpz_t());
  return r;
}

}  // namespace

// Reads the x87 layout in little-endian order: 8 bytes of significand with an explicit leading
// bit, then 2 bytes of sign and exponent. For 1 the significand is 2^63 and the biased exponent
// 16383, hence 2^63 * 2^-63. The sign of a zero is lost, as a rational has none.
mpq_class Exact(long double v) {
  unsigned char raw[sizeof(long double)];
  std::memcpy(raw, &v, sizeof v);
  std::uint64_t m;
  std::uint16_t se;
  std::memcpy(&m, raw, 8);
  std::memcpy(&se, raw + 8, 2);
  int biased = se & 0x7FFF;
  mpz_class mz;
  mpz_import(mz.get_mpz_t(), 1, 1, sizeof m, 0, 0, &m);
  // Denormals have exponent field 0 but the same scale as field 1.
  const long e = (biased == 0 ? 1 : biased) - 16383 - 63;
  mpq_class q = mpq_class(mz) * Pow2(e);
  q.canonicalize();
  return (se & 0x8000) ? mpq_class(-q) : q;
}

long double ToLongDouble(const mpq_class& q) {
  if (q == 0) return 0.0L;
  mpq_class a = abs(q);
  long e = FloorLog2(a);
  // The scale stops falling at 2^-16445, so a denormal gets a significand below 2^63 and exponent
  // field 0.
  long shift = (e < -16382 ? -16382 : e) - 63;
  mpq_class scaled = a / Pow2(shift);
  // The integer division drops any remainder, so a value that was not rounded beforehand would be
  // silently truncated.
  mpz_class m = scaled.get_num() / scaled.get_den();
  std::uint64_t bits = 0;
  size_t count = 0;
  mpz_export(&bits, &count, 1, sizeof bits, 0, 0, m.get_mpz_t());
  std::uint16_t se = static_cast<std::uint16_t>(e < -16382 ? 0 : e + 16383);
  if (q < 0) se |= 0x8000;
  unsigned char raw[sizeof(long double)] = {};
  std::memcpy(raw, &bits, 8);
  std::memcpy(raw + 8, &se, 2);
  long double v;
  std::memcpy(&v, raw, sizeof v);
  return v;
}

mpz_class RoundToInteger(const mpq_class& q) {
  mpz_class f = Floor(q);
  mpq_class rem = q - f;
  // 5/2 has floor 2, which is even, and stays 2; 7/2 has floor 3 and becomes 4. For -5/2 the floor
  // -3 is odd, so it becomes -2, again even.
  if (rem > mpq_class(1, 2) || (rem == mpq_class(1, 2) && mpz_odd_p(f.get_mpz_t()))) f += 1;
  return f;
}

std::optional<mpq_class> RoundExtended(const mpq_class& q) {
  if (q == 0) return mpq_class(0);
  mpq_class a = abs(q);
  long e = FloorLog2(a);
  // The quantum is the weight of the last significand bit: 2^-63 for values in [1, 2), and fixed
  // at 2^-16445 for denormals.
  long quantum = (e < -16382 ? -16382 : e) - 63;
  mpz_class n = RoundToInteger(a / Pow2(quantum));
  mpq_class r = mpq_class(n) * Pow2(quantum);
  r.canonicalize();
  // Tested after rounding, since a value just under 2^16384 can round up to it.
  if (r >= Pow2(16384)) return std::nullopt;
  return q < 0 ? mpq_class(-r) : r;
}

mpq_class Pow10Extended(unsigned n) {
  mpz_class p;
  mpz_ui_pow_ui(p.get_mpz_t(), 10, n);
  return *RoundExtended(mpq_class(p));
}

std::optional<mpq_class> Scale(const mpq_class& value, long k) {
  if (k == 0) return value;
  const unsigned long n = static_cast<unsigned long>(k < 0 ? -k : k);
  // Scales this far down give zero without any step; larger upward scales go on and overflow by
  // themselves.
  if (k < 0 && n >= 5120) return mpq_class(0);
  mpq_class v = value;
  auto step = [&](unsigned p) -> bool {
    std::optional<mpq_class> r =
        RoundExtended(k > 0 ? mpq_class(v * Pow10Extended(p)) : mpq_class(v / Pow10Extended(p)));
    if (!r) return false;
    v = *r;
    return true;
  };
  // The order of the steps matters, because each one rounds. For k = 1000 the powers are 10^8,
  // 10^480 and 10^512.
  if (!step(static_cast<unsigned>(n % 32))) return std::nullopt;
  if ((n / 32) % 16 != 0 && !step(static_cast<unsigned>(32 * ((n / 32) % 16)))) return std::nullopt;
  if (n / 512 != 0 && !step(static_cast<unsigned>(512 * (n / 512)))) return std::nullopt;
  return v;
}

std::optional<Parsed> TextToExtended(std::string_view s, char separator) {
  size_t i = 0;
  auto digit = [&](size_t j) { return j < s.size() && s[j] >= '0' && s[j] <= '9'; };
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  mpq_class a = 0;
  bool any = false;
  long fraction = 0;
  bool overflow = false;
  auto accumulate = [&](int d) {
    // After an overflow the remaining digits are still consumed, but the value is not touched
    // again; the text fails at the end whatever its exponent says.
    if (overflow) return;
    auto t = RoundExtended(a * 10);
    if (!t) {
      overflow = true;
      return;
    }
    // Multiplying by 10 and adding the digit are rounded separately, so beyond 64 bits the result
    // can differ from the nearest value to the whole digit string.
    auto u = RoundExtended(*t + d);
    if (!u) {
      overflow = true;
      return;
    }
    a = *u;
  };
  while (digit(i)) {
    accumulate(s[i++] - '0');
    any = true;
  }
  if (i < s.size() && s[i] == separator) {
    ++i;
    // The separator alone makes the text a number, so "." is 0.
    any = true;
    while (digit(i)) {
      accumulate(s[i++] - '0');
      ++fraction;
    }
  }
  if (!any) return std::nullopt;
  // The reading loop stops once the exponent has reached 500, which caps it at four significant
  // digits. In "1e10000" it stops at 1000, the last 0 is left over, and the text is refused as not
  // fully read.
  long exponent = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool en = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) en = s[i++] == '-';
    while (digit(i) && exponent < 500) exponent = exponent * 10 + (s[i++] - '0');
    if (en) exponent = -exponent;
  }
  while (i < s.size() && s[i] == ' ') ++i;
  if (i != s.size() || overflow) return std::nullopt;
  // The digits were gathered as one integer: "2.5E-3" gives 25 with one fraction digit, so the
  // scale is -3 - 1 = -4.
  auto scaled = Scale(a, exponent - fraction);
  if (!scaled) return std::nullopt;
  return Parsed{*scaled, negative};
}

std::string ExtendedToText(long double v, char separator) {
  mpq_class q = Exact(v);
  if (q == 0 || std::fabs(v) < 3.3621031431120935063e-4932L) return "0";
  bool negative = q < 0;
  mpq_class a = abs(q);
  long e2 = FloorLog2(a);
  // The estimate floor(e2 * log10(2)) + 1, with log10(2) as 19728 / 65536.
  mpz_class t = mpz_class(e2) * 19728;
  mpz_class fl;
  mpz_fdiv_q_2exp(fl.get_mpz_t(), t.get_mpz_t(), 16);
  // E counts the digits before the separator, and the estimate may be off by one. For 10, e2 is 3
  // and E comes out as 1; scaling by 10^17 then gives 10^18, which the branch below divides by 10
  // while raising E to 2.
  long E = fl.get_si() + 1;
  mpz_class x = RoundToInteger(*Scale(a, 18 - E));
  mpz_class limit;
  mpz_ui_pow_ui(limit.get_mpz_t(), 10, 18);
  if (x >= limit) {
    x = RoundToInteger(*RoundExtended(mpq_class(x, 10)));
    ++E;
  } else if (x < limit / 10) {
    --E;
    x = RoundToInteger(*Scale(a, 18 - E));
  }
  std::string digits = x.get_str();
  if (digits.size() != 18) return "BAD DIGIT COUNT " + digits;
  mpz_class kept(digits.substr(0, 15));
  // The 16th digit alone decides, after the value was already rounded to 18 digits. For
  // 9999999999999999 the 15 nines become 10^15, which is 16 characters long, so the digits shrink
  // to "1" and E goes from 16 to 17, shown as 1E16.
  if (digits[15] >= '5') kept += 1;
  std::string k = kept.get_str();
  if (k.size() == 16) {
    k = "1";
    ++E;
  }
  while (!k.empty() && k.back() == '0') k.pop_back();
  std::string out = negative ? "-" : "";
  const long n = static_cast<long>(k.size());
  // 0.0001 has E = -3 and is written as "0.", three zeros and "1"; 10^15 has E = 16 and is the
  // first power of ten in scientific form.
  if (E > 15 || E < -3) {
    out += k[0];
    if (n > 1) out += separator + k.substr(1);
    out += "E" + std::to_string(E - 1);
  } else if (E >= 1) {
    for (long i = 0; i < E; ++i) out += i < n ? k[static_cast<size_t>(i)] : '0';
    if (n > E) out += separator + k.substr(static_cast<size_t>(E));
  } else {
    out += "0";
    out += separator;
    out += std::string(static_cast<size_t>(-E), '0') + k;
  }
  return out;
}

std::optional<mpq_class> Narrow(const mpq_class& q) {
  if (q == 0) return mpq_class(0);
  mpq_class a = abs(q);
  long e = FloorLog2(a);
  mpq_class scaled = a / Pow2(e - 39);  // in [2^39, 2^40)
  // Adding 1/2 before the floor sends ties upwards, unlike RoundToInteger. The result may reach
  // 2^40, which needs no special case, as the product below is then the next power of two. The
  // limits are compared after this step.
  mpz_class n = Floor(scaled + mpq_class(1, 2));
  mpq_class r = mpq_class(n) * Pow2(e - 39);
  r.canonicalize();
  if (r < Pow2(-128)) return mpq_class(0);
  if (r >= Pow2(127)) return std::nullopt;
  return q < 0 ? mpq_class(-r) : r;
}

}  // namespace reference
