#include "tools/wortwise-reg/text/Encodings.h"

#include <cerrno>
#include <cstdint>
#include <string_view>
#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

#include "tools/wortwise-reg/text/Common.h"

namespace wortwise::reg {
namespace {

void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

void AppendUtf16(std::string& out, std::uint32_t unit) {
  out += static_cast<char>(unit & 0xFF);
  out += static_cast<char>(unit >> 8);
}

#ifdef _WIN32
std::wstring ToWide(std::string_view utf16) {
  std::wstring wide(utf16.size() / 2, L'\0');
  for (std::size_t k = 0; k < wide.size(); ++k) {
    wide[k] = static_cast<wchar_t>(static_cast<unsigned char>(utf16[2 * k]) |
                                   static_cast<unsigned char>(utf16[2 * k + 1]) << 8);
  }
  return wide;
}
#else
// Windows-1252, the code page a file is taken to be in when nothing names one, converted here
// rather than by iconv: most files are ASCII, and opening a converter cost more than reading
// them. 0x80-0x9F; 0 where the code page assigns nothing, as iconv refuses those bytes too.
// Below 0x80 it is ASCII, from 0xA0 Latin-1.
constexpr std::uint16_t kWindows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

std::optional<std::string> Windows1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
    } else if (b >= 0xA0) {
      AppendUtf8(out, b);
    } else if (const std::uint16_t cp = kWindows1252High[b - 0x80]; cp != 0) {
      AppendUtf8(out, cp);
    } else {
      return std::nullopt;
    }
  }
  return out;
}
#endif

}  // namespace

std::size_t Utf16Length(std::string_view text) {
  std::size_t units = 0;
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if ((b & 0xC0) != 0x80) ++units;
    if (b >= 0xF0) ++units;
  }
  return units;
}

std::size_t FirstNonUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const std::uint32_t lead = b(i);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    if (lead < 0xC2 || lead > 0xF4) return i;
    const std::size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (i + need > text.size()) return i;
    std::uint32_t cp = lead & (0xFF >> (need + 1));
    for (std::size_t k = 1; k < need; ++k) {
      if ((b(i + k) & 0xC0) != 0x80) return i;
      cp = cp << 6 | (b(i + k) & 0x3F);
    }
    const std::uint32_t least = need == 2 ? 0x80 : need == 3 ? 0x800 : 0x10000;
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return i;
    i += need;
  }
  return std::string_view::npos;
}

std::string Utf8ToUtf16Le(std::string_view utf8) {
  std::string out;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto b = [&](std::size_t k) { return static_cast<unsigned char>(utf8[k]); };
    std::uint32_t cp = b(i);
    std::size_t length = 1;
    if (cp >= 0xC2 && cp <= 0xF4) {
      const std::size_t need = cp >= 0xF0 ? 4 : cp >= 0xE0 ? 3 : 2;
      bool valid = i + need <= utf8.size();
      std::uint32_t decoded = cp & (0xFF >> (need + 1));
      for (std::size_t k = 1; valid && k < need; ++k) {
        valid = (b(i + k) & 0xC0) == 0x80;
        decoded = decoded << 6 | (b(i + k) & 0x3F);
      }
      const std::uint32_t least = need == 2 ? 0x80 : need == 3 ? 0x800 : 0x10000;
      if (valid && decoded >= least && decoded <= 0x10FFFF &&
          !(decoded >= 0xD800 && decoded <= 0xDFFF)) {
        cp = decoded;
        length = need;
      }
    }
    if (cp >= 0x10000) {
      AppendUtf16(out, 0xD800 + ((cp - 0x10000) >> 10));
      AppendUtf16(out, 0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      AppendUtf16(out, cp);
    }
    i += length;
  }
  return out;
}

