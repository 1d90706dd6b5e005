#include "persist/Fields.h"

namespace wortwise {

namespace {
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }
}  // namespace

std::string TrimBlanks(std::string_view text) {
  std::size_t first = 0;
  while (first < text.size() && IsBlank(text[first])) ++first;
  std::size_t last = text.size();
  while (last > first && IsBlank(text[last - 1])) --last;
  return std::string(text.substr(first, last - first));
}

std::string ExtractField(std::string_view text, int index, char separator) {
  if (index < 0) return {};
  int count = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == separator) {
      if (count == index) return TrimBlanks(text.substr(start, i - start));
      ++count;
      start = i + 1;
    }
  }
  return {};
}

std::string FieldReader::Next() {
  if (done_) return {};
  std::size_t end = text_.find(separator_, start_);
  if (end == std::string_view::npos) {
    end = text_.size();
    done_ = true;
  }
  std::string field = TrimBlanks(text_.substr(start_, end - start_));
  start_ = end + 1;
  return field;
}

}  // namespace wortwise
