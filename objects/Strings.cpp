#include "objects/Strings.h"

namespace wortwise {

std::string TStrings::Text() const {
  std::string text;
  for (int i = 0; i < Count(); ++i) {
    text += Get(i);
    text += "\r\n";
  }
  return text;
}

void TStrings::SetText(std::string_view text) {
  Clear();
  text = text.substr(0, text.find('\0'));
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t start = i;
    while (i < text.size() && text[i] != '\r' && text[i] != '\n') ++i;
    Add(text.substr(start, i - start));
    if (i < text.size() && text[i] == '\r') ++i;
    if (i < text.size() && text[i] == '\n') ++i;
  }
}

void TStrings::Assign(const TStrings& source) {
  if (&source == this) return;
  Clear();
  for (int i = 0; i < source.Count(); ++i) Add(source.Get(i));
}

const TClass& TStrings::StaticClass() {
  static const TClass kClass("TStrings", &TObject::StaticClass());
  return kClass;
}

const std::string& TStringList::Get(int index) const {
  if (index < 0 || index >= Count()) {
    throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
  }
  return lines_[static_cast<std::size_t>(index)];
}

int TStringList::Add(std::string_view line) {
  lines_.emplace_back(line);
  return Count() - 1;
}

const TClass& TStringList::StaticClass() {
  static const TClass kClass("TStringList", &TStrings::StaticClass());
  return kClass;
}

}  // namespace wortwise