std::string Utf16LeToUtf8(std::string_view utf16) {
  std::string out;
  const std::size_t units = utf16.size() / 2;
  const auto unit = [&](std::size_t k) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(utf16[2 * k])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(utf16[2 * k + 1])) << 8;
  };
  for (std::size_t k = 0; k < units; ++k) {
    std::uint32_t cp = unit(k);
    if (cp >= 0xD800 && cp <= 0xDBFF && k + 1 < units && unit(k + 1) >= 0xDC00 &&
        unit(k + 1) <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (unit(k + 1) - 0xDC00);
      ++k;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;  // an unpaired half of a pair stands for nothing
    }
    AppendUtf8(out, cp);
  }
  return out;
}

std::string LocalToUtf16Le(std::string_view text) {
#ifdef _WIN32
  if (text.empty()) return {};
  const int units =
      MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(units), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), units);
  std::string out;
  for (wchar_t unit : wide) AppendUtf16(out, static_cast<std::uint32_t>(unit));
  return out;
#else
  return Utf8ToUtf16Le(text);
#endif
}

std::optional<std::string> Utf16LeToLocal(std::string_view utf16) {
#ifdef _WIN32
  const std::wstring wide = ToWide(utf16);
  if (wide.empty()) return std::string();
  // A UTF-8 code page holds every character; the others are asked whether they had to stand in
  // a default character, and never to fit a character to a look-alike.
  const bool utf8 = GetACP() == CP_UTF8;
  BOOL defaulted = FALSE;
  const int size = WideCharToMultiByte(CP_ACP, utf8 ? 0 : WC_NO_BEST_FIT_CHARS, wide.data(),
                                       static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                       utf8 ? nullptr : &defaulted);
  std::string text(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_ACP, utf8 ? 0 : WC_NO_BEST_FIT_CHARS, wide.data(),
                      static_cast<int>(wide.size()), text.data(), size, nullptr,
                      utf8 ? nullptr : &defaulted);
  if (size == 0 || defaulted) return std::nullopt;
  return text;
#else
  return Utf16LeToUtf8(utf16);
#endif
}

