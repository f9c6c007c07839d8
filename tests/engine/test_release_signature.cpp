/*
 * Tests verify_signed_release and check_curve_point. An envelope carries a base64 payload and a
 * hex Ed25519 signature, which are checked against the hex public key in the release config. A
 * libsodium Signer makes real keys and signatures. Helpers rebuild the pieces of Ed25519 (the
 * secret scalar, the challenge, R joined with S) to craft signatures that satisfy the plain
 * equation but must be refused: a non-canonical S, the neutral point as R, and small-order keys.
 * OpenSSL confirms that the equation really holds for them. Other cases fix the order of the
 * checks: base64 form, decoded size, presence and text of the key, signature text, key point, then
 * the signature itself.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sodium.h>

#include <array>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "core/launcher_config.hpp"
#include "engine/release_signature.hpp"
#include "support/release_builder.hpp"
#include "util/base64.hpp"
#include "util/hex.hpp"
#include "util/sha256.hpp"

namespace zelku::engine {
namespace {

// Platform passed to every verification; it matches the payload's "platform" member.
constexpr const char* platform = "linux-x86_64";
constexpr const char* executable = "Myrrow Zelku.x86_64";
// Full render of a failed signature: the sentence, ": ", then the cause.
constexpr const char* invalid_signature =
    "Release signature is invalid. No game files were changed.: signature error: verification "
    "failed";

using Key = std::array<std::uint8_t, 32>;
using Signature = std::array<std::uint8_t, 64>;

// Decodes hex into a zero-filled 32-byte array; every input here has 64 digits, so all 32 bytes
// are filled.
Key key_from_hex(std::string_view text) {
  const auto bytes = decode_hex(text);
  Key key{};
  std::copy(bytes->begin(), bytes->end(), key.begin());
  return key;
}

// A release that passes every validation rule for `config_for`.
std::string valid_payload() {
  // "game" is 4 bytes stored as one raw chunk, so the file, the chunk and the download share one
  // digest, and size, downloadSize and totalBytes are all 4.
  const std::string content = "game";
  const std::string digest = sha256_hex(content);
  return R"({"schema":2,"gameId":"myrrowzelku","platform":"linux-x86_64","channel":"stable",)"
         R"("version":"1.2.3","sequence":5,"notes":"Fixes","totalBytes":4,"files":[{"path":")" +
         std::string(executable) + R"(","size":4,"sha256":")" + digest +
         R"(","executable":true,"chunks":[{"sha256":")" + digest +
         R"(","size":4,"encoding":"raw","downloadSha256":")" + digest +
         R"(","downloadSize":4}]}],"directories":[],"links":[]})";
}

// A sample config with no base URL; an absent key stands for releases that are not configured yet.
ReleaseConfig config_for(std::optional<std::string> public_key) {
  return test::sample_release_config(std::nullopt, std::move(public_key));
}

// Each instance makes a fresh key pair. libsodium's 64-byte secret key begins with the 32-byte
// seed.
struct Signer {
  Key public_key{};
  std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> secret_key{};

  Signer() {
    // sodium_init returns 0, or 1 if it already ran, and a negative value on failure.
    EXPECT_GE(sodium_init(), 0);
    crypto_sign_keypair(public_key.data(), secret_key.data());
  }

  std::string key_hex() const { return encode_hex(public_key); }

  Signature sign(std::string_view message) const {
    Signature signature{};
    crypto_sign_detached(signature.data(), nullptr,
                         reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                         secret_key.data());
    return signature;
  }

  // The payload is the base64 of the message; 64 signature bytes become 128 hex digits.
  Envelope envelope(std::string_view message) const {
    return Envelope{encode_base64(message), encode_hex(sign(message))};
  }

  // The clamped secret scalar a with A = [a]B, reduced modulo L.
  Key secret_scalar() const {
    std::array<std::uint8_t, 64> hash{};
    // Ed25519 hashes the 32-byte seed with SHA-512. The lower 32 bytes of the hash become the
    // scalar and the upper 32 are the nonce prefix.
    crypto_hash_sha512(hash.data(), secret_key.data(), 32);
    // Clamping: clear the low three bits, clear the top bit and set the one below it, as the
    // standard requires.
    hash[0] &= 248;
    hash[31] &= 127;
    hash[31] |= 64;
    // Zeroes the nonce prefix so that the 64-byte reduction sees only the scalar.
    std::fill(hash.begin() + 32, hash.end(), 0);
    Key scalar{};
    crypto_core_ed25519_scalar_reduce(scalar.data(), hash.data());
    return scalar;
  }
};

// k = SHA-512(R || A || M) mod L, as the verification equation uses it.
Key challenge(const Key& r, const Key& a, std::string_view message) {
  // The inputs go in the order R, A, message, as Ed25519 verification hashes them; the 64-byte
  // digest is then reduced into a 32-byte scalar.
  crypto_hash_sha512_state state;
  crypto_hash_sha512_init(&state);
  crypto_hash_sha512_update(&state, r.data(), r.size());
  crypto_hash_sha512_update(&state, a.data(), a.size());
  crypto_hash_sha512_update(&state, reinterpret_cast<const unsigned char*>(message.data()),
                            message.size());
  std::array<std::uint8_t, 64> hash{};
  crypto_hash_sha512_final(&state, hash.data());
  Key k{};
  crypto_core_ed25519_scalar_reduce(k.data(), hash.data());
  return k;
}

// A signature is R's 32 bytes followed by S's 32 bytes.
Signature join(const Key& r, const Key& s) {
  Signature signature{};
  std::copy(r.begin(), r.end(), signature.begin());
  std::copy(s.begin(), s.end(), signature.begin() + 32);
  return signature;
}

// A second, independent verifier of the plain equation: OpenSSL does not refuse small-order
// points, so it confirms that the crafted signatures below really satisfy [S]B = R + [k]A.
bool equation_holds(const Key& key, const Signature& signature, std::string_view message) {
  // Both handles free themselves on every return. A null digest is passed because OpenSSL verifies
  // Ed25519 in one pass over the whole message.
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()),
      EVP_PKEY_free);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                  EVP_MD_CTX_free);
  // A key OpenSSL cannot load, or a context it cannot set up, counts as the equation not holding.
  if (!pkey || !context) return false;
  if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
  return EVP_DigestVerify(context.get(), signature.data(), signature.size(),
                          reinterpret_cast<const unsigned char*>(message.data()),
                          message.size()) == 1;
}

// Gives "ok" or the full rendered error, so a case can compare one string.
std::string outcome(const Envelope& envelope, const ReleaseConfig& config) {
  auto manifest = verify_signed_release(envelope, config, platform);
  return manifest.ok() ? "ok" : manifest.error().render();
}

TEST(VerifySignedRelease, GivesTheValidatedManifestAndLeavesTheEnvelopeAlone) {
  const Signer signer;
  const Envelope envelope = signer.envelope(valid_payload());
  const Envelope copy = envelope;
  auto manifest = verify_signed_release(envelope, config_for(signer.key_hex()), platform);
  ASSERT_TRUE(manifest.ok()) << manifest.error().render();
  EXPECT_EQ(manifest->version, "1.2.3");
  EXPECT_EQ(manifest->sequence, 5u);
  EXPECT_EQ(manifest->files.at(0).path, executable);
  // The caller's envelope must come back equal to its copy.
  EXPECT_EQ(envelope, copy);
}

TEST(VerifySignedRelease, RefusesPayloadsThatAreNotCanonicalBase64BeforeLookingAtTheKey) {
  const Signer signer;
  std::string payload = valid_payload();
  while (payload.size() % 3 != 1) payload += ' ';  // so the text ends in "=="
  const Envelope good = signer.envelope(payload);
  ASSERT_EQ(good.payload.substr(good.payload.size() - 2), "==");

  Envelope unpadded = good;
  unpadded.payload.resize(unpadded.payload.size() - 2);
  Envelope line_break = good;
  line_break.payload.insert(8, "\n");
  Envelope url_safe = good;
  url_safe.payload[4] = '-';
  url_safe.payload[5] = '_';
  Envelope surplus = good;
  surplus.payload += "====";

  // Drops the padding, adds a line break, uses '-' and '_' from the URL alphabet, or adds extra
  // '='. Each variant must fail as base64 both with and without a key, so the encoding is judged
  // before the key is looked at.
  for (const Envelope& bad : {unpadded, line_break, url_safe, surplus}) {
    for (const auto& key :
         {std::optional<std::string>(signer.key_hex()), std::optional<std::string>()}) {
      const std::string text = outcome(bad, config_for(key));
      EXPECT_EQ(text.rfind("Invalid release encoding.: Invalid base64 ", 0), 0u) << text;
    }
  }
}

TEST(VerifySignedRelease, JudgesTheDecodedSizeBeforeTheKey) {
  const std::string largest(MAX_MANIFEST_PAYLOAD, '\0');
  // MAX_MANIFEST_PAYLOAD decoded bytes and one byte more, with the same signature text on both.
  const Envelope at_limit{encode_base64(largest), std::string(128, '0')};
  const Envelope above_limit{encode_base64(largest + "x"), std::string(128, '0')};

  // At the limit with no key, the unconfigured message wins. Above the limit, "too large" wins
  // with or without a key. At the limit with a key, the signature is reached. So the size check
  // allows the limit itself and runs before the key check.
  EXPECT_EQ(outcome(at_limit, config_for(std::nullopt)), "Game releases are not configured yet.");
  EXPECT_EQ(outcome(above_limit, config_for(std::nullopt)), "Release manifest is too large.");
  const Signer signer;
  EXPECT_EQ(outcome(above_limit, config_for(signer.key_hex())), "Release manifest is too large.");
  EXPECT_EQ(outcome(at_limit, config_for(signer.key_hex())), invalid_signature);
}

TEST(VerifySignedRelease, ChecksKeyAndSignatureTextsInOrder) {
  const Signer signer;
  const Envelope good = signer.envelope(valid_payload());
  const std::string key = signer.key_hex();
  std::string upper = key;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string mixed = key;
  // Upper-cases every second digit, so letters of both cases occur in one key.
  for (std::size_t i = 0; i < mixed.size(); i += 2) {
    mixed[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(mixed[i])));
  }
  std::string bad_digit = key;
  bad_digit[10] = 'g';
  // The same encoding CheckCurvePoint lists as having no x on the curve.
  const std::string no_point = "0200000000000000000000000000000000000000000000000000000000000000";

  auto with_signature = [&](std::string signature) {
    Envelope envelope = good;
    envelope.signature = std::move(signature);
    return envelope;
  };
  std::string upper_signature = good.signature;
  for (char& c : upper_signature)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  struct Case {
    std::string name;
    Envelope envelope;
    std::optional<std::string> key;
    std::string expected;
  };
  // Hex is read in either case. A missing key wins over a bad signature. Odd lengths get the hex
  // decoder's message. An even key of the wrong length is an invalid key, and that is reported
  // before any signature fault. A signature of 126, 130 or 0 digits is a plain signature error.
  const Case cases[] = {
      {"upper-case key", good, upper, "ok"},
      {"mixed-case key", good, mixed, "ok"},
      {"upper-case signature", with_signature(upper_signature), key, "ok"},
      {"no key, bad signature", with_signature("xyz"), std::nullopt,
       "Game releases are not configured yet."},
      {"63-character key", good, key.substr(0, 63), "Odd number of hexadecimal digits"},
      {"62-character key", good, key.substr(0, 62), "Invalid release key."},
      {"66-character key", good, key + "00", "Invalid release key."},
      {"key with a non-digit", good, bad_digit, "Invalid hexadecimal character `g` at position 10"},
      {"short key before a bad signature", with_signature("xyz"), key.substr(0, 62),
       "Invalid release key."},
      {"127-character signature", with_signature(good.signature.substr(0, 127)), key,
       "Odd number of hexadecimal digits"},
      {"signature with a non-digit", with_signature("zz" + good.signature.substr(2)), key,
       "Invalid hexadecimal character `z` at position 0"},
      {"126-character signature", with_signature(good.signature.substr(0, 126)), key,
       "signature error"},
      {"130-character signature", with_signature(good.signature + "00"), key, "signature error"},
      {"empty signature", with_signature(""), key, "signature error"},
      // The signature's text and length are judged before the key's point.
      {"bad signature text before a key that is no point", with_signature("xyz0"), no_point,
       "Invalid hexadecimal character `x` at position 0"},
      {"126-character signature before a key that is no point",
       with_signature(good.signature.substr(0, 126)), no_point, "signature error"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(outcome(c.envelope, config_for(c.key)), c.expected) << c.name;
  }
}

TEST(VerifySignedRelease, RefusesAnyChangeToPayloadOrSignature) {
  const Signer signer;
  const std::string payload = valid_payload();
  const Envelope good = signer.envelope(payload);
  const ReleaseConfig config = config_for(signer.key_hex());

  std::string changed_payload = payload;
  // Turns "1.2.3" into "9.2.3" and re-encodes it while keeping the old signature.
  changed_payload[payload.find("1.2.3")] = '9';
  EXPECT_EQ(outcome(Envelope{encode_base64(changed_payload), good.signature}, config),
            invalid_signature);

  // Digits 0 and 63 are the ends of R's 64 hex digits, and 64 and 127 the ends of S's.
  for (const std::size_t position :
       {std::size_t{0}, std::size_t{63}, std::size_t{64}, std::size_t{127}}) {
    Envelope changed = good;
    // Switches between '0' and '1', so the digit always changes and stays valid hex.
    changed.signature[position] = changed.signature[position] == '0' ? '1' : '0';
    EXPECT_EQ(outcome(changed, config), invalid_signature) << position;
  }

  const Signer other;
  // A valid signature from another key pair must fail under this key.
  EXPECT_EQ(outcome(other.envelope(payload), config), invalid_signature);
}

TEST(VerifySignedRelease, EmptyPayloadFailsAtTheSignatureOrAtTheManifest) {
  const Signer signer;
  const ReleaseConfig config = config_for(signer.key_hex());
  // Empty base64 decodes to an empty payload; a signature over other text fails before any
  // parsing.
  const Envelope foreign{"", encode_hex(signer.sign("something else"))};
  EXPECT_EQ(outcome(foreign, config), invalid_signature);

  // A signed empty payload passes the signature and fails as JSON; only the prefix is compared.
  const std::string signed_empty = outcome(signer.envelope(""), config);
  EXPECT_EQ(signed_empty.rfind("Unsupported release manifest.: EOF while parsing", 0), 0u)
      << signed_empty;
}

TEST(VerifySignedRelease, PutsTheManifestSentenceOverReaderFaultsAndPassesRuleErrorsOn) {
  const Signer signer;
  const ReleaseConfig config = config_for(signer.key_hex());

  std::string unknown_member = valid_payload();
  // The unknown member goes straight after the opening brace. The reader's fault is reported after
  // the manifest sentence.
  unknown_member.insert(1, R"("extra":1,)");
  const std::string text = outcome(signer.envelope(unknown_member), config);
  EXPECT_EQ(text.rfind("Unsupported release manifest.: unknown field `extra`", 0), 0u) << text;

  std::string other_channel = valid_payload();
  other_channel.replace(other_channel.find("stable"), 6, "beta");
  // A rule error after parsing comes back alone, without the manifest sentence.
  EXPECT_EQ(outcome(signer.envelope(other_channel), config),
            "This release does not match this launcher, platform or channel.");
}

// Adds the group order L to S: the same point on the curve, but a non-canonical scalar.
Key add_group_order(const Key& s) {
  // Bytes are added from the least significant byte up, as the encoding is little-endian, carrying
  // into the next byte. The final carry is dropped.
  static const Key order =
      key_from_hex("edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010");
  Key sum{};
  unsigned carry = 0;
  for (std::size_t i = 0; i < sum.size(); ++i) {
    const unsigned total = s[i] + order[i] + carry;
    sum[i] = static_cast<std::uint8_t>(total);
    carry = total >> 8;
  }
  return sum;
}

TEST(StrictVerification, RefusesAScalarOfTheGroupOrderOrMore) {
  const Signer signer;
  const std::string payload = valid_payload();
  const Signature signature = signer.sign(payload);
  // Splits the signature into R and S and replaces S with S + L. The equation still holds, so only
  // the requirement that S be below L can refuse it.
  Key r{}, s{};
  std::copy(signature.begin(), signature.begin() + 32, r.begin());
  std::copy(signature.begin() + 32, signature.end(), s.begin());
  const Envelope envelope{encode_base64(payload), encode_hex(join(r, add_group_order(s)))};
  EXPECT_EQ(outcome(envelope, config_for(signer.key_hex())), invalid_signature);
}

TEST(StrictVerification, RefusesTheNeutralPointAsREvenWhenTheEquationHolds) {
  const Signer signer;
  const std::string payload = valid_payload();
  const Key neutral =
      key_from_hex("0100000000000000000000000000000000000000000000000000000000000000");
  // With R the neutral point, [S]B = [k]A holds for S = k * a.
  Key s{};
  // k times a modulo L, with k computed for R as the neutral point.
  crypto_core_ed25519_scalar_mul(s.data(), challenge(neutral, signer.public_key, payload).data(),
                                 signer.secret_scalar().data());
  const Signature signature = join(neutral, s);
  // Makes sure the signature truly solves the equation, so the refusal below comes from the check
  // on R and not from bad arithmetic.
  ASSERT_TRUE(equation_holds(signer.public_key, signature, payload));
  EXPECT_EQ(outcome(Envelope{encode_base64(payload), encode_hex(signature)},
                    config_for(signer.key_hex())),
            invalid_signature);
}

// For a key A of small order, [k]A vanishes whenever k is a multiple of A's order, so S = r with
// R = [r]B satisfies the equation for any message; only the small-order refusal stops it.
Signature forge_for_small_order_key(const Key& key, unsigned key_order, std::string_view message) {
  // For order 1 any k passes on the first try; for order 2, k's lowest byte decides its parity, so
  // about half of the tries succeed.
  for (;;) {
    Key r{};
    crypto_core_ed25519_scalar_random(r.data());
    Key big_r{};
    // Tries another r when libsodium reports failure for this one.
    if (crypto_scalarmult_ed25519_base_noclamp(big_r.data(), r.data()) != 0) continue;
    const Key k = challenge(big_r, key, message);
    if (k[0] % key_order == 0) return join(big_r, r);
  }
}

TEST(StrictVerification, RefusesSmallOrderKeysEvenWhenTheEquationHolds) {
  const std::string payload = valid_payload();
  struct SmallOrderKey {
    const char* hex;
    unsigned order;
  };
  // The neutral point and the order-2 point, as labelled in CheckCurvePoint's table.
  const SmallOrderKey keys[] = {
      {"0100000000000000000000000000000000000000000000000000000000000000", 1},
      {"ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f", 2},
  };
  for (const SmallOrderKey& small : keys) {
    const Key key = key_from_hex(small.hex);
    const Signature signature = forge_for_small_order_key(key, small.order, payload);
    // OpenSSL confirms the forged signature before the verifier under test must refuse it.
    ASSERT_TRUE(equation_holds(key, signature, payload)) << small.hex;
    EXPECT_EQ(outcome(Envelope{encode_base64(payload), encode_hex(signature)},
                      config_for(std::string(small.hex))),
              invalid_signature)
        << small.hex;
  }
}

struct PointCase {
  const char* hex;
  bool on_curve;
  const char* what;
};

// Only decompression is checked here: every small-order point passes, and a failure renders one
// fixed message.
TEST(CheckCurvePoint, DecidesByTheExistenceOfX) {
  const PointCase cases[] = {
      // The eight points of small order: on the curve, so only the verification refuses them.
      {"0100000000000000000000000000000000000000000000000000000000000000", true, "neutral"},
      {"ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f", true, "order 2"},
      {"0000000000000000000000000000000000000000000000000000000000000000", true, "order 4"},
      {"0000000000000000000000000000000000000000000000000000000000000080", true, "order 4, -x"},
      {"26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc05", true, "order 8"},
      {"26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc85", true, "order 8, -x"},
      {"c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac037a", true, "order 8"},
      {"c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac03fa", true, "order 8, -x"},
      // The base point.
      {"5866666666666666666666666666666666666666666666666666666666666666", true, "base point"},
      // y = 1 with the sign bit set: x = 0 has no sign, the point still exists.
      {"0100000000000000000000000000000000000000000000000000000000000080", true, "-0"},
      // y = 2, 7 and 8 have no x on the curve.
      {"0200000000000000000000000000000000000000000000000000000000000000", false, "y = 2"},
      {"0700000000000000000000000000000000000000000000000000000000000000", false, "y = 7"},
      {"0800000000000000000000000000000000000000000000000000000000000080", false, "y = 8, -x"},
      // y of p or more is taken modulo p rather than refused: p + 3 reads as 3, p + 2 as 2.
      {"f0ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f", true, "y = p + 3"},
      {"efffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f", false, "y = p + 2"},
      {"eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f", true, "y = p + 1"},
  };
  for (const PointCase& c : cases) {
    const Status status = check_curve_point(key_from_hex(c.hex));
    EXPECT_EQ(status.ok(), c.on_curve) << c.what;
    if (!status.ok()) {
      EXPECT_EQ(status.error().render(), "signature error: cannot decompress Edwards point");
    }
  }
}

TEST(StrictVerification, KeyThatIsNoPointFailsBeforeTheSignature) {
  const std::string payload = valid_payload();
  // 128 digits of valid hex, so the signature text and length checks pass and the key point is
  // judged next.
  const Envelope garbage{encode_base64(payload), std::string(128, '7')};
  // The key that has no point fails with the decompression error before the signature is tried.
  EXPECT_EQ(
      outcome(garbage, config_for(std::string(
                           "0200000000000000000000000000000000000000000000000000000000000000"))),
      "signature error: cannot decompress Edwards point");
  // A non-canonical y that reduces to a point passes the point check and is refused by the
  // strict verification.
  EXPECT_EQ(
      outcome(garbage, config_for(std::string(
                           "f0ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f"))),
      invalid_signature);
}

}  // namespace
}  // namespace zelku::engine
