#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "numeric/Errors.h"
#include "objects/Object.h"

namespace wortwise {

// A line index outside the list.
class EStringListError : public Exception {
 public:
  using Exception::Exception;
};

// A list of text lines.
class TStrings : public TObject {
 public:
  static const TClass& StaticClass();
  const TClass& ClassType() const override { return StaticClass(); }

  virtual int Count() const = 0;
  // Raises EStringListError for an index outside 0 to Count() - 1.
  virtual const std::string& Get(int index) const = 0;
  virtual void Clear() = 0;
  // Appends a line and gives its index.
  virtual int Add(std::string_view line) = 0;

  const std::string& operator[](int index) const { return Get(index); }

  // Every line followed by CR LF.
  std::string Text() const;
  // Clears the list and adds one line for each run of characters up to a
  // CR, an LF or the end; CR LF, a lone CR and a lone LF each end one line.
  // A text that ends with a line break adds no empty last line, and a NUL
  // ends the text.
  void SetText(std::string_view text);

  // Replaces the lines with copies of `source`'s.
  void Assign(const TStrings& source);
};

class TStringList : public TStrings {
 public:
  TStringList() = default;

  static const TClass& StaticClass();
  const TClass& ClassType() const override { return StaticClass(); }

  int Count() const override { return static_cast<int>(lines_.size()); }
  const std::string& Get(int index) const override;
  void Clear() override { lines_.clear(); }
  int Add(std::string_view line) override;

 private:
  std::vector<std::string> lines_;
};

}  // namespace wortwise
