#include "numeric/Extended.h"

#include <cfenv>

namespace wortwise {

Extended Power(Extended base, Extended exponent) {
  const long double b = static_cast<long double>(base);
  const long double x = static_cast<long double>(exponent);
  if (x == 0) return 1.0L;
  const long double r = std::pow(b, x);
  if (std::isnan(r)) throw EInvalidOp();
  if (std::isinf(r)) {
    if (b == 0) throw EZeroDivide();
    throw EOverflow();
  }
  return r;
}

Extended Exp(Extended x) {
  const long double r = std::exp(static_cast<long double>(x));
  if (std::isnan(r)) throw EInvalidOp();
  if (std::isinf(r)) throw EOverflow();
  return r;
}

void InitFloatingPoint() {
  std::fesetenv(FE_DFL_ENV);
  std::fesetround(FE_TONEAREST);
#if defined(__x86_64__) || defined(__i386__)
  // x87 control word 037F: every exception masked, 64-bit precision, round to
  // nearest. The faults the program reports are found by checking results.
  const unsigned short control = 0x037F;
  __asm__ __volatile__("fldcw %0" : : "m"(control));
#endif
  std::feclearexcept(FE_ALL_EXCEPT);
}

}  // namespace wortwise
