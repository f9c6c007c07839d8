/*
 * Makes Ed25519 key pairs with libsodium, either at random or from a seed. Signs messages with the
 * secret key, giving hex signatures and envelopes of base64 payload plus signature.
 */
#include "support/test_keys.hpp"

#include <sodium.h>

#include <stdexcept>

#include "util/base64.hpp"
#include "util/hex.hpp"

namespace zelku::test {

TestKeys TestKeys::generate() {
  // A negative result means libsodium failed to start. Repeated calls are allowed, so each factory
  // makes its own call.
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not start");
  TestKeys keys;
  crypto_sign_keypair(keys.public_key_.data(), keys.secret_key_.data());
  return keys;
}

TestKeys TestKeys::from_seed(const std::array<std::uint8_t, 32>& seed) {
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not start");
  TestKeys keys;
  // The same seed gives the same key pair on every run.
  crypto_sign_seed_keypair(keys.public_key_.data(), keys.secret_key_.data(), seed.data());
  return keys;
}

std::string TestKeys::public_key_hex() const { return encode_hex(public_key_); }

std::string TestKeys::sign_hex(std::string_view message) const {
  std::array<std::uint8_t, crypto_sign_BYTES> signature{};
  crypto_sign_detached(signature.data(), nullptr,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                       secret_key_.data());
  return encode_hex(signature);
}

engine::Envelope sign_payload(std::string_view payload, const TestKeys& keys) {
  // The signature covers the raw payload bytes, not their base64 text.
  return engine::Envelope{encode_base64(payload), keys.sign_hex(payload)};
}

}  // namespace zelku::test
