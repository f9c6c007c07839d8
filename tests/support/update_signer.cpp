/*
 * Drives the minisign command-line tool to make and use a key pair kept in one folder, and writes
 * update feed JSON. The constructor creates key.pub and key.sec there, and existing() reuses them.
 * sign writes the bytes to a fixed message file and reads back the .minisig file beside it, so
 * each sign call overwrites the files of the one before.
 */
#include "support/update_signer.hpp"

#include <stdexcept>
#include <vector>

#include "support/files.hpp"
#include "support/programs.hpp"
#include "util/base64.hpp"
#include "util/json_writer.hpp"

namespace zelku::test {
namespace {

// Runs the minisign tool; throws when it fails.
void minisign(std::vector<std::string> args) {
  // The program name goes first so that args becomes the full command line.
  args.insert(args.begin(), "minisign");
  Result<int> status = run_program(std::move(args));
  // A failure to run the program and a non-zero exit status both throw, so a test never continues
  // with a missing key or signature.
  if (!status) throw std::runtime_error(status.error().render());
  if (*status != 0) throw std::runtime_error("minisign failed");
}

}  // namespace

UpdateSigner::UpdateSigner(std::filesystem::path folder) : folder_(std::move(folder)) {
  std::filesystem::create_directories(folder_);
  // -G makes a key pair, -W makes it without a password, and -p and -s say where the public and
  // secret files go.
  minisign(
      {"-G", "-W", "-p", (folder_ / "key.pub").string(), "-s", (folder_ / "key.sec").string()});
}

UpdateSigner UpdateSigner::existing(std::filesystem::path folder) {
  // The tag type selects the private constructor, which keeps the existing key files instead of
  // running minisign -G.
  return UpdateSigner(std::move(folder), KeepKeys{});
}

std::string UpdateSigner::public_key() const {
  // The whole public key file text is encoded, not the bare key.
  return encode_base64(read_file(folder_ / "key.pub"));
}

std::string UpdateSigner::sign(std::string_view bytes, std::string_view trusted_comment,
                               bool legacy) const {
  const std::filesystem::path message = folder_ / "message";
  const std::filesystem::path signature = folder_ / "message.minisig";
  write_file(message, bytes);
  std::vector<std::string> args = {"-S",
                                   "-s",
                                   (folder_ / "key.sec").string(),
                                   "-m",
                                   message.string(),
                                   "-x",
                                   signature.string(),
                                   "-t",
                                   std::string(trusted_comment)};
  if (legacy) args.push_back("-l");
  minisign(args);
  // Returns the full text of the signature file, base64-encoded.
  return encode_base64(read_file(signature));
}

std::string update_feed(std::string_view version,
                        const std::map<std::string, FeedPackage>& packages) {
  json::Writer writer;
  writer.begin_object().key("version").string(version).key("notes").string("Fixes.");
  writer.key("packages").begin_object();
  // std::map orders the packages by platform name, so a given map always yields the same feed
  // text.
  for (const auto& [platform, package] : packages) {
    writer.key(platform).begin_object();
    writer.key("url").string(package.url).key("size").u64(package.size);
    writer.key("signature").string(package.signature).end_object();
  }
  writer.end_object().end_object();
  return std::move(writer).text();
}

}  // namespace zelku::test
