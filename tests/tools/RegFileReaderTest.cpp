// The .reg reader: what each kind of line gives, and for each fault the exact refusal with its
// line, as `wortwise-reg import` reports it before it changes anything.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/StoreEncoding.h"
#include "tools/wortwise-reg/text/RegFile.h"

namespace wortwise::reg {
namespace {

using namespace std::string_literals;
using testing::InStoreEncoding;
using testing::StoreEncodingHolds;

// A change as the tables write it: keys by their full names.
struct Change {
  // PrintTo uses this as an index into its list of words, so that list must follow the order of
  // the enumerators.
  RegChange::Kind kind;
  std::string key;      // OpenKey, DeleteKey
  RegistryValue value;  // SetValue, DeleteValue
  // Counted from 1. For a value continued over several lines it is the line the value starts on.
  int line;
  // Every field takes part, the unused ones too. The helpers below therefore have to fill those
  // exactly as Read does, or equal changes would compare as different.
  friend bool operator==(const Change&, const Change&) = default;
};

// The value stays a default one, so the reader must also leave the value of a key change at its
// defaults.
Change Open(const std::string& key, int line) { return {RegChange::Kind::OpenKey, key, {}, line}; }
Change Remove(const std::string& key, int line) {
  return {RegChange::Kind::DeleteKey, key, {}, line};
}
// The key is left empty because Read blanks it for value changes. Which key a value belongs to
// follows from the order of the list: it is the last one opened before it.
Change Set(const std::string& name, RegistryType type, const std::string& data, int line) {
  return {RegChange::Kind::SetValue, "", {name, type, data}, line};
}
// A deletion carries the type None and no data, and the reader has to give the same.
Change Unset(const std::string& name, int line) {
  return {RegChange::Kind::DeleteValue, "", {name, RegistryType::None, ""}, line};
}

// What a file gives: its changes, or the refusal as "line N: message".
struct Outcome {
  // In the order of the file, which matters: deleting a key and then opening it is not the same as
  // the reverse.
  std::vector<Change> changes;
  // Empty when the file was read without a fault.
  std::string error;
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

// Makes bytes readable in a failure message. Printable ASCII stays as it is and anything else
// becomes \x with two digits, so a zero byte shows as \x00. The backslash is escaped too, as \x5c,
// so that one in the data cannot be mistaken for the start of an escape.
std::string Shown(const std::string& bytes) {
  std::string shown;
  for (char c : bytes) {
    // Where char is signed, a byte such as 0xE9 is negative, and the shift below would give an
    // index before the start of the digits. As unsigned it splits into 14 and 9, which gives "e9".
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F && c != '\\') {
      shown += c;
    } else {
      static constexpr char kDigits[] = "0123456789abcdef";
      shown += "\\x";
      shown += kDigits[b >> 4];
      shown += kDigits[b & 0xF];
    }
  }
  return shown;
}

// GoogleTest finds this function through the namespace of Outcome and calls it when a comparison
// fails. Without it the message would show the raw bytes of the object. It must stay in the same
// namespace as the type.
void PrintTo(const Outcome& outcome, std::ostream* out) {
  // One word for each kind, in the order of the enumerators of RegChange::Kind. A new kind needs
  // its word here at the same position.
  static constexpr const char* kKinds[] = {"open", "delete key", "set", "delete value"};
  if (!outcome.error.empty()) *out << "refused: " << outcome.error;
  for (const Change& change : outcome.changes) {
    *out << "\n  line " << change.line << ": " << kKinds[static_cast<int>(change.kind)] << " "
         << Shown(change.key) << " \"" << Shown(change.value.name) << "\" type "
         << static_cast<unsigned>(change.value.type) << " \"" << Shown(change.value.data) << "\"";
  }
}

// Runs the reader and turns what it gives, or the fault it throws, into an Outcome that can be
// compared in one step. With no code page named, the reader gets an empty optional and chooses the
// encoding itself.
Outcome Read(const std::string& bytes, const std::optional<std::string>& code_page = {}) {
  std::optional<CodePage> page;
  if (code_page) {
    page = CodePage::Named(*code_page);
    // This text has no "line N:" in front, so a mistyped code page in a table cannot pass for one
    // of the refusals expected there.
    if (!page) return {{}, "no code page " + *code_page};
  }
  Outcome outcome;
  try {
    // The changes are copied one by one because the reader's own type holds a parsed key, while
    // the tables write full names.
    for (const RegChange& change : ParseRegFile(bytes, page)) {
      // Full() is asked for where the change is about a key. For a value change the key is
      // blanked, to match Set and Unset.
      outcome.changes.push_back(
          {change.kind,
           change.kind == RegChange::Kind::OpenKey || change.kind == RegChange::Kind::DeleteKey
               ? change.key.Full()
               : "",
           change.value, change.line});
    }
  } catch (const RegParseError& error) {
    // The line is a separate field of the error, and the prefix is put on here. Other kinds of
    // exception are not caught, so they fail the test instead of looking like a refusal.
    outcome.error = "line " + std::to_string(error.line) + ": " + error.message;
  }
  return outcome;
}

// The list of changes is empty, so a refused file must give nothing at all, not even the changes
// from the good lines before the fault.
Outcome Refused(const std::string& error) { return {{}, error}; }

// Each byte of the text as one UTF-16 code unit: ASCII, and Latin-1 for the rest.
std::string Utf16Le(const std::string& latin1) {
  // FF FE is the byte order mark of little-endian UTF-16. Each call puts one in front, so a piece
  // made with this function and appended to another must lose its first two bytes.
  return "\xFF\xFE" + testing::Latin1ToUtf16Le(latin1);
}

constexpr const char* kV5 = "Windows Registry Editor Version 5.00\r\n";
// A file up to its first key, whose line is 3: the lines of a table start at line 4.
const std::string kHead = kV5 + "\r\n[HKEY_CURRENT_USER\\Software\\T]\r\n"s;
// The change that kHead gives by itself. The tables leave it out and the loops put it in front.
const Change kHeadKey = Open("HKEY_CURRENT_USER\\Software\\T", 3);

// A row holds the lines after kHead and the changes that those lines alone give.
struct LineCase {
  const char* what;
  std::string lines;  // from line 4
  std::vector<Change> changes;
};

// Covers names, quoted text, the numeric and byte forms, deletions and lines without effect. The
// digits of dword: are a number, highest digit first, and are stored little-endian, so 80000000
// becomes 00 00 00 80. The bytes of hex: are already in stored order and are not turned round.
TEST(RegFileReader, EachKindOfValueLineGivesItsChange) {
  using T = RegistryType;
  const LineCase cases[] = {
      // Texts in quotes, with the escapes registry editors write.
      {"text", "\"OG\"=\"1.050\"", {Set("OG", T::String, "1.050", 4)}},
      {"the unnamed value", "@=\"default\"", {Set("", T::String, "default", 4)}},
      {"an empty name in quotes", "\"\"=\"x\"", {Set("", T::String, "x", 4)}},
      {"an empty text", "\"E\"=\"\"", {Set("E", T::String, "", 4)}},
      {"blanks around '='", "\"Volume\" \t= \"25\"", {Set("Volume", T::String, "25", 4)}},
      {"blanks around the line", "\t \"V\"=\"25\" \t", {Set("V", T::String, "25", 4)}},
      {"quotes and backslashes",
       R"("Say \"when\""="C:\\brew\\\"x\"")",
       {Set("Say \"when\"", T::String, R"(C:\brew\"x")", 4)}},
      {"control escapes",
       R"("Note"="1.010\r\nx\ty\0z")",
       {Set("Note", T::String, "1.010\r\nx\ty\0z"s, 4)}},
      {"a semicolon inside quotes", "\"a;b\"=\";c\"", {Set("a;b", T::String, ";c", 4)}},
      {"the longest name",
       "\"" + std::string(16383, 'n') + "\"=\"1\"",
       {Set(std::string(16383, 'n'), T::String, "1", 4)}},
      // Numbers: little-endian, as the registry keeps them.
      {"dword", "\"N\"=dword:0000002a", {Set("N", T::DWord, "\x2a\0\0\0"s, 4)}},
      {"dword in capitals", "\"N\"=DWORD:FFFFFFFF", {Set("N", T::DWord, "\xff\xff\xff\xff", 4)}},
      {"dword of one digit", "\"N\"=dword:1", {Set("N", T::DWord, "\x01\0\0\0"s, 4)}},
      {"dword after blanks", "\"N\"= dword:80000000", {Set("N", T::DWord, "\0\0\0\x80"s, 4)}},
      // Bytes.
      {"binary", "\"Raw\"=hex:de,ad,be,ef", {Set("Raw", T::Binary, "\xde\xad\xbe\xef", 4)}},
      {"binary in capitals", "\"Raw\"=HEX:DE,AD", {Set("Raw", T::Binary, "\xde\xad", 4)}},
      {"no bytes", "\"Nothing\"=hex:", {Set("Nothing", T::Binary, "", 4)}},
      {"a trailing comma", "\"Raw\"=hex:01,02,", {Set("Raw", T::Binary, "\x01\x02", 4)}},
      {"blanks around bytes", "\"Raw\"=hex: 01 ,\t02", {Set("Raw", T::Binary, "\x01\x02", 4)}},
      {"a zero byte", "\"Raw\"=hex:00", {Set("Raw", T::Binary, "\0"s, 4)}},
      // hex(N): the type by its number; the text types in UTF-16 in a version 5 file.
      {"expandable text",
       "\"Path\"=hex(2):25,00,48,00,25,00,00,00",
       {Set("Path", T::ExpandString, "%H%\0"s, 4)}},
      {"text in hex", "\"S\"=hex(1):61,00", {Set("S", T::String, "a", 4)}},
      {"texts",
       "\"List\"=hex(7):61,00,00,00,62,00,00,00,00,00",
       {Set("List", T::MultiString, "a\0b\0\0"s, 4)}},
      {"qword",
       "\"Big\"=hex(b):01,02,03,04,05,06,07,08",
       {Set("Big", T::QWord, "\x01\x02\x03\x04\x05\x06\x07\x08", 4)}},
      {"a dword in hex", "\"D\"=hex(4):01,02", {Set("D", T::DWord, "\x01\x02", 4)}},
      {"no type", "\"X\"=hex(0):7f", {Set("X", T::None, "\x7f", 4)}},
      {"a type in capitals", "\"X\"=hex(B):01", {Set("X", T::QWord, "\x01", 4)}},
      {"the largest type number",
       "\"X\"=hex(ffffffff):01",
       {Set("X", static_cast<T>(0xffffffffu), "\x01", 4)}},
      // Continued lines: the value is the line it starts on; the next change counts every line.
      {"continued bytes",
       "\"Raw\"=hex:de,ad,\\\r\n  be,ef\r\n\"Next\"=\"x\"",
       {Set("Raw", T::Binary, "\xde\xad\xbe\xef", 4), Set("Next", T::String, "x", 6)}},
      {"continued twice, once on a line of its own",
       "\"Raw\"=hex:01,\\\r\n\\\r\n  02",
       {Set("Raw", T::Binary, "\x01\x02", 4)}},
      {"blanks after a continuing backslash",
       "\"Raw\"=hex:01,\\ \t\r\n  02,\\\t \r\n\t03",
       {Set("Raw", T::Binary, "\x01\x02\x03", 4)}},
      {"a continued text in hex",
       "\"P\"=hex(2):41,00,\\\r\n  42,00",
       {Set("P", T::ExpandString, "AB", 4)}},
      // Deletions.
      {"deleting a value", "\"Gone\"=-", {Unset("Gone", 4)}},
      {"deleting the unnamed value", "@=-", {Unset("", 4)}},
      {"deleting, with blanks", "\"Gone\" = -", {Unset("Gone", 4)}},
      // Lines that change nothing.
      {"comments and blank lines",
       "; a comment\r\n\r\n   ; indented\r\n \t\r\n;\"A\"=\"1\"\r\n\"B\"=\"2\"",
       {Set("B", T::String, "2", 9)}},
      {"LF line ends",
       "\"A\"=\"1\"\n\n\"B\"=\"2\"\n",
       {Set("A", T::String, "1", 4), Set("B", T::String, "2", 6)}},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.what);
    Outcome expected{{kHeadKey}, ""};
    expected.changes.insert(expected.changes.end(), c.changes.begin(), c.changes.end());
    EXPECT_EQ(Read(kHead + c.lines), expected);
  }
}

// The last ']' of the line closes the key, so "[HKU\a]b]" names the key "a]b". Blanks outside the
// brackets are dropped and those inside belong to the name. Short roots come out in full, so
// [hkcu\...] and [HKEY_CURRENT_USER\...] give equal changes.
TEST(RegFileReader, KeyLinesOpenAndDeleteKeys) {
  const LineCase cases[] = {
      {"a key", "[HKEY_CURRENT_USER\\Software\\A]", {Open("HKEY_CURRENT_USER\\Software\\A", 4)}},
      {"a short root in any case, a trailing backslash",
       "[hkcu\\Software\\A\\]",
       {Open("HKEY_CURRENT_USER\\Software\\A", 4)}},
      {"a root", "[HKEY_LOCAL_MACHINE]", {Open("HKEY_LOCAL_MACHINE", 4)}},
      {"blanks around", "  [HKCR\\.reg]\t", {Open("HKEY_CLASSES_ROOT\\.reg", 4)}},
      {"a bracket in a name", "[HKU\\a]b]", {Open("HKEY_USERS\\a]b", 4)}},
      {"blanks inside the brackets", "[HKCC\\ a ]", {Open("HKEY_CURRENT_CONFIG\\ a ", 4)}},
      {"deleting a key",
       "[-HKEY_CURRENT_USER\\Software\\A]",
       {Remove("HKEY_CURRENT_USER\\Software\\A", 4)}},
      {"deleting, then opening and setting again",
       "[-HKCU\\A]\r\n[HKCU\\A]\r\n\"v\"=\"1\"",
       {Remove("HKEY_CURRENT_USER\\A", 4), Open("HKEY_CURRENT_USER\\A", 5),
        Set("v", RegistryType::String, "1", 6)}},
      {"values go to the last key opened",
       "[HKCU\\A]\r\n\"a\"=\"1\"\r\n[HKCU\\B]\r\n\"b\"=-",
       {Open("HKEY_CURRENT_USER\\A", 4), Set("a", RegistryType::String, "1", 5),
        Open("HKEY_CURRENT_USER\\B", 6), Unset("b", 7)}},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.what);
    // kHead has already opened a key, so a key line in this table comes after an open one and has
    // to replace it.
    Outcome expected{{kHeadKey}, ""};
    expected.changes.insert(expected.changes.end(), c.changes.begin(), c.changes.end());
    EXPECT_EQ(Read(kHead + c.lines), expected);
  }
}

// The error is the whole text with its "line N: " prefix, so a changed wording or a shifted line
// number fails the row.
struct RefusedCase {
  const char* what;
  std::string lines;  // from line 4
  std::string error;
};

// Where a line could be refused for several reasons, the row fixes which one is reported. For
// example, in "TG="1" the name runs to the second quote and is TG=, so the fault is the 1 found
// where '=' should be, and not a missing quote.
TEST(RegFileReader, AFaultyLineIsRefusedWithItsLine) {
  const std::string not_a_key =
      "' is not a key name (it must start with a root such as HKEY_CURRENT_USER and have no "
      "empty part)";
  // Joined in the same way, after the piece between two commas that is not a byte, with the blanks
  // around it removed.
  const std::string not_a_byte = "' is not a byte in hex (two hexadecimal digits)";
  // The line number is part of this text, so it fits rows whose fault is on the first line after
  // kHead.
  const std::string no_closing_quote = "line 4: a quoted text has no closing '\"'";
  const std::string unrecognised =
      "line 4: unrecognised value data (expected \"text\", dword:, hex:, hex(N): or -)";
  const RefusedCase cases[] = {
      // Lines of no kind.
      {"stray text", "OG=1", "line 4: expected a [key] line, a \"name\"=value line or a ; comment"},
      {"no name", "=\"1\"", "line 4: expected a [key] line, a \"name\"=value line or a ; comment"},
      // Key lines.
      {"key without bracket", "[HKEY_CURRENT_USER\\Software", "line 4: a key line has no ']'"},
      {"text after the bracket", "[HKCU\\X] ; note", "line 4: unexpected text after ']'"},
      {"unknown root", "[HKEY_NOWHERE\\Software]", "line 4: 'HKEY_NOWHERE\\Software" + not_a_key},
      {"an empty part", "[HKCU\\a\\\\b]", "line 4: 'HKCU\\a\\\\b" + not_a_key},
      {"no name in brackets", "[]", "line 4: '" + not_a_key},
      {"no name to delete", "[-]", "line 4: '" + not_a_key},
      {"deleting a root", "[-HKEY_CURRENT_USER]", "line 4: a root key cannot be deleted"},
      // Read up to the zero, these would name HKCU\\Software.
      {"zero in a key name", std::string("[HKCU\\Software\0\\X]", 18),
       "line 4: a key name cannot hold a zero character"},
      {"zero in a key to delete", std::string("[-HKCU\\Software\0\\X]", 19),
       "line 4: a key name cannot hold a zero character"},
      {"deleting a root, a trailing backslash", "[-HKCU\\]",
       "line 4: a root key cannot be deleted"},
      {"value after a deletion", "[-HKEY_CURRENT_USER\\Software\\X]\r\n\"A\"=\"1\"",
       "line 5: a value follows a [-key] line, which deletes its key"},
      {"deleting a value after a deletion", "[-HKCU\\X]\r\n@=-",
       "line 5: a value follows a [-key] line, which deletes its key"},
      // Names.
      {"unterminated name", "\"TG=\"1\"", "line 4: expected '=' after the value name"},
      {"a name that never ends", "\"TG", no_closing_quote},
      {"an escaped last quote", "\"TG\\\"", no_closing_quote},
      {"a backslash at the end", "\"TG\\", no_closing_quote},
      {"zero in a name", "\"O\\0G\"=\"1\"",
       "line 4: a value name cannot hold a zero character (\\0)"},
      {"name too long", "\"" + std::string(16384, 'n') + "\"=\"1\"",
       "line 4: a value name is longer than 16383 characters"},
      {"no equals sign", "\"TG\" \"1\"", "line 4: expected '=' after the value name"},
      {"text after @", "@x=\"1\"", "line 4: expected '=' after the value name"},
      {"@ alone", "@", "line 4: expected '=' after the value name"},
      // Data.
      {"unterminated text", "\"TG\"=\"1.010", no_closing_quote},
      {"unknown escape", R"("TG"="a\qb")",
       R"(line 4: unknown escape '\q' in a quoted text (only \\, \", \r, \n, \t and \0 are allowed))"},
      {"an unknown escape in a name", R"("a\x"="1")",
       R"(line 4: unknown escape '\x' in a quoted text (only \\, \", \r, \n, \t and \0 are allowed))"},
      {"text after the quoted value", "\"TG\"=\"1\" x",
       "line 4: unexpected text after the quoted value"},
      {"unknown data", "\"TG\"=1.010", unrecognised},
      {"no data", "\"TG\"=", unrecognised},
      {"two dashes", "\"TG\"=--", unrecognised},
      {"dword too long", "\"N\"=dword:123456789", "line 4: dword: needs 1 to 8 hexadecimal digits"},
      {"dword without digits", "\"N\"=dword:", "line 4: dword: needs 1 to 8 hexadecimal digits"},
      {"dword not in hex", "\"N\"=dword:12x", "line 4: dword: needs 1 to 8 hexadecimal digits"},
      {"dword with a blank", "\"N\"=dword: 1", "line 4: dword: needs 1 to 8 hexadecimal digits"},
      {"bad hex byte", "\"Raw\"=hex:01,zz,03", "line 4: 'zz" + not_a_byte},
      {"one hex digit", "\"Raw\"=hex:1", "line 4: '1" + not_a_byte},
      {"three hex digits", "\"Raw\"=hex:01,123", "line 4: '123" + not_a_byte},
      {"an empty byte", "\"Raw\"=hex:01,,02", "line 4: '" + not_a_byte},
      {"bad continued hex byte", "\"Raw\"=hex:01,02,\\\r\n  03,0g", "line 4: '0g" + not_a_byte},
      {"a key line as a continuation", "\"Raw\"=hex:01,\\\r\n[HKCU\\X]",
       "line 4: '[HKCU\\X]" + not_a_byte},
      {"a comment as a continuation", "\"Raw\"=hex:01,\\\r\n; 02", "line 4: '; 02" + not_a_byte},
      {"continuation at the end", "\"Raw\"=hex:01,02,\\",
       "line 4: the file ends inside a continued hex value"},
      {"continued to the end", "\"Raw\"=hex:01,\\\r\n02,\\\r\n",
       "line 4: the file ends inside a continued hex value"},
      {"no colon after hex", "\"Raw\"=hex 01", "line 4: expected ':' after hex"},
      {"a word that starts with hex", "\"Raw\"=hexa:01", "line 4: expected ':' after hex"},
      {"no colon after the type", "\"Raw\"=hex(1)61,00", "line 4: expected ':' after hex"},
      {"no type number", "\"Raw\"=hex():01", "line 4: hex(...) needs a hexadecimal type number"},
      {"an unclosed type", "\"Raw\"=hex(1:01", "line 4: hex(...) needs a hexadecimal type number"},
      {"a type of nine digits", "\"Raw\"=hex(100000000):01",
       "line 4: hex(...) needs a hexadecimal type number"},
      {"odd UTF-16 text", "\"P\"=hex(2):41,00,42",
       "line 4: UTF-16 text data has an odd number of bytes"},
      // The first fault is the one reported.
      {"after a good line", "\"A\"=\"1\"\r\n\"B\"=dword:x",
       "line 5: dword: needs 1 to 8 hexadecimal digits"},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Read(kHead + c.lines), Refused(c.error));
  }
}

