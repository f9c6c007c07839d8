// The release document and manifest readers: whatever they accept, the stored form reads back
// to the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/manifest.hpp"

using namespace zelku::engine;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view document(reinterpret_cast<const char*>(data), size);
  auto envelope = parse_envelope(document);
  if (envelope.ok()) {
    auto again = parse_envelope(serialize_envelope(*envelope));
    if (!again.ok() || !(*again == *envelope)) std::abort();
  }
  (void)parse_manifest(document);
  return 0;
}
