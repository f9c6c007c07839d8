/*
 * Parses a URL string into a Url by the WHATWG state machine and serialises it back. UrlParser
 * trims the input, then run() walks it byte by byte through the State values, filling url_ piece
 * by piece and calling the anonymous-namespace helpers for hosts (domain, IPv4, IPv6, opaque),
 * percent-encoding and dot segments. A relative reference copies scheme, authority, path or query
 * from the base Url as the states require. When run() finishes it stores the serialisation in
 * href_, which operator== compares; the Url accessors read the fields it filled.
 */
#include "util/url.hpp"

#include <array>
#include <cstddef>
#include <utility>

#include "util/hex.hpp"
#include "util/messages.hpp"

namespace zelku {
namespace {

// Returned by the at() readers past either end of the input; bytes are read as unsigned char (0 to
// 255), so -1 never matches a real byte.
constexpr int kEof = -1;

// Percent-encode sets, as predicates on one byte.
bool in_c0_control_set(int c) { return c < 0x20 || c > 0x7E; }
// The sets nest: each of fragment and query adds to the C0 set, special query adds "'" to query,
// path adds to query, userinfo adds to path. The C0 set covers DEL and every byte from 0x80, so a
// multi-byte UTF-8 character is escaped one byte at a time.
bool in_fragment_set(int c) {
  return in_c0_control_set(c) || c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
}
bool in_query_set(int c) {
  return in_c0_control_set(c) || c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
}
bool in_special_query_set(int c) { return in_query_set(c) || c == '\''; }
bool in_path_set(int c) { return in_query_set(c) || c == '?' || c == '`' || c == '{' || c == '}'; }
bool in_userinfo_set(int c) {
  return in_path_set(c) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' ||
         (c >= '[' && c <= '^') || c == '|';
}

// Escapes with upper-case hex, for example 0xE9 becomes "%E9" and a space in the path set becomes
// "%20"; other bytes are appended as they are.
template <class Set>
void append_encoded(std::string& out, int c, Set in_set) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  if (in_set(c)) {
    out += '%';
    out += kHex[(c >> 4) & 0xF];
    out += kHex[c & 0xF];
  } else {
    out += static_cast<char>(c);
  }
}

template <class Set>
std::string encode(std::string_view text, Set in_set) {
  std::string out;
  // The unsigned char cast keeps bytes from 0x80 in 128 to 255, so the sets' range tests see them
  // as high bytes rather than negative values.
  for (char ch : text) append_encoded(out, static_cast<unsigned char>(ch), in_set);
  return out;
}

bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
// `c` may be -1, the end of the input.
int hex_value(int c) { return c < 0 || c > 0xFF ? -1 : hex_digit_value(static_cast<char>(c)); }
// Lower-cases ASCII letters only; any other byte is returned unchanged.
char lower(int c) { return static_cast<char>((c >= 'A' && c <= 'Z') ? c + 32 : c); }

std::string lowered(std::string_view text) {
  std::string out;
  for (char ch : text) out += lower(static_cast<unsigned char>(ch));
  return out;
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

// "file" is special yet has no default port, so origin() gives "null" for it and port_or_default()
// gives 0.
bool special_scheme(std::string_view scheme) {
  return scheme == "file" || default_port(scheme).has_value();
}

bool forbidden_host_code_point(int c) {
  switch (c) {
    case 0x00:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

// Domains refuse what hosts refuse plus every C0 control, "%" and DEL.
bool forbidden_domain_code_point(int c) {
  return forbidden_host_code_point(c) || c < 0x20 || c == '%' || c == 0x7F;
}

// A "%" not followed by two hex digits is copied as it is, so "%4g" stays "%4g" while "%41b"
// becomes "Ab".
std::string percent_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
        hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Matches the encoded dot case-insensitively through lowered(), so "%2E" and "%2e" count as "."
// alike.
bool is_single_dot(std::string_view segment) { return segment == "." || lowered(segment) == "%2e"; }

bool is_double_dot(std::string_view segment) {
  std::string low = lowered(segment);
  return low == ".." || low == ".%2e" || low == "%2e." || low == "%2e%2e";
}

// ---- IPv4 ----

std::optional<std::uint64_t> parse_ipv4_number(std::string_view text) {
  // The prefix picks the radix: "0x" or "0X" means 16, any other leading "0" with more digits
  // means 8. "010" gives 8, "0x" alone gives 0, and a digit not valid in the radix ("08") gives
  // none.
  if (text.empty()) return std::nullopt;
  int radix = 10;
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    radix = 16;
    text.remove_prefix(2);
  } else if (text.size() >= 2 && text[0] == '0') {
    radix = 8;
    text.remove_prefix(1);
  }
  std::uint64_t value = 0;
  for (char ch : text) {
    int digit = hex_value(static_cast<unsigned char>(ch));
    if (digit < 0 || digit >= radix) return std::nullopt;
    value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
    // Clamping keeps the uint64 from overflowing on long inputs; 2^40 is above every limit
    // parse_ipv4 allows, so a clamped part is still refused there.
    if (value > (1ULL << 40)) value = 1ULL << 40;  // far beyond any valid part; stop growing
  }
  return value;
}

// Always returns at least one part: "" gives [""] and "a." gives ["a", ""].
std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = text.find('.', start);
    parts.push_back(text.substr(start, dot == std::string_view::npos ? text.npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts;
}

// One trailing empty label is ignored, so "1.2.3.4." tests "4". The last label counts as a number
// when it is all decimal digits or a parsable "0x" hex value; "example.com" is a domain,
// "foo.0x1f" is not.
bool ends_in_number(std::string_view host) {
  std::vector<std::string_view> parts = split_dots(host);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  std::string_view last = parts.back();
  if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) return true;
  return parse_ipv4_number(last).has_value() && last.size() >= 2 && last[0] == '0' &&
         (last[1] == 'x' || last[1] == 'X');
}

Result<std::string> parse_ipv4(std::string_view host) {
  std::vector<std::string_view> parts = split_dots(host);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return LauncherError(std::string(kInvalidIpv4Address));
  std::vector<std::uint64_t> numbers;
  for (std::string_view part : parts) {
    std::optional<std::uint64_t> number = parse_ipv4_number(part);
    if (!number) return LauncherError(std::string(kInvalidIpv4Address));
    numbers.push_back(*number);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return LauncherError(std::string(kInvalidIpv4Address));
  }
  // With n parts the last one fills the remaining 5 - n bytes: one part may reach 2^32 - 1, four
  // parts only 255.
  std::uint64_t limit = 1ULL << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return LauncherError(std::string(kInvalidIpv4Address));
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  return std::to_string((address >> 24) & 0xFF) + "." + std::to_string((address >> 16) & 0xFF) +
         "." + std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

// ---- IPv6 ----

Result<std::string> parse_ipv6(std::string_view input) {
  // Pieces are filled left to right; compress records the piece index where "::" stood, and the
  // pieces parsed after it are moved to the end once the input is used up.
  const LauncherError invalid{std::string(kInvalidIpv6Address)};
  std::array<std::uint16_t, 8> address{};
  int piece = 0;
  int compress = -1;
  std::size_t p = 0;
  auto at = [&](std::size_t i) -> int {
    return i < input.size() ? static_cast<unsigned char>(input[i]) : kEof;
  };
  // A leading colon is valid only as "::"; both are consumed and that spot becomes the compression
  // point.
  if (at(p) == ':') {
    if (at(p + 1) != ':') return invalid;
    p += 2;
    ++piece;
    compress = piece;
  }
  while (at(p) != kEof) {
    if (piece == 8) return invalid;
    // A colon where a piece should begin is the second colon of "::", since the colon after a
    // piece is consumed below; a second "::" is refused.
    if (at(p) == ':') {
      if (compress != -1) return invalid;
      ++p;
      ++piece;
      compress = piece;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    // At most four hex digits form one 16-bit piece; a fifth digit leaves p on a byte that fails
    // the checks that follow.
    while (length < 4 && hex_value(at(p)) >= 0) {
      value = value * 16 + static_cast<unsigned>(hex_value(at(p)));
      ++p;
      ++length;
    }
    // An embedded dotted IPv4 tail: p is stepped back over the digits just read as hex and they
    // are reread as decimal. It needs two free pieces, hence the limit of piece 6.
    if (at(p) == '.') {
      if (length == 0) return invalid;
      p -= length;
      if (piece > 6) return invalid;
      int numbers_seen = 0;
      while (at(p) != kEof) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return invalid;
          }
        }
        if (!is_digit(at(p))) return invalid;
        while (is_digit(at(p))) {
          int number = at(p) - '0';
          if (ipv4_piece == -1) {
            ipv4_piece = number;
          } else if (ipv4_piece == 0) {
            return invalid;
          } else {
            ipv4_piece = ipv4_piece * 10 + number;
          }
          if (ipv4_piece > 255) return invalid;
          ++p;
        }
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return invalid;
      break;
    }
    // After a piece a colon must be followed by more input, so a trailing single colon as in "1:"
    // is refused.
    if (at(p) == ':') {
      ++p;
      if (at(p) == kEof) return invalid;
    } else if (at(p) != kEof) {
      return invalid;
    }
    address[piece] = static_cast<std::uint16_t>(value);
    ++piece;
  }
  // The pieces after the gap are swapped to the end from the right. "1::2" leaves piece 0 as 1 and
  // piece 7 as 2 with zeros between.
  if (compress != -1) {
    int swaps = piece - compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return invalid;
  }

  // Serialise with the first longest run of two or more zero pieces compressed.
  int best_start = -1, best_length = 1;
  // Strict ">" keeps the first of equal runs, and starting best_length at 1 means a lone zero
  // piece is never compressed.
  for (int i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best_length) {
      best_start = i;
      best_length = j - i;
    }
    i = j;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "[";
  for (int i = 0; i < 8; ++i) {
    if (i == best_start) {
      // At index 0 both colons are needed; elsewhere the previous piece already wrote one, so
      // "1::2" comes out as "1:" then ":" then "2".
      out += (i == 0) ? "::" : ":";
      i += best_length - 1;
      continue;
    }
    std::string piece_text;
    unsigned v = address[i];
    // The do-while writes "0" for a zero piece and no leading zeros for others.
    do {
      piece_text.insert(piece_text.begin(), kHex[v & 0xF]);
      v >>= 4;
    } while (v != 0);
    out += piece_text;
    if (i != 7) out += ':';
  }
  return out + "]";
}

// Bracketed input goes to IPv6. A non-special scheme gets an opaque host: checked against
// forbidden code points, then C0-percent-encoded. A special scheme's host is percent-decoded,
// refused if any byte is non-ASCII, lower-cased and checked, then read as IPv4 if its last label
// is a number.
Result<std::string> parse_host(std::string_view input, bool is_special) {
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']' || input.size() < 2)
      return LauncherError(std::string(kInvalidIpv6Address));
    return parse_ipv6(input.substr(1, input.size() - 2));
  }
  if (!is_special) {
    for (char ch : input) {
      if (forbidden_host_code_point(static_cast<unsigned char>(ch))) {
        return LauncherError(std::string(kInvalidDomainCharacter));
      }
    }
    // An empty non-special host passes here and becomes the empty string.
    return encode(input, in_c0_control_set);
  }
  std::string domain = percent_decode(input);
  for (char ch : domain) {
    if (static_cast<unsigned char>(ch) >= 0x80) {
      return LauncherError(std::string(kInvalidInternationalDomain));
    }
  }
  std::string ascii = lowered(domain);
  if (ascii.empty()) return LauncherError(std::string(kEmptyHost));
  for (char ch : ascii) {
    if (forbidden_domain_code_point(static_cast<unsigned char>(ch))) {
      return LauncherError(std::string(kInvalidDomainCharacter));
    }
  }
  if (ends_in_number(ascii)) return parse_ipv4(ascii);
  return ascii;
}

}  // namespace