// Unlike the tables above, a row holds the complete file with its header, and the expected outcome
// is complete as well.
struct FileCase {
  const char* what;
  std::string bytes;
  std::optional<std::string> code_page;  // as `import /cp` names it
  Outcome expected;
};

TEST(RegFileReader, TheHeaderComesFirst) {
  const std::string not_a_registry_file =
      "not a registry file: the first line must be \"Windows Registry Editor Version 5.00\" or "
      "\"REGEDIT4\"";
  // Empty braces in the third place mean that no code page is named. In the last place they mean
  // an outcome with neither changes nor error, which is what a file with just a header gives.
  // Lines end at LF, with or without CR before it; a CR alone stays inside its line, so what
  // follows it is text after the ']'.
  const FileCase cases[] = {
      {"an empty file", "", {}, Refused("line 1: the file is empty")},
      {"only blank lines", "\r\n \r\n\t\r\n", {}, Refused("line 1: the file is empty")},
      {"only the header", kV5, {}, {}},
      {"the older header", "REGEDIT4\r\n[HKCU\\A]", {}, {{Open("HKEY_CURRENT_USER\\A", 2)}, ""}},
      {"blank lines before the header",
       "\r\n \r\nREGEDIT4\r\n[HKCU\\A]",
       {},
       {{Open("HKEY_CURRENT_USER\\A", 4)}, ""}},
      {"blanks after the header", "REGEDIT4 \t\r\n", {}, {}},
      {"blanks before the header", " REGEDIT4\r\n", {}, Refused("line 1: " + not_a_registry_file)},
      {"another version",
       "Windows Registry Editor Version 4.00\r\n\r\n[HKEY_CURRENT_USER\\X]\r\n",
       {},
       Refused("line 1: " + not_a_registry_file)},
      {"the header in another case", "regedit4\r\n", {}, Refused("line 1: " + not_a_registry_file)},
      {"something else after blank lines",
       "\r\n\r\n[HKCU\\A]\r\n",
       {},
       Refused("line 3: " + not_a_registry_file)},
      {"a value before any key",
       kV5 + "; no key yet\r\n\"A\"=\"1\""s,
       {},
       Refused("line 3: a value comes before any [key] line")},
      {"a lone CR ends no line",
       "REGEDIT4\r\n[HKCU\\A]\r\"v\"=\"1\"\r\n",
       {},
       Refused("line 2: unexpected text after ']'")},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Read(c.bytes, c.code_page), c.expected);
  }
}

