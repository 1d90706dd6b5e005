#pragma once

// The encodings wortwise-reg's texts pass through: UTF-8, UTF-16LE, the store's own 8-bit
// encoding and the code pages of .reg files, and the byte order marks that tell them apart.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace wortwise::reg {

// UTF-16 code units of a UTF-8 text: one per character, two above U+FFFF.
std::size_t Utf16Length(std::string_view text);

// Where the first byte that does not belong to UTF-8 is, as Utf8ToUtf16Le reads it; npos when
// every byte does.
std::size_t FirstNonUtf8(std::string_view text);

// UTF-8 to UTF-16LE bytes and back. Bytes that are not UTF-8 are taken as Latin-1, so every
// byte string has an encoding.
std::string Utf8ToUtf16Le(std::string_view utf8);
std::string Utf16LeToUtf8(std::string_view utf16);

// Texts in the store (names and text data) are in the system's own 8-bit encoding: UTF-8 on
// Linux, the ANSI code page on Windows, whose registry is reached through its ANSI functions.
// To UTF-16LE bytes and back; nothing when a character has no place in the 8-bit encoding.
std::string LocalToUtf16Le(std::string_view text);
std::optional<std::string> Utf16LeToLocal(std::string_view utf16);
std::optional<std::string> Utf8ToLocal(std::string_view utf8);

// The byte order mark a file starts with, if any.
enum class ByteOrderMark { None, Utf16Le, Utf16Be, Utf8 };
ByteOrderMark FindByteOrderMark(std::string_view bytes);
// How many bytes it takes: 2 for UTF-16, 3 for UTF-8.
std::size_t ByteOrderMarkSize(ByteOrderMark mark);

// An 8-bit (or multi-byte) code page that .reg files without a byte order mark are read in.
class CodePage {
 public:
  // By a name iconv knows ("WINDOWS-1252", "CP1251", "ISO-8859-15") or a number ("1252", taken
  // as "CP1252"); on Windows by its number ("1252", "CP1252", "windows-1252", "UTF-8"). The
  // empty name is Windows-1252. Nothing for a code page this system cannot convert, or one
  // whose ASCII characters are not ASCII's bytes.
  static std::optional<CodePage> Named(std::string_view name);

  // As messages name it.
  const std::string& Name() const { return name_; }
  // The bytes as UTF-8; nothing when some of them are no character of the code page.
  std::optional<std::string> ToUtf8(std::string_view bytes) const;

 private:
  struct Converter;
  std::string name_;
  // Off Windows none for Windows-1252, which is converted without iconv.
  std::shared_ptr<Converter> converter_;
};

}  // namespace wortwise::reg
