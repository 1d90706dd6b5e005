#pragma once

// What a harness does when a property fails: it stops the run the way a crash does, so that
// libFuzzer keeps the input and the corpus driver reports it.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace wortwise::fuzz {

// The text with every byte outside printable ASCII as \xNN, cut to a readable length.
inline std::string Printable(std::string_view text) {
  constexpr std::size_t kShown = 400;
  std::string out;
  for (std::size_t i = 0; i < text.size() && i < kShown; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 32 && c < 127 && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  if (text.size() > kShown) out += "... (" + std::to_string(text.size()) + " bytes)";
  return out;
}

[[noreturn]] inline void Fail(std::string_view property, std::string_view detail = {}) {
  std::fprintf(stderr, "\nPROPERTY FAILED: %.*s\n", static_cast<int>(property.size()),
               property.data());
  if (!detail.empty()) std::fprintf(stderr, "  with: %s\n", Printable(detail).c_str());
  std::fflush(stderr);
  std::abort();
}

inline void Require(bool holds, std::string_view property, std::string_view detail = {}) {
  if (!holds) Fail(property, detail);
}

}  // namespace wortwise::fuzz
