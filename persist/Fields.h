#pragma once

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

}  // namespace wortwise
