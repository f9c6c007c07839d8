/*
 * Text services built on utf8proc: NFC normalisation and its check, lowercasing, and detection of
 * blanks and controls in UTF-8. Lowercasing first splits the text into units, each a decoded
 * character or one invalid byte. It then maps each unit and looks at neighbours only for capital
 * sigma, whose form depends on whether it ends a word. Invalid bytes pass through lowercasing
 * unchanged but count as found in the blank check.
 */
#include "util/unicode.hpp"

#include <utf8proc.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "util/utf8.hpp"

namespace zelku {
namespace {

constexpr char32_t capital_sigma = 0x03A3;
constexpr char32_t small_sigma = 0x03C3;
constexpr char32_t final_sigma = 0x03C2;
constexpr char32_t capital_i_with_dot = 0x0130;

struct Range {
  char32_t first;
  char32_t last;
};

// Other_Lowercase and Other_Uppercase (PropList.txt): cased characters outside Lu, Ll and Lt
// that have no case mapping of their own.
constexpr Range other_cased[] = {
    {0x00AA, 0x00AA},   {0x00BA, 0x00BA},   {0x02B0, 0x02B8},   {0x02C0, 0x02C1},
    {0x02E0, 0x02E4},   {0x0345, 0x0345},   {0x037A, 0x037A},   {0x10FC, 0x10FC},
    {0x1D2C, 0x1D6A},   {0x1D78, 0x1D78},   {0x1D9B, 0x1DBF},   {0x2071, 0x2071},
    {0x207F, 0x207F},   {0x2090, 0x209C},   {0x2160, 0x217F},   {0x24B6, 0x24E9},
    {0x2C7C, 0x2C7D},   {0xA69C, 0xA69D},   {0xA770, 0xA770},   {0xA7F2, 0xA7F4},
    {0xA7F8, 0xA7F9},   {0xAB5C, 0xAB5F},   {0xAB69, 0xAB69},   {0x10780, 0x10780},
    {0x10783, 0x10785}, {0x10787, 0x107B0}, {0x107B2, 0x107BA}, {0x1E030, 0x1E06D},
    {0x1F130, 0x1F149}, {0x1F150, 0x1F169}, {0x1F170, 0x1F189},
};

// Word_Break MidLetter, MidNumLet and Single_Quote: case-ignorable whatever their category.
constexpr char32_t word_joiners[] = {0x0027, 0x002E, 0x003A, 0x00B7, 0x0387, 0x055F,
                                     0x05F4, 0x2018, 0x2019, 0x2024, 0x2027, 0xFE13,
                                     0xFE52, 0xFE55, 0xFF07, 0xFF0E, 0xFF1A};

bool in_ranges(char32_t c) {
  for (const Range& range : other_cased) {
    if (c >= range.first && c <= range.last) return true;
  }
  return false;
}

// Cased means a letter of category Lu, Ll or Lt, or any character whose lower or upper mapping
// differs from itself, or one listed in other_cased.
bool is_cased(char32_t c) {
  const auto code = static_cast<utf8proc_int32_t>(c);
  switch (utf8proc_category(code)) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
      return true;
    default:
      return utf8proc_tolower(code) != code || utf8proc_toupper(code) != code || in_ranges(c);
  }
}

// Marks, format characters, modifier letters and modifier symbols are case-ignorable by category;
// the word_joiners list is added whatever its category.
bool is_case_ignorable(char32_t c) {
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_ME:
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_SK:
      return true;
    default:
      for (const char32_t joiner : word_joiners) {
        if (c == joiner) return true;
      }
      return false;
  }
}

// One decoded character of the input, or a byte that is not valid UTF-8 (kept as is).
struct Unit {
  char32_t code = 0;
  bool valid = false;
  std::string_view bytes;
};

std::vector<Unit> split_units(std::string_view text) {
  std::vector<Unit> units;
  units.reserve(text.size());
  std::size_t offset = 0;
  while (offset < text.size()) {
    utf8proc_int32_t code = 0;
    const auto read =
        utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data()) + offset,
                         static_cast<utf8proc_ssize_t>(text.size() - offset), &code);
    // A failed decode turns only its first byte into an invalid unit, and decoding resumes at the
    // next byte, so the vector never outgrows its reserve.
    if (read <= 0) {
      units.push_back({0, false, text.substr(offset, 1)});
      offset += 1;
    } else {
      const auto length = static_cast<std::size_t>(read);
      units.push_back({static_cast<char32_t>(code), true, text.substr(offset, length)});
      offset += length;
    }
  }
  return units;
}

