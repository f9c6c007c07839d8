// Url: WHATWG URL parsing for the launcher's web addresses (release server, news feed, links):
// scheme, credentials, host (domain, IPv4, IPv6, opaque), port, path with dot-segment removal,
// query and fragment, serialisation and relative resolution. International domain names are not
// converted: a host with non-ASCII characters is refused.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.hpp"

namespace zelku {

class Url {
 public:
  // Parses `input` as an absolute URL, or as a reference resolved against `base`. Leading and
  // trailing C0 controls and spaces are dropped and tabs and line feeds removed, as browsers do.
  // A failure is the parser's own text ("relative URL without a base", "invalid port number", ...).
  static Result<Url> parse(std::string_view input, const Url* base = nullptr);

  // Resolves `reference` against this URL.
  Result<Url> join(std::string_view reference) const { return parse(reference, this); }

  const std::string& scheme() const { return scheme_; }      // lower case, without ":"
  const std::string& username() const { return username_; }  // percent-encoded, may be empty
  const std::string& password() const { return password_; }  // percent-encoded, may be empty
  bool has_host() const { return host_.has_value(); }
  // Serialised host: lower-case domain, dotted IPv4, "[v6]" or opaque host; empty when none.
  std::string host() const { return host_.value_or(std::string()); }
  std::optional<std::uint16_t> port() const { return port_; }  // none when default or absent
  std::uint16_t port_or_default() const;                       // 0 when the scheme has no default
  // The serialised path ("/a/b" or an opaque path).
  std::string path() const;
  const std::optional<std::string>& query() const { return query_; }        // without "?"
  const std::optional<std::string>& fragment() const { return fragment_; }  // without "#"
  bool is_special() const;
  // scheme "://" host [":" port], or "null" for schemes without a tuple origin.
  std::string origin() const;

  // The href: the full serialisation.
  std::string serialize() const;
  const std::string& href() const { return href_; }

  friend bool operator==(const Url& a, const Url& b) { return a.href_ == b.href_; }

 private:
  friend class UrlParser;
  std::string scheme_;
  std::string username_;
  std::string password_;
  std::optional<std::string> host_;
  std::optional<std::uint16_t> port_;
  bool opaque_path_ = false;
  std::string opaque_;  // the opaque path, when opaque_path_
  std::vector<std::string> segments_;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
  std::string href_;
};

}  // namespace zelku
