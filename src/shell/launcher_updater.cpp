/*
 * Finds, fetches, checks and installs a newer launcher build from a signed feed. build refuses
 * feeds not on https, parses the public key and makes an HTTP client with the settings' timeout.
 * check reads the endpoints in order and keeps the package it offers in offered_. download accepts
 * only that same offer, and install then replaces the executable with the package. So check must
 * run before download, and a later check replaces or clears what download accepts.
 */
#include "shell/launcher_updater.hpp"

#include <array>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "shell/executable_replacement.hpp"
#include "shell/messages.hpp"
#include "shell/minisign.hpp"
#include "shell/semantic_version.hpp"
#include "shell/update_feed.hpp"
#include "util/sentence.hpp"

namespace zelku {
namespace {

// Each read of the package body takes at most this many bytes, so on_piece reports pieces of up to
// 64 KiB.
constexpr std::size_t PIECE_BUFFER_SIZE = 65'536;

LauncherError sentence(std::string_view text) { return LauncherError(std::string(text)); }

// Only a 200 reply carries a feed or a package; redirects are never followed.
Status expect_ok(const HttpResponse& reply) {
  // A failure that error_for_status reports is returned unchanged. Otherwise any status but 200 is
  // refused, with a 3xx one worded as a redirect that was not followed.
  if (Status refused = reply.error_for_status(); !refused) return refused;
  if (reply.status() == 200) return {};
  const bool redirect = reply.status() >= 300 && reply.status() < 400;
  return LauncherError(
      fill_in(redirect ? kRedirectNotFollowed : kNotALauncherUpdate,
              {std::to_string(reply.status()), canonical_reason(reply.status()), reply.url()}));
}

// Whitespace-separated "key:value" fields; the value of `key` when it appears exactly once.
std::optional<std::string_view> comment_field(std::string_view comment, std::string_view key) {
  std::optional<std::string_view> found;
  std::size_t count = 0;
  // Example: for key "version", "version:1.2 platform:x" gives "1.2", "version:1 version:2" gives
  // nothing (two matches), "versions:1" does not match, and "version:" gives an empty value.
  while (!comment.empty()) {
    const std::size_t start = comment.find_first_not_of(" \t");
    if (start == std::string_view::npos) break;
    comment.remove_prefix(start);
    const std::size_t end = comment.find_first_of(" \t");
    const std::string_view field = comment.substr(0, end);
    // With no blank after the field, the rest is dropped and the loop ends.
    comment.remove_prefix(end == std::string_view::npos ? comment.size() : end);
    if (field.size() > key.size() && field.starts_with(key) && field[key.size()] == ':') {
      found = field.substr(key.size() + 1);
      ++count;
    }
  }
  return count == 1 ? found : std::nullopt;
}

struct OfferedPackage {
  LauncherUpdateOffer offer;
  std::uint64_t size = 0;
  MinisignSignature signature;
};

class FeedUpdater : public BuiltUpdater {
 public:
  FeedUpdater(const LauncherUpdaterSetup& setup, MinisignPublicKey key, std::vector<Url> endpoints,
              std::shared_ptr<HttpClient> client)
      : setup_(setup), key_(key), endpoints_(std::move(endpoints)), client_(std::move(client)) {}

  // offered_ is cleared first, so a failed check leaves nothing download would accept. The first
  // endpoint whose feed reads decides, even when it offers nothing; only failures move on to the
  // next, and the last failure is returned if all fail.
  Result<std::optional<LauncherUpdateOffer>> check() override {
    offered_.reset();
    LauncherError last_failure = sentence(kNoFeed);
    for (const Url& endpoint : endpoints_) {
      Result<std::optional<OfferedPackage>> offered = read_feed(endpoint);
      if (!offered) {
        last_failure = offered.error();
        continue;
      }
      offered_ = std::move(*offered);
      if (!offered_) return std::optional<LauncherUpdateOffer>();
      return std::optional<LauncherUpdateOffer>(offered_->offer);
    }
    return last_failure;
  }

  Result<std::string> download(const LauncherUpdateOffer& offer,
                               const PackagePieceCallback& on_piece) override {
    // Size and signature must come from the feed that made this offer, so version and address are
    // both matched against what check stored.
    if (!offered_ || offered_->offer.version != offer.version ||
        !(offered_->offer.download_url == offer.download_url))
      return sentence(kUpdateNotOffered);
    if (offer.download_url.scheme() != "https") return sentence(kPackageNeedsHttps);
    Result<std::string> package = fetch_package(offer.download_url, offered_->size, on_piece);
    if (!package) return package.error();
    if (Status verified = verify_minisign(key_, offered_->signature, *package); !verified)
      return verified.error();
    // A valid signature alone is not enough: its trusted comment must name this version and this
    // platform, each exactly once, so a signed package of another release or platform is refused.
    const std::string& comment = offered_->signature.trusted_comment;
    if (comment_field(comment, "version") != std::string_view(offer.version) ||
        comment_field(comment, "platform") != std::string_view(setup_.platform))
      return sentence(kSignatureForAnotherRelease);
    return package;
  }

