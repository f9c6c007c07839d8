/*
 * Turns a signed release envelope into a validated Manifest. First the base64 payload is decoded
 * and size-checked, and the configured hex public key and the hex signature are decoded and
 * length-checked. Then the key must be a point on the Ed25519 curve, and the signature over the
 * decoded payload bytes must verify. Only then is the payload parsed as a manifest and passed to
 * validate_release. The curve check does its field arithmetic with OpenSSL BIGNUMs; libsodium does
 * the signature check.
 */
#include "engine/release_signature.hpp"

#include <openssl/bn.h>
#include <sodium.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/messages.hpp"
#include "engine/release_validation.hpp"
#include "util/base64.hpp"
#include "util/hex.hpp"

namespace zelku::engine {
namespace {

constexpr std::size_t ED25519_KEY_BYTES = 32;
constexpr std::size_t ED25519_SIGNATURE_BYTES = 64;

// One deleter serves both owner types through overloads, so each BIGNUM and BN_CTX is freed on
// every return path.
struct BnDeleter {
  void operator()(BIGNUM* number) const { BN_free(number); }
  void operator()(BN_CTX* context) const { BN_CTX_free(context); }
};
using Bignum = std::unique_ptr<BIGNUM, BnDeleter>;
using BnContext = std::unique_ptr<BN_CTX, BnDeleter>;

Bignum new_bignum() { return Bignum(BN_new()); }

LauncherError arithmetic_failure() {
  return LauncherError(std::string(kSignatureArithmeticFailed));
}

// x^2 = (y^2 - 1) / (d y^2 + 1) must have a solution modulo p = 2^255 - 19, with
// d = -121665 / 121666. d y^2 + 1 is never zero because -1/d is not a square.
Result<bool> x_exists_for(const BIGNUM* y) {
  BnContext context(BN_CTX_new());
  Bignum p = new_bignum(), d = new_bignum(), y2 = new_bignum(), u = new_bignum(), v = new_bignum(),
         w = new_bignum(), scratch = new_bignum(), exponent = new_bignum();
  // An allocation failure anywhere is reported as an arithmetic failure before any arithmetic is
  // attempted.
  if (!context || !p || !d || !y2 || !u || !v || !w || !scratch || !exponent) {
    return arithmetic_failure();
  }
  // The chain stops at the first OpenSSL call that fails. BN_mod_inverse signals failure with a
  // null result, hence the explicit comparisons. The last BN_mod_sub computes p - d, the negation
  // of 121665/121666 modulo p.
  const bool computed =
      BN_set_word(p.get(), 1) && BN_lshift(p.get(), p.get(), 255) && BN_sub_word(p.get(), 19) &&
      // d = -121665 * inverse(121666) mod p
      BN_set_word(scratch.get(), 121666) &&
      BN_mod_inverse(d.get(), scratch.get(), p.get(), context.get()) != nullptr &&
      BN_set_word(scratch.get(), 121665) &&
      BN_mod_mul(d.get(), d.get(), scratch.get(), p.get(), context.get()) &&
      BN_mod_sub(d.get(), p.get(), d.get(), p.get(), context.get()) &&
      // u = y^2 - 1, v = d y^2 + 1, w = u / v
      BN_mod_sqr(y2.get(), y, p.get(), context.get()) && BN_set_word(scratch.get(), 1) &&
      BN_mod_sub(u.get(), y2.get(), scratch.get(), p.get(), context.get()) &&
      BN_mod_mul(v.get(), d.get(), y2.get(), p.get(), context.get()) &&
      BN_mod_add(v.get(), v.get(), scratch.get(), p.get(), context.get()) &&
      BN_mod_inverse(v.get(), v.get(), p.get(), context.get()) != nullptr &&
      BN_mod_mul(w.get(), u.get(), v.get(), p.get(), context.get()) &&
      // Euler's criterion: w is a square when w^((p-1)/2) is 1 (or w is 0).
      BN_copy(exponent.get(), p.get()) != nullptr && BN_sub_word(exponent.get(), 1) &&
      BN_rshift1(exponent.get(), exponent.get()) &&
      BN_mod_exp(scratch.get(), w.get(), exponent.get(), p.get(), context.get());
  if (!computed) return arithmetic_failure();
  // w is zero when y^2 = 1, that is y = 1 or y = p - 1, and then x = 0 is a point. Otherwise the
  // Euler result must be exactly 1; p - 1 means no square root exists. Only an arithmetic failure
  // gives an error rather than false.
  return BN_is_zero(w.get()) || BN_is_one(scratch.get());
}

Status verify_ed25519(std::span<const std::uint8_t> signature, const std::string& message,
                      const std::array<std::uint8_t, 32>& key) {
  // A negative result from sodium_init means libsodium could not initialise. Zero or one both mean
  // it is ready, so repeated calls are harmless.
  if (sodium_init() < 0) {
    return LauncherError(std::string(kInvalidReleaseSignature),
                         LauncherError(std::string(kSignatureLibraryFailed)));
  }
  // Strict verification: S must be below L, neither R nor the key may be of small order, and
  // the recomputed R must equal the given bytes without the cofactor.
  if (crypto_sign_verify_detached(signature.data(),
                                  reinterpret_cast<const unsigned char*>(message.data()),
                                  message.size(), key.data()) != 0) {
    // The signature covers the decoded payload bytes, not their base64 text.
    return LauncherError(std::string(kInvalidReleaseSignature),
                         LauncherError(std::string(kSignatureVerificationFailed)));
  }
  return {};
}

}  // namespace

Status check_curve_point(const std::array<std::uint8_t, 32>& encoded) {
  std::array<std::uint8_t, 32> y_bytes = encoded;
  // Clearing bit 255 leaves a value below 2^255, which is why a single subtraction of p is enough
  // below.
  y_bytes[31] &= 0x7f;  // the top bit is the sign of x
  Bignum y(BN_lebin2bn(y_bytes.data(), static_cast<int>(y_bytes.size()), nullptr));
  if (!y) return arithmetic_failure();
  // y of p or more is taken modulo p: reduce by hand (at most once, since y < 2^255 < 2p).
  Bignum p = new_bignum();
  if (!p || !BN_set_word(p.get(), 1) || !BN_lshift(p.get(), p.get(), 255) ||
      !BN_sub_word(p.get(), 19)) {
    return arithmetic_failure();
  }
  // For example, an encoded y of p + 5 becomes 5. Such non-canonical keys are not refused here.
  if (BN_cmp(y.get(), p.get()) >= 0 && !BN_sub(y.get(), y.get(), p.get())) {
    return arithmetic_failure();
  }
  auto exists = x_exists_for(y.get());
  if (!exists) return exists.error();
  if (!*exists) return LauncherError(std::string(kEdwardsPointInvalid));
  return {};
}

Result<Manifest> verify_signed_release(const Envelope& envelope, const ReleaseConfig& config,
                                       std::string_view platform) {
  // The order fixes which refusal is seen first. Payload encoding and size come first, then key
  // configuration and length, then signature length, then the key's curve point, then the
  // signature itself. No unverified byte ever reaches parse_manifest.
  auto payload = decode_base64(envelope.payload);
  if (!payload) return LauncherError(std::string(kInvalidReleaseEncoding), payload.error());
  if (payload->size() > MAX_MANIFEST_PAYLOAD)
    return LauncherError(std::string(kReleaseManifestTooLarge));

  if (!config.publicKey.has_value()) return LauncherError(std::string(kReleasesNotConfigured));
  auto key_bytes = decode_hex(*config.publicKey);
  if (!key_bytes) return key_bytes.error();
  if (key_bytes->size() != ED25519_KEY_BYTES) return LauncherError(std::string(kInvalidReleaseKey));
  std::array<std::uint8_t, 32> key{};
  // The decoded key is exactly 32 bytes here, so the copy fills the array completely.
  std::copy(key_bytes->begin(), key_bytes->end(), key.begin());

  auto signature = decode_hex(envelope.signature);
  if (!signature) return signature.error();
  if (signature->size() != ED25519_SIGNATURE_BYTES)
    return LauncherError(std::string(kSignatureError));

  // Checking the key before verifying means a malformed configured key reports
  // kEdwardsPointInvalid rather than a generic verification failure.
  if (auto point = check_curve_point(key); !point) return point.error();
  if (auto verified = verify_ed25519(*signature, *payload, key); !verified) {
    return verified.error();
  }

  auto manifest = parse_manifest(*payload);
  if (!manifest) return LauncherError(std::string(kUnsupportedReleaseManifest), manifest.error());
  // Parse and validation errors come only after the signature is known good. The first carries its
  // cause; the second is passed through as is.
  if (auto valid = validate_release(*manifest, config, platform); !valid) return valid.error();
  return manifest;
}

}  // namespace zelku::engine
