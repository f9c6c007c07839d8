// SHA-256 through OpenSSL's EVP interface (uses the processor's SHA instructions where present).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace zelku {

// The digest of `bytes` as 64 lower-case hexadecimal characters.
std::string sha256_hex(std::string_view bytes);

// Incremental hashing for data that arrives in pieces (downloads, files read in blocks).
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(Sha256&& other) noexcept;
  Sha256& operator=(Sha256&& other) noexcept;
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(std::string_view bytes);
  void update(std::span<const std::uint8_t> bytes);
  void update(std::span<const std::byte> bytes);

  // Ends the hash and starts a new one, so the object can be reused.
  std::array<std::uint8_t, 32> finish();
  std::string finish_hex();

 private:
  void update_raw(const void* data, std::size_t size);

  struct Context;
  std::unique_ptr<Context> context_;  // null only after a move
};

}  // namespace zelku