#ifdef _WIN32
struct CodePage::Converter {
  UINT number;
};
#else
struct CodePage::Converter {
  explicit Converter(iconv_t opened) : descriptor(opened) {}
  ~Converter() { iconv_close(descriptor); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  iconv_t descriptor;
};
#endif

std::optional<CodePage> CodePage::Named(std::string_view name) {
  CodePage page;
  page.name_ = name.empty() ? "Windows-1252" : std::string(name);
#ifdef _WIN32
  UINT cp = 1252;
  if (!name.empty()) {
    std::string digits(name);
    if (detail::StartsWithIgnoringCase(digits, "windows-")) digits.erase(0, 8);
    if (detail::StartsWithIgnoringCase(digits, "cp")) digits.erase(0, 2);
    if (SameTextAscii(digits, "utf-8") || SameTextAscii(digits, "utf8")) digits = "65001";
    if (digits.empty() || digits.size() > 5 ||
        digits.find_first_not_of("0123456789") != std::string::npos) {
      return std::nullopt;
    }
    cp = static_cast<UINT>(std::stoul(digits));
    if (!IsValidCodePage(cp)) return std::nullopt;
  }
  page.converter_ = std::make_shared<Converter>(Converter{cp});
#else
  if (name.empty()) return page;  // Windows-1252, converted by Windows1252ToUtf8
  const bool number =
      name.size() <= 5 && name.find_first_not_of("0123456789") == std::string_view::npos;
  // iconv knows most Windows code pages as CPnnn; these under their standard names.
  static constexpr std::pair<std::string_view, const char*> kNumbered[] = {
      {"65001", "UTF-8"},       {"20127", "ASCII"},
      {"10000", "MACINTOSH"},   {"10029", "MAC-CENTRALEUROPE"},
      {"20866", "KOI8-R"},      {"21866", "KOI8-U"},
      {"20932", "EUC-JP"},      {"51932", "EUC-JP"},
      {"51949", "EUC-KR"},      {"54936", "GB18030"},
      {"28591", "ISO-8859-1"},  {"28592", "ISO-8859-2"},
      {"28593", "ISO-8859-3"},  {"28594", "ISO-8859-4"},
      {"28595", "ISO-8859-5"},  {"28596", "ISO-8859-6"},
      {"28597", "ISO-8859-7"},  {"28598", "ISO-8859-8"},
      {"28599", "ISO-8859-9"},  {"28603", "ISO-8859-13"},
      {"28605", "ISO-8859-15"},
  };
  std::string iconv_name = number ? "CP" + std::string(name) : std::string(name);
  for (const auto& [digits, standard] : kNumbered) {
    if (number && name == digits) iconv_name = standard;
  }
  const iconv_t descriptor = iconv_open("UTF-8", iconv_name.c_str());
  if (descriptor == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  page.converter_ = std::make_shared<Converter>(descriptor);
#endif
  // The lines, the brackets, quotes and escapes of a .reg file are ASCII: a code page that
  // spells them otherwise (UTF-16, EBCDIC) cannot be the code page of a .reg file.
  std::string ascii = "\t\r\n";
  for (char c = ' '; c < 0x7F; ++c) ascii += c;
  if (page.ToUtf8(ascii) != ascii) return std::nullopt;
  return page;
}

std::optional<std::string> CodePage::ToUtf8(std::string_view bytes) const {
  if (bytes.empty()) return std::string();
#ifdef _WIN32
  const int units = MultiByteToWideChar(converter_->number, MB_ERR_INVALID_CHARS, bytes.data(),
                                        static_cast<int>(bytes.size()), nullptr, 0);
  if (units <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(units), L'\0');
  MultiByteToWideChar(converter_->number, MB_ERR_INVALID_CHARS, bytes.data(),
                      static_cast<int>(bytes.size()), wide.data(), units);
  std::string utf16;
  for (wchar_t unit : wide) AppendUtf16(utf16, static_cast<std::uint32_t>(unit));
  return Utf16LeToUtf8(utf16);
#else
  if (!converter_) return Windows1252ToUtf8(bytes);
  const iconv_t descriptor = converter_->descriptor;
  iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
  std::string out(bytes.size() * 2 + 16, '\0');
  char* in = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  std::size_t used = 0;
  // Once the input is taken, a last call with no input ends any shift state.
  bool flushing = false;
  while (true) {
    char* at = out.data() + used;
    std::size_t room = out.size() - used;
    const std::size_t result = flushing ? iconv(descriptor, nullptr, nullptr, &at, &room)
                                        : iconv(descriptor, &in, &in_left, &at, &room);
    used = out.size() - room;
    if (result != static_cast<std::size_t>(-1)) {
      if (flushing) break;
      flushing = true;
      continue;
    }
    if (errno != E2BIG) return std::nullopt;  // a byte sequence that names no character
    out.resize(out.size() * 2);
  }
  out.resize(used);
  return out;
#endif
}

std::optional<std::string> Utf8ToLocal(std::string_view utf8) {
#ifdef _WIN32
  return Utf16LeToLocal(Utf8ToUtf16Le(utf8));
#else
  return std::string(utf8);
#endif
}

ByteOrderMark FindByteOrderMark(std::string_view bytes) {
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    return ByteOrderMark::Utf16Le;
  }
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
      static_cast<unsigned char>(bytes[1]) == 0xFF) {
    return ByteOrderMark::Utf16Be;
  }
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return ByteOrderMark::Utf8;
  return ByteOrderMark::None;
}

std::size_t ByteOrderMarkSize(ByteOrderMark mark) {
  switch (mark) {
    case ByteOrderMark::Utf16Le:
    case ByteOrderMark::Utf16Be:
      return 2;
    case ByteOrderMark::Utf8:
      return 3;
    case ByteOrderMark::None:
      break;
  }
  return 0;
}

}  // namespace wortwise::reg