  Status install(std::string_view package) override {
    return replace_executable(setup_.executable, package);
  }

 private:
  Result<std::optional<OfferedPackage>> read_feed(const Url& endpoint) {
    Result<HttpResponse> reply = client_->send({.url = endpoint.href(), .headers = {}});
    if (!reply) return reply.error();
    if (Status accepted = expect_ok(*reply); !accepted) return accepted.error();
    // A declared length over the limit is refused before reading. Reading up to one byte more than
    // the limit catches an oversized body sent without a length.
    if (std::optional<std::uint64_t> declared = reply->content_length();
        declared && *declared > MAX_FEED_BYTES)
      return sentence(kFeedTooLarge);
    Result<std::string> body = reply->read_to_end(MAX_FEED_BYTES + 1);
    if (!body) return body.error();
    if (body->size() > MAX_FEED_BYTES) return sentence(kFeedTooLarge);
    Result<UpdateFeed> feed = parse_update_feed(*body);
    if (!feed) return feed.error();
    return offer_from(*feed);
  }

  Result<std::optional<OfferedPackage>> offer_from(const UpdateFeed& feed) const {
    const std::optional<SemanticVersion> current = parse_semantic_version(setup_.current_version);
    if (!current) return sentence(kOwnVersionInvalid);
    const std::optional<SemanticVersion> offered = parse_semantic_version(feed.version);
    if (!offered)
      return LauncherError(std::string(kFeedInvalid),
                           LauncherError(fill_in(kVersionNotSemantic, {feed.version})));
    // Same or older version: a successful answer with no offer, not an error.
    if (compare_versions(*offered, *current) <= 0) return std::optional<OfferedPackage>();
    auto entry = feed.packages.find(setup_.platform);
    // A newer launcher that has no build for this platform is no update for this launcher.
    if (entry == feed.packages.end()) return std::optional<OfferedPackage>();
    const UpdatePackage& package = entry->second;
    // MAX_PACKAGE_BYTES bounds the size that fetch_package later reserves and reads up to.
    if (package.size > MAX_PACKAGE_BYTES) return sentence(kPackageTooLarge);
    Result<Url> url = Url::parse(package.url);
    if (!url) return LauncherError(std::string(kFeedInvalid), url.error());
    Result<MinisignSignature> signature = parse_minisign_signature(package.signature);
    if (!signature) return signature.error();
    return std::optional<OfferedPackage>(
        OfferedPackage{.offer = {.version = feed.version, .download_url = std::move(*url)},
                       .size = package.size,
                       .signature = std::move(*signature)});
  }

  // The body, never more than `size` bytes of it; each piece reported as it arrives.
  Result<std::string> fetch_package(const Url& url, std::uint64_t size,
                                    const PackagePieceCallback& on_piece) {
    Result<HttpResponse> reply = client_->send({.url = url.href(), .headers = {}});
    if (!reply) return reply.error();
    if (Status accepted = expect_ok(*reply); !accepted) return accepted.error();
    const std::optional<std::uint64_t> declared = reply->content_length();
    // The feed's size is the ceiling: a larger declared length is refused before any body is read.
    if (declared && *declared > size) return sentence(kPackageLargerThanAnnounced);
    std::string package;
    package.reserve(size);
    std::vector<char> buffer(PIECE_BUFFER_SIZE);
    while (true) {
      Result<std::size_t> got = reply->read(buffer);
      if (!got) return got.error();
      if (*got == 0) break;
      // Checked before appending, so the body never outgrows the announced size. Example: size
      // 100, 90 held, 20 more read: refused.
      if (package.size() + *got > size) return sentence(kPackageLargerThanAnnounced);
      package.append(buffer.data(), *got);
      // Reports this piece's length with the declared total, which may be absent.
      if (on_piece) on_piece(*got, declared);
    }
    // A body that ends early, say 80 of 100 bytes, is refused.
    if (package.size() != size) return sentence(kPackageIncomplete);
    return package;
  }

  LauncherUpdaterSetup setup_;
  MinisignPublicKey key_;
  std::vector<Url> endpoints_;
  std::shared_ptr<HttpClient> client_;
  std::optional<OfferedPackage> offered_;
};

}  // namespace

Result<std::unique_ptr<BuiltUpdater>> LauncherUpdater::build(UpdaterSettings settings) {
  // Every feed address must use https; one that does not fails the whole build.
  if (settings.endpoints.empty()) return sentence(kNoFeed);
  for (const Url& endpoint : settings.endpoints)
    if (endpoint.scheme() != "https") return sentence(kFeedNeedsHttps);
  Result<MinisignPublicKey> key = parse_minisign_public_key(settings.public_key);
  if (!key) return key.error();
  // The configured client options are copied, and only the request timeout is taken from these
  // settings.
  HttpClientOptions options = setup_.client_options;
  options.request_timeout = settings.timeout;
  Result<std::shared_ptr<HttpClient>> client = HttpClient::create(options);
  if (!client) return client.error();
  return std::unique_ptr<BuiltUpdater>(std::make_unique<FeedUpdater>(
      setup_, *key, std::move(settings.endpoints), std::move(*client)));
}

}  // namespace zelku