// One expected outcome serves both files, so the two formats are compared with each other as well.
// "Path" shows the difference: nine bytes in the old file and eighteen in the new one must both
// become the text %HOME%\b with its closing zero.
TEST(RegFileReader, Regedit4AndUtf16FilesGiveTheSameChanges) {
  // The same values as the two generations of the registry editor write them: the old format
  // in ANSI with text data as bytes, the new one in UTF-16 with text data in UTF-16 too.
  const std::string v4 =
      "REGEDIT4\r\n"
      "\r\n"
      "[HKEY_CURRENT_USER\\Software\\Quorvik\\Wortwise\\Wort]\r\n"
      "\"OG\"=\"1.050\"\r\n"
      "@=\"default\"\r\n"
      "\"Count\"=dword:0000002A\r\n"
      "\"Path\"=hex(2):25,48,4f,4d,45,25,5c,62,00\r\n"
      "\"Raw\"=hex:de,ad,\\\r\n"
      "  be,ef\r\n"
      "\"Note\"=\"1.010\\r\\nx\\ty\\0z\"\r\n"
      "\r\n";
  // The line breaks fall in the same places as in the old file, because the expected line numbers
  // are shared.
  const std::string v5 = Utf16Le(
      "Windows Registry Editor Version 5.00\r\n"
      "\r\n"
      "[HKEY_CURRENT_USER\\Software\\Quorvik\\Wortwise\\Wort]\r\n"
      "\"OG\"=\"1.050\"\r\n"
      "@=\"default\"\r\n"
      "\"Count\"=dword:0000002a\r\n"
      "\"Path\"=hex(2):25,00,48,00,4f,00,4d,00,45,00,25,00,5c,00,62,00,00,00\r\n"
      "\"Raw\"=hex:de,ad,\\\r\n"
      "  be,ef\r\n"
      "\"Note\"=\"1.010\\r\\nx\\ty\\0z\"\r\n"
      "\r\n");
  const Outcome expected{{
                             Open("HKEY_CURRENT_USER\\Software\\Quorvik\\Wortwise\\Wort", 3),
                             Set("OG", RegistryType::String, "1.050", 4),
                             Set("", RegistryType::String, "default", 5),
                             Set("Count", RegistryType::DWord, "\x2a\0\0\0"s, 6),
                             Set("Path", RegistryType::ExpandString, "%HOME%\\b\0"s, 7),
                             Set("Raw", RegistryType::Binary, "\xde\xad\xbe\xef", 8),
                             Set("Note", RegistryType::String, "1.010\r\nx\ty\0z"s, 10),
                         },
                         ""};
  EXPECT_EQ(Read(v4), expected);
  EXPECT_EQ(Read(v5), expected);
}

