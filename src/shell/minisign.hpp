// Minisign signatures of launcher update packages: the public key and signature files (each
// carried as the base64 text of the whole file), checked with libsodium. Only prehashed signatures
// ("ED": Ed25519 over the BLAKE2b-512 digest of the package) are accepted, and the trusted comment
// is covered by its own global signature.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace zelku {

struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  // without "trusted comment: "
  std::array<std::uint8_t, 64> global_signature{};
};

// `encoded`: base64 of "untrusted comment: ...\n<base64 of Ed, key id, key>\n".
Result<MinisignPublicKey> parse_minisign_public_key(std::string_view encoded);

// `encoded`: base64 of the four lines of a .minisig file.
Result<MinisignSignature> parse_minisign_signature(std::string_view encoded);

// The key id must match, the signature must cover BLAKE2b-512(message) and the global signature
// the signature followed by the trusted comment.
Status verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                       std::string_view message);

}  // namespace zelku
