// Persistence item lines as anybody may write them: every field is what a plain split at the
// separator gives, trimmed of the characters 0 to 32, and a line is looked at exactly when one
// of its target, property, key path and value name fields is not empty.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "persist/Fields.h"
#include "persist/IniOut.h"

namespace {

using namespace wortwise;
using fuzz::Require;

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

// The line's parts between separators, at most `most` of them (the last one then runs to the
// end of the line).
std::vector<std::string_view> Split(std::string_view line, char separator,
                                    std::size_t most = std::string_view::npos) {
  std::vector<std::string_view> parts;
  parts.reserve(std::min<std::size_t>(most, std::count(line.begin(), line.end(), separator) + 1));
  std::size_t start = 0;
  for (std::size_t at;
       parts.size() + 1 < most && (at = line.find(separator, start)) != std::string_view::npos;
       start = at + 1) {
    parts.push_back(line.substr(start, at - start));
  }
  parts.push_back(line.substr(start));
  return parts;
}

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

// The first byte is the separator for the fields; the rest is the line, which is also read as a
// persistence item, whose separator is ";".
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const char separator = static_cast<char>(data[0]);
  const std::string_view line(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::vector<std::string_view> parts = Split(line, separator);
  const int count = static_cast<int>(parts.size());
  // Each field costs a walk over the line, and each walk adds to what libFuzzer keeps count of
  // for every run: the first three fields, the last, and one on either side of the line.
  for (int index : {-1, 0, 1, 2, count - 1, count}) {
    const std::string field = ExtractField(line, index, separator);
    const std::string_view expected =
        index >= 0 && index < count ? Trimmed(parts[static_cast<std::size_t>(index)]) : "";
    Require(field == expected, "a field is its part of the line, trimmed", line);
  }
  // The first eight fields, read in one walk.
  FieldReader reader(line, separator);
  for (int index = 0; index <= count && index < 8; ++index) {
    const std::string_view expected =
        index < count ? Trimmed(parts[static_cast<std::size_t>(index)]) : "";
    Require(reader.Next() == expected, "the fields read in one walk are the fields", line);
  }
  Require(TrimBlanks(line) == Trimmed(line), "trimming drops codes 0 to 32 at both ends", line);

  const std::vector<std::string_view> fields = Split(line, ';', 6);
  bool named = false;
  for (std::size_t index : {0u, 1u, 3u, 4u}) {
    if (index < fields.size() && !Trimmed(fields[index]).empty()) named = true;
  }
  Require(IsValidItem(line) == named,
          "an item is looked at when its target, property, key or value is named", line);
  return 0;
}