// A byte order mark decides the encoding when there is one. Without it, REGEDIT4 text is read in
// the named code page or the default one. The byte B0 alone is not valid UTF-8, so the version 5
// row with it falls back to the code page and gives the degree sign, C2 B0 in UTF-8.
TEST(RegFileReader, ByteOrderMarksAndCodePagesGiveTheTextInTheStoresEncoding) {
  const std::string key = "[HKEY_CURRENT_USER\\Software\\Quorvik\\Wortwise\\Wort]\r\n";
  const std::string v4 = "REGEDIT4\r\n\r\n" + key;
  const std::string v5 = kV5 + "\r\n"s + key;
  const Change wort = Open("HKEY_CURRENT_USER\\Software\\Quorvik\\Wortwise\\Wort", 3);
  struct TextCase {
    const char* what;
    std::string bytes;
    std::optional<std::string> code_page;
    std::string name, data;  // the value set at line 4, in UTF-8
    // Quoted text gives this type, so a row names a type when its data comes from hex(2).
    RegistryType type = RegistryType::String;
  };
  // Some literals are split before a letter such as e because a hex escape takes in all
  // hexadecimal digits that follow it. The last row adds its character as raw bytes: 3D D8 00 DE
  // is the pair D83D DE00, which stands for U+1F600, or F0 9F 98 80 in UTF-8. The piece after it
  // loses its own byte order mark through substr(2).
  const TextCase cases[] = {
      // Windows-1252, the ANSI code page of Western Windows, unless the command names another.
      {"REGEDIT4",
       v4 + "\"Gr\xFC\xDF\"=\"caf\xE9 \x80 \xBD\"\r\n",
       {},
       "Gr\xC3\xBC\xC3\x9F",
       "caf\xC3\xA9 \xE2\x82\xAC \xC2\xBD"},
      {"REGEDIT4 text data in hex",
       v4 + "\"Unit\"=hex(2):b0,50,00\r\n",
       {},
       "Unit",
       "\xC2\xB0P\0"s,
       RegistryType::ExpandString},
      {"REGEDIT4 text data of an odd number of bytes",
       v4 + "\"Unit\"=hex(1):41\r\n",
       {},
       "Unit",
       "A"},
      {"version 5 that is not UTF-8", v5 + "\"Unit\"=\"\xB0P\"\r\n", {}, "Unit", "\xC2\xB0P"},
      {"UTF-8 with a byte order mark",
       "\xEF\xBB\xBF" + v5 + "\"Unit\"=\"\xC2\xB0P\"\r\n",
       {},
       "Unit",
       "\xC2\xB0P"},
#ifndef _WIN32
      // As this program wrote its exports before they were UTF-16; on Windows the ANSI code page.
      {"version 5 in UTF-8", v5 + "\"Unit\"=\"\xC2\xB0P\"\r\n", {}, "Unit", "\xC2\xB0P"},
#endif
      {"Windows-1251 named", v4 + "\"Unit\"=\"\xCF\xE8\xE2\xEE\"\r\n", "1251", "Unit",
       "\xD0\x9F\xD0\xB8\xD0\xB2\xD0\xBE"},
      {"UTF-16",
       Utf16Le(v5 + "\"Gr\xFC\xDF"
                    "e\"=\"s\xFC\xDF\"\r\n"),
       {},
       "Gr\xC3\xBC\xC3\x9F"
       "e",
       "s\xC3\xBC\xC3\x9F"},
      {"UTF-16 text data in hex",
       Utf16Le(v5 + "\"Path\"=hex(2):4d,00,fc,00,00,00\r\n"),
       {},
       "Path",
       "M\xC3\xBC\0"s,
       RegistryType::ExpandString},
      {"a character beyond 16 bits in UTF-16",
       Utf16Le(v5 + "\"Unit\"=\"") + "\x3D\xD8\x00\xDE"s + Utf16Le("\"\r\n").substr(2),
       {},
       "Unit",
       "\xF0\x9F\x98\x80"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A store whose encoding lacks one of the characters cannot give the expected text, so the row
    // is left out there. Refusal in that case is checked in the next test.
    if (!StoreEncodingHolds(c.name + c.data)) continue;
    // The expected texts are converted from UTF-8 to the store's encoding, since that is what the
    // reader returns. The parentheses around Outcome are needed: the preprocessor would otherwise
    // split the macro's arguments at the commas inside the braces.
    EXPECT_EQ(
        Read(c.bytes, c.code_page),
        (Outcome{{wort, Set(InStoreEncoding(c.name), c.type, InStoreEncoding(c.data), 4)}, ""}));
  }
}

TEST(RegFileReader, TextTheFileOrTheStoreCannotHoldIsRefusedWithItsLine) {
  const std::string head =
      "\r\n\r\n[HKEY_CURRENT_USER\\Software\\Quorvik\\Wortwise\\Wort]\r\n\"Volume\"=\"25\"\r\n"
      "\"Unit\"=\"";
  const std::string v4 = "REGEDIT4" + head;
  const std::string v5 = "Windows Registry Editor Version 5.00" + head;
  // Windows-1252 leaves 0x81 unassigned; on Windows the ANSI code page takes it as it is.
  const FileCase cases[] = {
      {"bytes that are no UTF-8", v4 + "\xFF\"\r\n", "UTF-8",
       Refused("line 5: this line has bytes that are no character in code page UTF-8")},
      {"UTF-16 of an odd number of bytes",
       Utf16Le(v5) + "x",
       {},
       Refused("line 1: the UTF-16 file has an odd number of bytes")},
      {"big-endian UTF-16",
       "\xFE\xFF"s + '\0' + "W",
       {},
       Refused("line 1: big-endian UTF-16 is not supported; save the file as UTF-16 LE")},
      {"UTF-8 that stops being UTF-8",
       "\xEF\xBB\xBF" + v5 + "\xC3\xA9\xC3\"\r\n",
       {},
       Refused("line 5: the file starts as UTF-8 but this line is not UTF-8")},
#ifndef _WIN32
      {"a byte Windows-1252 leaves unassigned",
       v4 + "\x81\"\r\n",
       {},
       Refused("line 5: this line has bytes that are no character in code page Windows-1252")},
      {"a byte Windows-1252 leaves unassigned, in hex",
       "REGEDIT4\r\n[HKCU\\A]\r\n\"Unit\"=hex(1):81\r\n",
       {},
       Refused("line 3: the text data has bytes that are no character in code page Windows-1252")},
#endif
  };
  // Each row brings its own complete file, so nothing is put in front of the bytes or of the
  // expected outcome.
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Read(c.bytes, c.code_page), c.expected);
  }

  // An omega in UTF-16 LE. UTF-8 holds it, the Western ANSI code pages do not, so only a Windows
  // store whose code page lacks it refuses it.
  const std::string omega = Utf16Le(v5) + "\xA9\x03" + Utf16Le("\"\r\n").substr(2);
  // Read once, before the branches: the same file must be accepted or refused depending on the
  // store's encoding. A9 03 is the code unit 03A9, which is CE A9 in UTF-8.
  const Outcome read = Read(omega);
  if (StoreEncodingHolds("\xCE\xA9")) {
    // Stops the test if the count is wrong, because the next line uses index 2. The error is
    // printed with it, so an unexpected refusal shows its reason.
    ASSERT_EQ(read.changes.size(), 3u) << read.error;
    EXPECT_EQ(read.changes[2], Set("Unit", RegistryType::String, InStoreEncoding("\xCE\xA9"), 5));
  } else {
#ifdef _WIN32
    // The code page number is asked from Windows at run time, because the message names the page
    // of the system the test runs on.
    EXPECT_EQ(read, Refused("line 5: a name or text has characters that this system's ANSI code "
                            "page (" +
                            std::to_string(GetACP()) + ") cannot hold"));
#endif
  }
}

}  // namespace
}  // namespace wortwise::reg