// The WHATWG basic URL parser without a state override.
class UrlParser {
 public:
  // Strips leading and trailing bytes up to 0x20 and removes every tab, line feed and carriage
  // return, so "ht\ntp:" is read as "http:". Bytes from 0x80 are never stripped.
  UrlParser(std::string_view raw, const Url* base) : base_(base) {
    std::size_t begin = 0, end = raw.size();
    while (begin < end && static_cast<unsigned char>(raw[begin]) <= 0x20) ++begin;
    while (end > begin && static_cast<unsigned char>(raw[end - 1]) <= 0x20) --end;
    for (char ch : raw.substr(begin, end - begin)) {
      if (ch != '\t' && ch != '\n' && ch != '\r') input_ += ch;
    }
  }

  Result<Url> run();

 private:
  enum class State {
    scheme_start,
    scheme,
    no_scheme,
    special_relative_or_authority,
    path_or_authority,
    relative,
    relative_slash,
    special_authority_slashes,
    special_authority_ignore_slashes,
    authority,
    host,
    port,
    file,
    file_slash,
    file_host,
    path_start,
    path,
    opaque_path,
    query,
    fragment,
  };

  // Accepts negative positions because states step p back to reread a byte, and the scheme state
  // resets p to -1.
  int at(std::ptrdiff_t i) const {
    return (i >= 0 && static_cast<std::size_t>(i) < input_.size())
               ? static_cast<unsigned char>(input_[static_cast<std::size_t>(i)])
               : kEof;
  }
  bool special() const { return special_scheme(url_.scheme_); }
  bool ends_authority(int c) const {
    return c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\');
  }
  bool is_slash(int c) const { return c == '/' || (special() && c == '\\'); }

