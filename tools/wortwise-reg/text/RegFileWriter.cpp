#include <cstdint>
#include <string>

#include "tools/wortwise-reg/text/Common.h"
#include "tools/wortwise-reg/text/RegFile.h"

namespace wortwise::reg {
namespace {

using detail::Hex;
using detail::IsTextType;
using detail::kHeaderV5;

// A name or text in quotes. Line ends are escaped so that the line stays one line; texts that
// hold them are written as hex instead (FitsQuoted), which every tool reads back exactly.
std::string QuoteForFile(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      if (c == '\\' || c == '"') out += '\\';
      out += c;
    }
  }
  out += '"';
  return out;
}

// Texts that go out quoted. Line ends and zero bytes would need escapes that not every tool
// reads, so texts holding them go out as hex bytes.
bool FitsQuoted(std::string_view text) {
  return text.find_first_of(std::string_view("\0\r\n", 3)) == std::string_view::npos;
}

void AppendHexValue(std::string& out, std::string line, std::string_view bytes) {
  // Lines stay within 80 columns, continued with a trailing "\" as the registry editor writes
  // them.
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::string piece = Hex(static_cast<unsigned char>(bytes[i]), 2, false);
    if (i + 1 < bytes.size()) piece += ',';
    if (line.size() + piece.size() > 78) {
      out += line;
      out += "\\\r\n";
      line = "  ";
    }
    line += piece;
  }
  out += line;
  out += "\r\n";
}

}  // namespace

std::string RegFileStart() {
  return "\xFF\xFE" + LocalToUtf16Le(std::string(kHeaderV5) + "\r\n\r\n");
}

std::string FormatRegKey(const ExportedKey& key) {
  std::string out = "[" + key.full_name + "]\r\n";
  // In the store's order, so that an import gives back the same listing.
  for (const RegistryValue& entry : key.values) {
    const RegistryValue* value = &entry;
    const std::string name = value->name.empty() ? "@" : QuoteForFile(value->name);
    if (value->type == RegistryType::String && FitsQuoted(value->data)) {
      out += name + "=" + QuoteForFile(value->data) + "\r\n";
    } else if (value->type == RegistryType::DWord && value->data.size() == 4) {
      std::uint32_t number = 0;
      for (int i = 3; i >= 0; --i) {
        number = number << 8 | static_cast<unsigned char>(value->data[static_cast<std::size_t>(i)]);
      }
      out += name + "=dword:" + Hex(number, 8, false) + "\r\n";
    } else {
      const auto type = static_cast<std::uint32_t>(value->type);
      const std::string prefix =
          name +
          (value->type == RegistryType::Binary ? "=hex:" : "=hex(" + Hex(type, 1, false) + "):");
      AppendHexValue(out, prefix,
                     IsTextType(value->type) ? LocalToUtf16Le(value->data) : value->data);
    }
  }
  out += "\r\n";
  return LocalToUtf16Le(out);
}

std::string FormatRegFile(const std::vector<ExportedKey>& keys) {
  std::string out = RegFileStart();
  for (const ExportedKey& key : keys) out += FormatRegKey(key);
  return out;
}

}  // namespace wortwise::reg
