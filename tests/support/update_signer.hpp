// Launcher update feeds and packages signed at test time with Debian's minisign tool, as the
// release process signs them.
//
//   UpdateSigner signer(dir / "keys");
//   std::string signature = signer.sign(package, "version:0.2.0 platform:linux-x86_64");
//   std::string feed = update_feed("0.2.0", {{"linux-x86_64", {url, package.size(), signature}}});
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace zelku::test {

class UpdateSigner {
 public:
  // A fresh key pair without a password in `folder`.
  explicit UpdateSigner(std::filesystem::path folder);
  // The key pair made earlier in `folder` (key.pub, key.sec).
  static UpdateSigner existing(std::filesystem::path folder);

  // The configuration's publicKey: base64 of the public key file.
  std::string public_key() const;
  // Base64 of the .minisig file for `bytes` with the given trusted comment; `legacy` signs the
  // bytes themselves instead of their BLAKE2b digest.
  std::string sign(std::string_view bytes, std::string_view trusted_comment,
                   bool legacy = false) const;

 private:
  struct KeepKeys {};
  UpdateSigner(std::filesystem::path folder, KeepKeys) : folder_(std::move(folder)) {}
  std::filesystem::path folder_;
};

struct FeedPackage {
  std::string url;
  std::uint64_t size = 0;
  std::string signature;
};

// {"version":…,"notes":"Fixes.","packages":{platform:{"url":…,"size":…,"signature":…}}}
std::string update_feed(std::string_view version,
                        const std::map<std::string, FeedPackage>& packages);

}  // namespace zelku::test
