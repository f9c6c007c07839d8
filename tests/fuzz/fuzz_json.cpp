// The JSON reader: reading a document into a tree and scanning it in place must agree on every
// input, fault text included.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "util/json_reader.hpp"

using namespace zelku;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view document(reinterpret_cast<const char*>(data), size);
  Result<json::Value> tree = json::parse(document);
  Status scanned =
      json::Reader::read_document(document, [](json::Reader& root) { return root.skip(); });
  if (tree.ok() != scanned.ok()) std::abort();
  if (!tree.ok() && tree.error().render() != scanned.error().render()) std::abort();
  return 0;
}
