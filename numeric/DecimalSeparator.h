#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace wortwise {

// The one character both conversion directions use between the integer and
// the fraction digits. Read at start-up from the system-wide default locale
// (not the user's), and again whenever the system announces a settings change.
char DecimalSeparator();
void SetDecimalSeparator(char separator);

// Reads the separator from the system's default locale and makes it the
// program's. "." when the locale gives none, or more than one character.
void ReadDecimalSeparator();

// The files that name the system-wide default locale, in the order asked.
const std::vector<std::string>& SystemLocaleFiles();

// What ReadDecimalSeparator does, with the locale files given: the first
// file that names a locale (its LC_ALL, else its LC_NUMERIC, else its LANG)
// decides.
char DecimalSeparatorFromLocaleFiles(const std::vector<std::string>& files);

#if !defined(_WIN32)
// ReadDecimalSeparator with the locale files given in place of the system's.
void ReadDecimalSeparatorFrom(const std::vector<std::string>& files);
#endif

// The separator of a named locale; "." when it cannot be had as one character.
char DecimalSeparatorOfLocale(std::string_view locale_name);

}  // namespace wortwise
