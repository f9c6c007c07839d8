// The install engine's sentences, byte for byte as the page and the user see them.
#pragma once

#include <string_view>

namespace zelku::engine {

// Download workers
inline constexpr std::string_view kWorkerStartFailed = "Cannot start a game download worker.";
inline constexpr std::string_view kWorkerStoppedUnexpectedly =
    "A game download worker stopped unexpectedly.";

// Install pipeline and progress
inline constexpr std::string_view kCheckingMessage = "Checking the signed release\u2026";
inline constexpr std::string_view kCompleteMessage = "Verified and ready to play.";
inline constexpr std::string_view kGameRunningBeforeInstall =
    "Close the game before updating or repairing it.";
inline constexpr std::string_view kGameRunningBeforeFinish =
    "Close the game before finishing installation. Resume to try again.";
inline constexpr std::string_view kLibraryNotWritable =
    "The game folder is not writable. Check its permissions or your security software.";
inline constexpr std::string_view kLinkOutsideInstallation =
    "Symbolic link points outside the installation.";

// Chunk download
inline constexpr std::string_view kDownloadFailed =
    "Could not download a verified game chunk after three attempts. Check your connection, disk "
    "space, or security software and resume.";

// File assembly
inline constexpr std::string_view kReusedChunkChanged =
    "A reused game chunk changed during installation. Resume to verify it again.";
inline constexpr std::string_view kNoPendingChunk = "No pending game chunk.";
inline constexpr std::string_view kFileVerificationFailed = "File verification failed: ";

// Version folder
inline constexpr std::string_view kFinishFailed =
    "Could not finish installation. A file may be locked by security software. Resume to retry.";

// Pause and stop
inline constexpr std::string_view kDownloadPaused =
    "Download paused. Verified chunks are saved; choose Resume to continue.";
inline constexpr std::string_view kDownloadStopped = "Download stopped.";

// Chunk verification
inline constexpr std::string_view kInvalidCompressedData =
    "Compressed game data is invalid or exceeds its declared size.";

// Release fetch
inline constexpr std::string_view kNotConnected = "Game downloads have not been connected yet.";
inline constexpr std::string_view kRequiresHttps = "Game downloads require HTTPS.";
inline constexpr std::string_view kInvalidReleaseUrlConfiguration =
    "Invalid release URL configuration.";
inline constexpr std::string_view kCannotRetrieveRelease =
    "Cannot retrieve the release. Check your connection or try again later. Your installed game is "
    "unchanged.";
inline constexpr std::string_view kReleaseTooLarge = "Release response is too large.";
inline constexpr std::string_view kStoredManifestTooLarge = "Stored manifest is too large.";
inline constexpr std::string_view kInvalidReleaseResponse = "Invalid release response.";
inline constexpr std::string_view kOlderRelease =
    "The server offered an older release. Update refused; your installed game is unchanged.";

// Installed version verification
inline constexpr std::string_view kLinkDamaged =
    "A game symbolic link is damaged. Use Repair files.";

}  // namespace zelku::engine
