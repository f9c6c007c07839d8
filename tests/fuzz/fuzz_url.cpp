// The URL parser: a serialised URL parses again to itself, and resolving the input against a
// fixed https base never fails in an unexpected way.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "util/url.hpp"

using namespace zelku;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  static const Url base = *Url::parse("https://releases.example/stable/linux-x86_64/latest.json");
  for (const Url* against : {static_cast<const Url*>(nullptr), &base}) {
    auto url = Url::parse(input, against);
    if (!url.ok()) continue;
    auto again = Url::parse(url->href());
    if (!again.ok() || again->href() != url->href()) std::abort();
  }
  return 0;
}
