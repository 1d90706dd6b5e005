/*
 * Holds the program's separator in one global character and finds its value from the system. On
 * Windows the locale API supplies it directly. Elsewhere the locale files are read in order, the
 * first name found is looked up in the C library, and that locale's radix character is taken. When
 * a step yields nothing usable the result is '.'.
 */
#include "numeric/DecimalSeparator.h"

#include <fstream>

#if defined(_WIN32)
#include <windows.h>
#else
#include <langinfo.h>
#include <locale.h>
#endif

namespace wortwise {
namespace {

char g_separator = '.';

// Trailing blanks and a carriage return go first, so that a closing quote is the last character
// when the pair is tested. A lone quote stays.
std::string Unquote(std::string value) {
  while (!value.empty() && (value.back() == '\r' || value.back() == ' ' || value.back() == '\t'))
    value.pop_back();
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return value;
}

// The locale a shell-style assignment file names for numbers, in the order
// POSIX gives: LC_ALL, then LC_NUMERIC, then LANG. An empty one counts as unset.
std::string LocaleNamedBy(const std::string& path) {
  std::ifstream in(path);
  // An unreadable file counts as naming nothing, so the caller moves on to the next.
  if (!in) return {};
  std::string line, all, numeric, lang;
  while (std::getline(in, line)) {
    std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    line = line.substr(start);
    if (line.rfind("export ", 0) == 0) line = line.substr(7);
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    // A later assignment to the same key replaces the earlier one, even with an empty value.
    if (key == "LC_ALL") all = Unquote(line.substr(eq + 1));
    if (key == "LC_NUMERIC") numeric = Unquote(line.substr(eq + 1));
    if (key == "LANG") lang = Unquote(line.substr(eq + 1));
  }
  return !all.empty() ? all : !numeric.empty() ? numeric : lang;
}

}  // namespace

char DecimalSeparator() { return g_separator; }
void SetDecimalSeparator(char separator) { g_separator = separator; }

const std::vector<std::string>& SystemLocaleFiles() {
  static const std::vector<std::string> files = {"/etc/locale.conf", "/etc/default/locale"};
  return files;
}

char DecimalSeparatorOfLocale(std::string_view locale_name) {
#if defined(_WIN32)
  (void)locale_name;
  return '.';
#else
  if (locale_name.empty()) return '.';
  const std::string name(locale_name);
  locale_t loc = newlocale(LC_NUMERIC_MASK, name.c_str(), static_cast<locale_t>(nullptr));
  if (loc == static_cast<locale_t>(nullptr)) return '.';
  const char* radix = nl_langinfo_l(RADIXCHAR, loc);
  char result = '.';
  // The conversions compare single chars, so a radix of several bytes leaves '.'.
  if (radix != nullptr && radix[0] != '\0' && radix[1] == '\0') result = radix[0];
  // The radix string may belong to loc, so its character is copied out before this.
  freelocale(loc);
  return result;
#endif
}

char DecimalSeparatorFromLocaleFiles(const std::vector<std::string>& files) {
  for (const std::string& file : files) {
    const std::string name = LocaleNamedBy(file);
    // The first name found decides even if that locale is not installed: the answer is then '.'.
    if (!name.empty()) return DecimalSeparatorOfLocale(name);
  }
  return '.';
}

#if !defined(_WIN32)
void ReadDecimalSeparatorFrom(const std::vector<std::string>& files) {
  g_separator = DecimalSeparatorFromLocaleFiles(files);
}
#endif

void ReadDecimalSeparator() {
#if defined(_WIN32)
  char buffer[8] = {};
  const int n = GetLocaleInfoA(LOCALE_SYSTEM_DEFAULT, LOCALE_SDECIMAL, buffer, sizeof buffer);
  // n counts the terminating zero: exactly one character is 2.
  g_separator = n == 2 ? buffer[0] : '.';
#else
  ReadDecimalSeparatorFrom(SystemLocaleFiles());
#endif
}

}  // namespace wortwise