  // Only called where base_ is non-null: the relative states are reached only when a base exists.
  void copy_authority_from_base() {
    url_.username_ = base_->username_;
    url_.password_ = base_->password_;
    url_.host_ = base_->host_;
    url_.port_ = base_->port_;
  }

  void shorten_path() {
    if (!url_.segments_.empty()) url_.segments_.pop_back();
  }

  // A relative reference that names no path of its own: it keeps the base's path and query, and
  // goes on with its own query, fragment or path (one segment shorter than the base's).
  void continue_from_base_path(int c, State& state, std::ptrdiff_t& p) {
    url_.segments_ = base_->segments_;
    url_.query_ = base_->query_;
    if (c == '?') {
      url_.query_ = "";
      state = State::query;
    } else if (c == '#') {
      url_.fragment_ = "";
      state = State::fragment;
    } else if (c != kEof) {
      url_.query_.reset();
      shorten_path();
      state = State::path;
      --p;
    }
  }

  // The trimmed input; run() indexes it through at().
  std::string input_;
  const Url* base_;
  Url url_;
};

// Each pass reads one byte, or kEof at the end, and lets the current state consume it or step p
// back so the next state sees the same byte again.
Result<Url> UrlParser::run() {
  State state = State::scheme_start;
  std::string buffer;
  // at_sign_seen and password_token_seen span the whole authority so several "@" or ":" are merged
  // into one username and password; inside_brackets keeps IPv6 colons out of the port split.
  bool at_sign_seen = false, inside_brackets = false, password_token_seen = false;
  const auto size = static_cast<std::ptrdiff_t>(input_.size());

  for (std::ptrdiff_t p = 0;; ++p) {
    const int c = at(p);
    switch (state) {
      case State::scheme_start:
        if (is_alpha(c)) {
          buffer += lower(c);
          state = State::scheme;
        } else {
          state = State::no_scheme;
          --p;
        }
        break;

      case State::scheme:
        if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
          buffer += lower(c);
        } else if (c == ':') {
          url_.scheme_ = std::move(buffer);
          buffer.clear();
          if (url_.scheme_ == "file") {
            state = State::file;
          } else if (special() && base_ != nullptr && base_->scheme_ == url_.scheme_) {
            state = State::special_relative_or_authority;
          } else if (special()) {
            state = State::special_authority_slashes;
          } else if (at(p + 1) == '/') {
            state = State::path_or_authority;
            ++p;
          } else {
            url_.opaque_path_ = true;
            state = State::opaque_path;
          }
        } else {
          buffer.clear();
          state = State::no_scheme;
          // The text was not a scheme: the buffer is thrown away and, with the loop's ++p, parsing
          // restarts at byte 0 in no_scheme.
          p = -1;
        }
        break;

      case State::no_scheme:
        // A base with an opaque path can only take a fragment-only reference such as "#x", which
        // keeps everything else from the base.
        if (base_ == nullptr || (base_->opaque_path_ && c != '#')) {
          return LauncherError(std::string(kRelativeUrlWithoutBase));
        }
        if (base_->opaque_path_) {
          url_.scheme_ = base_->scheme_;
          url_.opaque_path_ = true;
          url_.opaque_ = base_->opaque_;
          url_.query_ = base_->query_;
          url_.fragment_ = "";
          state = State::fragment;
        } else {
          state = base_->scheme_ == "file" ? State::file : State::relative;
          --p;
        }
        break;

      case State::special_relative_or_authority:
        // Same-scheme special references such as "http:x" against an http base resolve relative
        // unless followed by "//".
        if (c == '/' && at(p + 1) == '/') {
          state = State::special_authority_ignore_slashes;
          ++p;
        } else {
          state = State::relative;
          --p;
        }
        break;

      case State::path_or_authority:
        if (c == '/') {
          state = State::authority;
        } else {
          state = State::path;
          --p;
        }
        break;

      case State::relative:
        url_.scheme_ = base_->scheme_;
        if (is_slash(c)) {
          state = State::relative_slash;
        } else {
          copy_authority_from_base();
          continue_from_base_path(c, state, p);
        }
        break;

      case State::relative_slash:
        if (special() && (c == '/' || c == '\\')) {
          state = State::special_authority_ignore_slashes;
        } else if (c == '/') {
          state = State::authority;
        } else {
          copy_authority_from_base();
          state = State::path;
          --p;
        }
        break;

      case State::special_authority_slashes:
        if (c == '/' && at(p + 1) == '/') {
          ++p;
        } else {
          --p;
        }
        state = State::special_authority_ignore_slashes;
        break;

      case State::special_authority_ignore_slashes:
        if (c != '/' && c != '\\') {
          state = State::authority;
          --p;
        }
        break;

      case State::authority:
        if (c == '@') {
          // A later "@" means the earlier one belongs to the userinfo, so it is put back as "%40";
          // the first ":" in the whole userinfo separates username from password.
          if (at_sign_seen) buffer.insert(0, "%40");
          at_sign_seen = true;
          for (char ch : buffer) {
            if (ch == ':' && !password_token_seen) {
              password_token_seen = true;
              continue;
            }
            append_encoded(password_token_seen ? url_.password_ : url_.username_,
                           static_cast<unsigned char>(ch), in_userinfo_set);
          }
          buffer.clear();
        } else if (ends_authority(c)) {
          if (at_sign_seen && buffer.empty()) return LauncherError(std::string(kEmptyHost));
          p -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
          buffer.clear();
          state = State::host;
        } else {
          buffer += static_cast<char>(c);
        }
        break;

      case State::host:
        if (c == ':' && !inside_brackets) {
          if (buffer.empty()) return LauncherError(std::string(kEmptyHost));
          Result<std::string> host = parse_host(buffer, special());
          if (!host) return host.error();
          url_.host_ = std::move(*host);
          buffer.clear();
          state = State::port;
        } else if (ends_authority(c)) {
          --p;
          if (special() && buffer.empty()) return LauncherError(std::string(kEmptyHost));
          Result<std::string> host = parse_host(buffer, special());
          if (!host) return host.error();
          url_.host_ = std::move(*host);
          buffer.clear();
          state = State::path_start;
        } else {
          if (c == '[') inside_brackets = true;
          if (c == ']') inside_brackets = false;
          buffer += static_cast<char>(c);
        }
        break;

      case State::port:
        if (is_digit(c)) {
          buffer += static_cast<char>(c);
        } else if (ends_authority(c)) {
          if (!buffer.empty()) {
            // Leading zeros are dropped before the length check, so "00080" is read as 80, and an
            // all-zero port becomes 0.
            std::size_t first = buffer.find_first_not_of('0');
            std::string digits = first == std::string::npos ? "0" : buffer.substr(first);
            if (digits.size() > 5 || std::stoul(digits) > 65535) {
              return LauncherError(std::string(kInvalidPort));
            }
            auto port = static_cast<std::uint16_t>(std::stoul(digits));
            if (default_port(url_.scheme_) == port) {
              url_.port_.reset();
            } else {
              url_.port_ = port;
            }
            buffer.clear();
          }
          state = State::path_start;
          --p;
        } else {
          return LauncherError(std::string(kInvalidPort));
        }
        break;

      case State::file:
        url_.scheme_ = "file";
        url_.host_ = "";
        if (c == '/' || c == '\\') {
          state = State::file_slash;
        } else if (base_ != nullptr && base_->scheme_ == "file") {
          url_.host_ = base_->host_;
          continue_from_base_path(c, state, p);
        } else {
          state = State::path;
          --p;
        }
        break;

      case State::file_slash:
        if (c == '/' || c == '\\') {
          state = State::file_host;
        } else {
          if (base_ != nullptr && base_->scheme_ == "file") url_.host_ = base_->host_;
          state = State::path;
          --p;
        }
        break;

      case State::file_host:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --p;
          if (!buffer.empty()) {
            Result<std::string> host = parse_host(buffer, true);
            if (!host) return host.error();
            // A file host "localhost" is stored as the empty host.
            url_.host_ = *host == "localhost" ? std::string() : std::move(*host);
            buffer.clear();
          }
          state = State::path_start;
        } else {
          buffer += static_cast<char>(c);
        }
        break;

      // A special URL always gets at least one segment: one leading "/" or "\" is consumed, or the
      // byte is reread in the path state.
      case State::path_start:
        if (special()) {
          state = State::path;
          if (c != '/' && c != '\\') --p;
        } else if (c == '?') {
          url_.query_ = "";
          state = State::query;
        } else if (c == '#') {
          url_.fragment_ = "";
          state = State::fragment;
        } else if (c != kEof) {
          state = State::path;
          if (c != '/') --p;
        }
        break;

      case State::path:
        if (c == kEof || is_slash(c) || c == '?' || c == '#') {
          // Example: "/a/b/.." pushes "a" and "b", then at the end ".." pops "b" and adds an empty
          // segment, so the path is "/a/" rather than "/a".
          if (is_double_dot(buffer)) {
            shorten_path();
            if (!is_slash(c)) url_.segments_.emplace_back();
          } else if (is_single_dot(buffer)) {
            if (!is_slash(c)) url_.segments_.emplace_back();
          } else {
            url_.segments_.push_back(buffer);
          }
          buffer.clear();
          if (c == '?') {
            url_.query_ = "";
            state = State::query;
          } else if (c == '#') {
            url_.fragment_ = "";
            state = State::fragment;
          }
        } else {
          append_encoded(buffer, c, in_path_set);
        }
        break;

      case State::opaque_path:
        if (c == '?') {
          url_.query_ = "";
          state = State::query;
        } else if (c == '#') {
          url_.fragment_ = "";
          state = State::fragment;
        } else if (c != kEof) {
          // An opaque path is kept whole with only C0 controls and non-ASCII bytes escaped; no
          // segments or dot removal.
          append_encoded(url_.opaque_, c, in_c0_control_set);
        }
        break;

      case State::query:
        // The query is collected raw and escaped only when it ends, with "'" escaped only for
        // special schemes.
        if (c == '#' || c == kEof) {
          *url_.query_ +=
              special() ? encode(buffer, in_special_query_set) : encode(buffer, in_query_set);
          buffer.clear();
          if (c == '#') {
            url_.fragment_ = "";
            state = State::fragment;
          }
        } else {
          buffer += static_cast<char>(c);
        }
        break;

      case State::fragment:
        if (c != kEof) append_encoded(*url_.fragment_, c, in_fragment_set);
        break;
    }
    if (p >= size) break;
  }
  // href_ is computed once here; operator== compares only this string.
  url_.href_ = url_.serialize();
  return std::move(url_);
}

