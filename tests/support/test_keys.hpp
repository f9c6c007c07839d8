// Ed25519 signing keys made at test time (libsodium), for signing release documents in tests.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/manifest.hpp"

namespace zelku::test {

class TestKeys {
 public:
  // A fresh random key pair.
  static TestKeys generate();
  // The key pair of a 32-byte Ed25519 seed (a key kept on disk between runs).
  static TestKeys from_seed(const std::array<std::uint8_t, 32>& seed);

  // 64 lower-case hexadecimal characters: the configuration's publicKey.
  std::string public_key_hex() const;
  // The detached 64-byte signature of `message` as 128 lower-case hexadecimal characters.
  std::string sign_hex(std::string_view message) const;

  const std::array<std::uint8_t, 32>& public_key() const { return public_key_; }

 private:
  std::array<std::uint8_t, 32> public_key_{};
  std::array<std::uint8_t, 64> secret_key_{};
};

// An Envelope over arbitrary payload bytes: base64 of the bytes and the signature over them.
engine::Envelope sign_payload(std::string_view payload, const TestKeys& keys);

}  // namespace zelku::test
