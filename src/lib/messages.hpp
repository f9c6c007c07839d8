// The launcher's user-facing sentences, byte for byte as the page expects them (it classifies
// native errors by their words).
#pragma once

#include <string_view>

namespace zelku {

// ---- page commands ----

inline constexpr std::string_view kUpdateCheckRunning = "Another update check is already running.";
inline constexpr std::string_view kGameLinkNotConfigured = "This game link is not configured.";
// library/messages.hpp also defines zelku::kInvalidGameLink. As inline variables, the two
// definitions must stay identical for both headers to be included together.
inline constexpr std::string_view kInvalidGameLink = "Invalid game link.";
inline constexpr std::string_view kGameLinkNotHttps =
    "Game links must use HTTPS without credentials.";
inline constexpr std::string_view kGameAlreadyRunning = "The game is already running.";
inline constexpr std::string_view kInstallGameFirst = "Install the game first.";
inline constexpr std::string_view kUnsupportedPlatform = "Unsupported platform.";
// The page classifies native errors by these words, so any change of wording, case or final period
// alters how it reacts.
inline constexpr std::string_view kGraphicsOverrideWindowsOnly =
    "Graphics API overrides are only supported on Windows.";
inline constexpr std::string_view kGameStartFailed =
    "Could not start the game. Check security software and required Unity runtime dependencies.";
// The four news sentences separate a malformed URL, a non-HTTPS or credentialed URL, a failed
// fetch and an oversized feed.
inline constexpr std::string_view kInvalidNewsUrl = "Invalid news URL.";
inline constexpr std::string_view kNewsNotHttps = "News requires HTTPS without credentials.";
inline constexpr std::string_view kNewsUnavailable = "News feed is unavailable.";
inline constexpr std::string_view kNewsTooLarge = "News feed is too large.";

}  // namespace zelku
