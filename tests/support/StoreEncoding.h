#pragma once

// Texts in the store's encoding, for tests that write their expectations in UTF-8: UTF-8 itself
// on Linux, the ANSI code page on Windows, whose registry the program reaches through its ANSI
// functions. Written with the system's own conversions, not the program's.

#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace wortwise::testing {

// The store's encoding of a UTF-8 text.
inline std::string InStoreEncoding(const std::string& utf8) {
#ifdef _WIN32
  std::wstring wide(utf8.size(), L'\0');
  wide.resize(static_cast<std::size_t>(
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                          static_cast<int>(wide.size()))));
  std::string text(wide.size() * 4, '\0');
  text.resize(static_cast<std::size_t>(
      WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), text.data(),
                          static_cast<int>(text.size()), nullptr, nullptr)));
  return text;
#else
  return utf8;
#endif
}

// Whether the store's encoding has a place for every character of the UTF-8 text.
inline bool StoreEncodingHolds(const std::string& utf8) {
#ifdef _WIN32
  if (GetACP() == CP_UTF8) return true;
  std::wstring wide(utf8.size(), L'\0');
  wide.resize(static_cast<std::size_t>(
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                          static_cast<int>(wide.size()))));
  BOOL defaulted = FALSE;
  char text[64];
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                      text, sizeof text, nullptr, &defaulted);
  return !defaulted;
#else
  (void)utf8;
  return true;
#endif
}

// Each byte of the text as one UTF-16 LE code unit (ASCII, and Latin-1 for the rest), without
// a byte order mark.
inline std::string Latin1ToUtf16Le(const std::string& latin1) {
  std::string wide;
  for (char c : latin1) {
    wide += c;
    wide += '\0';
  }
  return wide;
}

}  // namespace wortwise::testing