Result<Url> Url::parse(std::string_view input, const Url* base) {
  return UrlParser(input, base).run();
}

bool Url::is_special() const { return special_scheme(scheme_); }

std::uint16_t Url::port_or_default() const {
  if (port_) return *port_;
  return default_port(scheme_).value_or(0);
}

std::string Url::path() const {
  // With an opaque path the stored text is returned as it is; otherwise each segment gets a
  // leading "/", so [a, ""] gives "/a/" and no segments give "".
  if (opaque_path_) return opaque_;
  std::string out;
  for (const std::string& segment : segments_) out += "/" + segment;
  return out;
}

std::string Url::origin() const {
  // Only schemes with a default port have a tuple origin; the port is added only when it differs
  // from that default, since run() drops the default.
  if (!default_port(scheme_)) return "null";
  std::string out = scheme_ + "://" + host();
  if (port_) out += ":" + std::to_string(*port_);
  return out;
}

std::string Url::serialize() const {
  std::string out = scheme_ + ":";
  if (host_) {
    out += "//";
    if (!username_.empty() || !password_.empty()) {
      out += username_;
      if (!password_.empty()) out += ":" + password_;
      out += "@";
    }
    out += *host_;
    if (port_) out += ":" + std::to_string(*port_);
  } else if (!opaque_path_ && segments_.size() > 1 && segments_.front().empty()) {
    out += "/.";
  }
  out += path();
  if (query_) out += "?" + *query_;
  if (fragment_) out += "#" + *fragment_;
  return out;
}

}  // namespace zelku
