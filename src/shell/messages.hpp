// The shell layer's sentences (the self-updater, its feed and signatures), byte for byte as the
// page and the user see them. "{}" marks a value filled in by fill_in (util/sentence.hpp).
#pragma once

#include <string_view>

namespace zelku {

// Update feed: the offered version
inline constexpr std::string_view kFeedInvalid = "The launcher update feed is invalid.";
inline constexpr std::string_view kVersionNotSemantic = "version `{}` is not a semantic version";

// Self-updater
inline constexpr std::string_view kUpdateNotOffered = "No launcher update was offered.";
inline constexpr std::string_view kPackageNeedsHttps =
    "Launcher update packages must be downloaded over HTTPS.";
inline constexpr std::string_view kFeedNeedsHttps = "The launcher update feed must use HTTPS.";
inline constexpr std::string_view kNoFeed = "No launcher update feed is configured.";
inline constexpr std::string_view kFeedTooLarge = "The launcher update feed is too large.";
inline constexpr std::string_view kPackageTooLarge = "The launcher update package is too large.";
inline constexpr std::string_view kPackageLargerThanAnnounced =
    "The launcher update package is larger than announced.";
inline constexpr std::string_view kPackageIncomplete = "The launcher update package is incomplete.";
inline constexpr std::string_view kSignatureForAnotherRelease =
    "The launcher update signature was made for another version or platform.";
inline constexpr std::string_view kOwnVersionInvalid =
    "The launcher's own version is not a semantic version.";
// A reply other than 200 that is no refused status: code, reason phrase, url
inline constexpr std::string_view kRedirectNotFollowed =
    "HTTP status redirection not followed ({} {}) for url ({})";
inline constexpr std::string_view kNotALauncherUpdate =
    "HTTP status not a launcher update ({} {}) for url ({})";

// Update signatures (minisign)
inline constexpr std::string_view kInvalidUpdateKey = "Invalid launcher update public key.";
inline constexpr std::string_view kMalformedUpdateSignature =
    "The launcher update signature is malformed.";
inline constexpr std::string_view kUpdateSignedWithOtherKey =
    "The launcher update was signed with another key.";
inline constexpr std::string_view kInvalidUpdateSignature =
    "The launcher update signature is invalid.";

}  // namespace zelku
