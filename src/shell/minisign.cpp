/*
 * Parses minisign public key and signature files, each delivered as the base64 text of the whole
 * file, into fixed-size byte arrays, and checks a package against them with libsodium. Parsing
 * decodes the outer base64, splits the text into lines, requires the comment prefixes, then
 * decodes the inner base64 lines and checks their exact lengths before any bytes are copied.
 * Verification first compares key ids. It then hashes the message with BLAKE2b at the largest
 * digest size and checks two Ed25519 detached signatures: one over that digest, and one over the
 * signature bytes followed by the trusted comment.
 */
#include "shell/minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <vector>

#include "shell/messages.hpp"
#include "util/base64.hpp"

namespace zelku {
namespace {

constexpr std::string_view UNTRUSTED_PREFIX = "untrusted comment: ";
constexpr std::string_view TRUSTED_PREFIX = "trusted comment: ";
// The first two bytes of a packed key or signature name its algorithm: "Ed" for the key, "ED" for
// a prehashed signature.
constexpr std::string_view KEY_ALGORITHM = "Ed";
constexpr std::string_view PREHASHED_ALGORITHM = "ED";

// The lines of a small text file; a final line feed ends the last line rather than starting one.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  // For example, "a\nb\n" gives {"a","b"}, "a\n\nb" gives {"a","","b"}, and empty text gives no
  // lines. The views point into `text`, so the decoded string must outlive the result.
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

template <std::size_t N>
void take(std::string_view& bytes, std::array<std::uint8_t, N>& into) {
  // Nothing here checks the length: each caller has already checked the exact packed size, so the
  // takes use up the bytes exactly and never read past the end.
  std::copy_n(bytes.begin(), N, into.begin());
  bytes.remove_prefix(N);
}

bool verify_detached(const std::array<std::uint8_t, 64>& signature, std::string_view message,
                     const std::array<std::uint8_t, 32>& key) {
  // Returns true only when libsodium reports 0 for the detached signature over `message`.
  return crypto_sign_verify_detached(signature.data(),
                                     reinterpret_cast<const unsigned char*>(message.data()),
                                     message.size(), key.data()) == 0;
}

}  // namespace

Result<MinisignPublicKey> parse_minisign_public_key(std::string_view encoded) {
  const LauncherError invalid{std::string(kInvalidUpdateKey)};
  Result<std::string> file = decode_base64(encoded);
  // Every decoding or shape failure collapses into the same invalid-key sentence.
  if (!file) return invalid;
  const std::vector<std::string_view> lines = lines_of(*file);
  if (lines.size() != 2 || !lines[0].starts_with(UNTRUSTED_PREFIX)) return invalid;
  Result<std::string> packed = decode_base64(lines[1]);
  // The packed key must be exactly 42 bytes: 2 algorithm bytes, an 8-byte key id and a 32-byte
  // Ed25519 key.
  if (!packed || packed->size() != 2 + 8 + 32 || !packed->starts_with(KEY_ALGORITHM))
    return invalid;
  // Skips the two algorithm bytes so that the key id comes first.
  std::string_view bytes = std::string_view(*packed).substr(2);
  MinisignPublicKey key;
  take(bytes, key.key_id);
  take(bytes, key.key);
  return key;
}

Result<MinisignSignature> parse_minisign_signature(std::string_view encoded) {
  const LauncherError malformed{std::string(kMalformedUpdateSignature)};
  Result<std::string> file = decode_base64(encoded);
  if (!file) return malformed;
  const std::vector<std::string_view> lines = lines_of(*file);
  if (lines.size() != 4 || !lines[0].starts_with(UNTRUSTED_PREFIX) ||
      !lines[2].starts_with(TRUSTED_PREFIX))
    return malformed;
  Result<std::string> packed = decode_base64(lines[1]);
  Result<std::string> global = decode_base64(lines[3]);
  // The packed signature must be 74 bytes (2 algorithm bytes, an 8-byte key id and a 64-byte
  // signature), and the global signature exactly 64 bytes.
  if (!packed || packed->size() != 2 + 8 + 64 || !global || global->size() != 64) return malformed;
  // Signatures over the whole package ("Ed") are refused: only the prehashed form is produced for
  // launcher packages.
  if (!packed->starts_with(PREHASHED_ALGORITHM)) return malformed;
  MinisignSignature signature;
  std::string_view bytes = std::string_view(*packed).substr(2);
  take(bytes, signature.key_id);
  take(bytes, signature.signature);
  // Stored without its prefix; these are the exact bytes that the global signature covers.
  signature.trusted_comment = std::string(lines[2].substr(TRUSTED_PREFIX.size()));
  std::string_view global_bytes = *global;
  take(global_bytes, signature.global_signature);
  return signature;
}

Status verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                       std::string_view message) {
  // A key id mismatch gets its own sentence and is reported before any cryptographic work.
  if (signature.key_id != key.key_id) return LauncherError(std::string(kUpdateSignedWithOtherKey));
  if (sodium_init() < 0) return LauncherError(std::string(kInvalidUpdateSignature));
  // crypto_generichash_BYTES_MAX gives a 64-byte BLAKE2b digest, the prehash the "ED" form signs.
  std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
  crypto_generichash(digest.data(), digest.size(),
                     reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                     nullptr, 0);
  const std::string_view digest_bytes(reinterpret_cast<const char*>(digest.data()), digest.size());
  // The global signature covers the 64 signature bytes followed by the trusted comment text, so
  // altering the comment, or pairing it with another signature, fails.
  std::string signed_comment(reinterpret_cast<const char*>(signature.signature.data()),
                             signature.signature.size());
  signed_comment += signature.trusted_comment;
  // Both checks must pass, and any failure gives the same sentence.
  if (!verify_detached(signature.signature, digest_bytes, key.key) ||
      !verify_detached(signature.global_signature, signed_comment, key.key))
    return LauncherError(std::string(kInvalidUpdateSignature));
  return {};
}

}  // namespace zelku
