#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace wortwise {

// `text` without blanks at either end; a blank is any character of code 0 to
// 32 (codes 127 to 255 are not blanks).
std::string TrimBlanks(std::string_view text);

// The index-th field of `text`, counted from 0, fields being separated by
// `separator` (no quoting or escaping), trimmed by TrimBlanks. Field 0 runs
// from the start to the first separator; a negative index or one beyond the
// last separator gives the empty text.
std::string ExtractField(std::string_view text, int index, char separator);

// The fields of `text` one after the other, as ExtractField gives them for the indexes 0, 1,
// 2, ...: one walk over the text for all of them, where a call of ExtractField per field walks
// from the start each time. Past the last field, Next gives the empty text.
class FieldReader {
 public:
  FieldReader(std::string_view text, char separator) : text_(text), separator_(separator) {}
  std::string Next();

 private:
  std::string_view text_;
  char separator_;
  std::size_t start_ = 0;
  bool done_ = false;
};

}  // namespace wortwise
