/*
 * Hashes with SHA-256 through an owned OpenSSL digest context and aborts on any library failure.
 * finish re-initialises the context, so one object can hash many inputs in turn.
 */
#include "util/sha256.hpp"

#include <openssl/evp.h>

#include <cstdlib>

#include "util/hex.hpp"

namespace zelku {

// OpenSSL's digest context; allocation or initialisation failure leaves no way to hash at all,
// so it is treated like running out of memory.
struct Sha256::Context {
  EVP_MD_CTX* md = nullptr;

  Context() : md(EVP_MD_CTX_new()) {
    if (md == nullptr || EVP_DigestInit_ex(md, EVP_sha256(), nullptr) != 1) std::abort();
  }
  ~Context() { EVP_MD_CTX_free(md); }
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
};

Sha256::Sha256() : context_(std::make_unique<Context>()) {}

Sha256::~Sha256() = default;

Sha256::Sha256(Sha256&& other) noexcept = default;

Sha256& Sha256::operator=(Sha256&& other) noexcept = default;

void Sha256::update_raw(const void* data, std::size_t size) {
  // A moved-from object gets a fresh context here, so it can hash again.
  if (context_ == nullptr) context_ = std::make_unique<Context>();
  // Zero-length input skips the library call.
  if (size > 0 && EVP_DigestUpdate(context_->md, data, size) != 1) std::abort();
}

void Sha256::update(std::string_view bytes) { update_raw(bytes.data(), bytes.size()); }

void Sha256::update(std::span<const std::uint8_t> bytes) { update_raw(bytes.data(), bytes.size()); }

void Sha256::update(std::span<const std::byte> bytes) { update_raw(bytes.data(), bytes.size()); }

std::array<std::uint8_t, 32> Sha256::finish() {
  // Finishing a moved-from object gives the digest of empty input.
  if (context_ == nullptr) context_ = std::make_unique<Context>();
  std::array<std::uint8_t, 32> digest{};
  unsigned int length = 0;
  // The digest must fill all 32 bytes, and the context is re-initialised at once, so the next
  // update starts a new hash.
  if (EVP_DigestFinal_ex(context_->md, digest.data(), &length) != 1 || length != digest.size() ||
      EVP_DigestInit_ex(context_->md, EVP_sha256(), nullptr) != 1) {
    std::abort();
  }
  return digest;
}

std::string Sha256::finish_hex() {
  const auto digest = finish();
  return encode_hex(digest);
}

std::string sha256_hex(std::string_view bytes) {
  Sha256 hasher;
  hasher.update(bytes);
  return hasher.finish_hex();
}

}  // namespace zelku