// Skips case-ignorable characters from `index` in `step` direction and tells whether the first
// other character is cased. An invalid byte ends the word.
bool cased_letter_beside(const std::vector<Unit>& units, std::size_t index, int step) {
  // A signed index lets stepping left from unit 0 reach -1 and end the loop with false, so a sigma
  // at the start of the text has no cased letter before it.
  for (std::ptrdiff_t i = static_cast<std::ptrdiff_t>(index) + step;
       i >= 0 && i < static_cast<std::ptrdiff_t>(units.size()); i += step) {
    const Unit& unit = units[static_cast<std::size_t>(i)];
    if (!unit.valid) return false;
    if (is_case_ignorable(unit.code)) continue;
    return is_cased(unit.code);
  }
  return false;
}

// Final_Sigma: a cased letter before (case-ignorables between) and none after.
bool is_final_sigma(const std::vector<Unit>& units, std::size_t index) {
  // Example: in ΟΔΟΣ the sigma has cased letters before it and nothing after, so it takes the
  // final form; in ΣΑ nothing cased comes before it.
  return cased_letter_beside(units, index, -1) && !cased_letter_beside(units, index, +1);
}

void append_code(std::string& out, char32_t code) {
  // Four bytes are the longest UTF-8 encoding of one code point.
  utf8proc_uint8_t buffer[4];
  const auto length = utf8proc_encode_char(static_cast<utf8proc_int32_t>(code), buffer);
  out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
}

struct FreeDeleter {
  void operator()(utf8proc_uint8_t* pointer) const { std::free(pointer); }
};

}  // namespace

std::optional<std::string> to_nfc(std::string_view text) {
  // Empty input returns an empty string without calling utf8proc.
  if (text.empty()) return std::string();
  utf8proc_uint8_t* mapped = nullptr;
  const auto length =
      utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                   static_cast<utf8proc_ssize_t>(text.size()), &mapped,
                   static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
  // The owner is made before the length check, so the buffer utf8proc allocated is released with
  // std::free on failure as well as on success.
  const std::unique_ptr<utf8proc_uint8_t, FreeDeleter> owner(mapped);
  // A negative length is a utf8proc error and gives no value.
  if (length < 0) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(mapped), static_cast<std::size_t>(length));
}

bool is_nfc(std::string_view text) {
  const auto normalized = to_nfc(text);
  // Text that cannot be normalised counts as not NFC.
  return normalized.has_value() && *normalized == text;
}

std::string to_lowercase(std::string_view text) {
  const std::vector<Unit> units = split_units(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    const Unit& unit = units[i];
    // Invalid bytes are copied as they are, so the output is no more valid than the input.
    if (!unit.valid) {
      out.append(unit.bytes);
    } else if (unit.code == capital_i_with_dot) {
      out.push_back('i');
      append_code(out, 0x0307);
    } else if (unit.code == capital_sigma) {
      append_code(out, is_final_sigma(units, i) ? final_sigma : small_sigma);
    } else {
      append_code(
          out, static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(unit.code))));
    }
  }
  return out;
}

}  // namespace zelku

namespace zelku {
namespace {

bool is_white_space_or_control(char32_t c) {
  if (c <= 0x20 || (c >= 0x7F && c <= 0xA0)) return true;
  if (c == 0x1680 || (c >= 0x2000 && c <= 0x200A)) return true;
  return c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

bool has_white_space_or_control(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = utf8_sequence_length(text, at);
    // A byte that starts no valid sequence counts as found, so invalid UTF-8 is reported like a
    // blank.
    if (length == 0) return true;
    char32_t c = static_cast<unsigned char>(text[at]);
    if (length > 1) {
      // The lead byte keeps its low 7 minus length bits, then each continuation byte adds six.
      // Example: C2 A0 gives 0xC2 & 0x1F = 0x02, then (0x02 << 6) | 0x20 = 0xA0.
      c &= 0x7F >> length;
      for (std::size_t i = 1; i < length; ++i)
        c = (c << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
    }
    if (is_white_space_or_control(c)) return true;
    at += length;
  }
  return false;
}

}  // namespace zelku
