// The strict base64 decoder accepts only the canonical text of what it decodes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "util/base64.hpp"

using namespace zelku;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto decoded = decode_base64(text);
  if (decoded.ok() && encode_base64(*decoded) != text) std::abort();
  return 0;
}
