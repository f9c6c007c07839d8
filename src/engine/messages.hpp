// The install engine's sentences, byte for byte as the page and the user see them. "{}" marks a
// value filled in by fill_in (util/sentence.hpp).
#pragma once

#include <string_view>

namespace zelku::engine {

// Download workers
inline constexpr std::string_view kWorkerStartFailed = "Cannot start a game download worker.";
// Each sentence is a string_view over a literal with static storage. The shown callers copy it
// with std::string(...) before building a LauncherError.
inline constexpr std::string_view kWorkerStoppedUnexpectedly =
    "A game download worker stopped unexpectedly.";

// Install pipeline and progress
inline constexpr std::string_view kCheckingMessage = "Checking the signed release\u2026";
inline constexpr std::string_view kCompleteMessage = "Verified and ready to play.";
// The running-game condition has two sentences: this one before updating or repairing, and the
// next one at the finishing step, which also tells the user to Resume.
inline constexpr std::string_view kGameRunningBeforeInstall =
    "Close the game before updating or repairing it.";
inline constexpr std::string_view kGameRunningBeforeFinish =
    "Close the game before finishing installation. Resume to try again.";
inline constexpr std::string_view kLibraryNotWritable =
    "The game folder is not writable. Check its permissions or your security software.";
inline constexpr std::string_view kLinkOutsideInstallation =
    "Symbolic link points outside the installation.";
// emit_install_progress returns this when the sink is empty. report_install_progress discards it,
// so only direct callers of emit ever see it.
inline constexpr std::string_view kNoProgressPage = "No page is open to receive progress.";
// Returned when the sink throws. For a std::exception, the what() text is attached as a nested
// error.
inline constexpr std::string_view kProgressNotDelivered = "Progress could not be delivered.";

// Free space: the gigabytes needed
inline constexpr std::string_view kReleaseTooLargeToStage = "Release too large.";
// fill_in replaces the single {} with the gigabytes needed, as the section heading says.
inline constexpr std::string_view kNotEnoughDiskSpace =
    "Not enough free disk space. At least {} GB is needed to safely stage and verify this update.";

// Chunk download
inline constexpr std::string_view kDownloadFailed =
    "Could not download a verified game chunk after three attempts. Check your connection, disk "
    "space, or security software and resume.";
inline constexpr std::string_view kInvalidDownloadRange =
    "Server returned an invalid download range.";
inline constexpr std::string_view kUnexpectedDownloadResponse = "Unexpected download response.";
inline constexpr std::string_view kOversizedChunk = "Server sent an oversized chunk.";
inline constexpr std::string_view kDownloadEndedEarly = "Download ended early.";

// File assembly
inline constexpr std::string_view kReusedChunkChanged =
    "A reused game chunk changed during installation. Resume to verify it again.";
inline constexpr std::string_view kNoPendingChunk = "No pending game chunk.";
// The filled-in value goes at the very end, after the colon and space.
inline constexpr std::string_view kFileVerificationFailed = "File verification failed: {}";
inline constexpr std::string_view kPreparingFile = "Preparing {}";

// Version folder
inline constexpr std::string_view kFinishFailed =
    "Could not finish installation. A file may be locked by security software. Resume to retry.";

// Pause and stop
inline constexpr std::string_view kDownloadPaused =
    "Download paused. Verified chunks are saved; choose Resume to continue.";
// Unlike the paused sentence above, this one promises nothing about saved chunks or resuming.
inline constexpr std::string_view kDownloadStopped = "Download stopped.";

// Chunk verification
inline constexpr std::string_view kInvalidCompressedData =
    "Compressed game data is invalid or exceeds its declared size.";
inline constexpr std::string_view kDownloadChecksumFailed =
    "Downloaded data failed checksum verification.";
inline constexpr std::string_view kDecompressedSizeInvalid =
    "Decompressed chunk has an invalid size.";
inline constexpr std::string_view kDecompressedChecksumFailed =
    "Decompressed game data failed checksum verification.";

// Release fetch
inline constexpr std::string_view kNotConnected = "Game downloads have not been connected yet.";
inline constexpr std::string_view kRequiresHttps = "Game downloads require HTTPS.";
inline constexpr std::string_view kInvalidReleaseUrlConfiguration =
    "Invalid release URL configuration.";
// Adjacent literals are joined by the compiler, so the space that ends the first piece is what
// separates "is" from "unchanged."
inline constexpr std::string_view kCannotRetrieveRelease =
    "Cannot retrieve the release. Check your connection or try again later. Your installed game is "
    "unchanged.";
inline constexpr std::string_view kReleaseTooLarge = "Release response is too large.";
// load_stored_manifest returns this both when the file's recorded size exceeds
// MAX_RELEASE_RESPONSE and when the bytes read exceed it. kReleaseTooLarge, above, speaks of the
// response instead of the stored file.
inline constexpr std::string_view kStoredManifestTooLarge = "Stored manifest is too large.";
inline constexpr std::string_view kInvalidReleaseResponse = "Invalid release response.";
inline constexpr std::string_view kOlderRelease =
    "The server offered an older release. Update refused; your installed game is unchanged.";

// Release signature
inline constexpr std::string_view kReleasesNotConfigured = "Game releases are not configured yet.";
inline constexpr std::string_view kInvalidReleaseEncoding = "Invalid release encoding.";
inline constexpr std::string_view kReleaseManifestTooLarge = "Release manifest is too large.";
inline constexpr std::string_view kInvalidReleaseKey = "Invalid release key.";
inline constexpr std::string_view kInvalidReleaseSignature =
    "Release signature is invalid. No game files were changed.";
inline constexpr std::string_view kUnsupportedReleaseManifest = "Unsupported release manifest.";
// Unlike the user-facing sentences, the signature sentences are lowercase with no final period.
// The detailed ones repeat this text followed by a colon and a space.
inline constexpr std::string_view kSignatureError = "signature error";
inline constexpr std::string_view kSignatureArithmeticFailed =
    "signature error: big-number arithmetic failed";
inline constexpr std::string_view kSignatureLibraryFailed =
    "signature error: the signature library did not start";
inline constexpr std::string_view kSignatureVerificationFailed =
    "signature error: verification failed";
inline constexpr std::string_view kEdwardsPointInvalid =
    "signature error: cannot decompress Edwards point";

// Release validation: paths are filled in where a sentence names one
inline constexpr std::string_view kReleaseMismatch =
    "This release does not match this launcher, platform or channel.";
inline constexpr std::string_view kInvalidReleaseMetadata = "Invalid release metadata.";
inline constexpr std::string_view kTooManyReleaseEntries = "Release contains too many entries.";
// The limit is written into the text as a number, not filled in by fill_in, so the sentence does
// not follow the limit by itself.
inline constexpr std::string_view kReleaseOverSizeLimit = "Release exceeds the 64 GB limit.";
inline constexpr std::string_view kInvalidGamePath = "Invalid game file path.";
// Each {} here and in the next three sentences is filled with the offending path or name.
inline constexpr std::string_view kUnsafeGamePath = "Unsafe game file path: {}";
inline constexpr std::string_view kUnsafeGameName = "Unsafe game file name: {}";
inline constexpr std::string_view kReservedGameName = "Reserved game file name: {}";
inline constexpr std::string_view kCollidingNames = "Release contains colliding file names: {}";
inline constexpr std::string_view kPathTraversesFile =
    "A release path traverses a file or symbolic link.";
inline constexpr std::string_view kConflictingChunk = "Conflicting chunk metadata.";
inline constexpr std::string_view kConflictingDownload = "Conflicting download metadata.";
inline constexpr std::string_view kInvalidFileChecksum = "Invalid file checksum.";
inline constexpr std::string_view kFileSizeOverflow = "File size overflow.";
inline constexpr std::string_view kFileSizeMismatch = "File size does not match its chunks.";
inline constexpr std::string_view kReleaseSizeOverflow = "Release size overflow.";
inline constexpr std::string_view kReleaseSizeInconsistent = "Release size is inconsistent.";
inline constexpr std::string_view kInvalidChunkMetadata = "Invalid release chunk size or checksum.";
inline constexpr std::string_view kInvalidRawChunk = "Invalid uncompressed chunk metadata.";
inline constexpr std::string_view kUnsafeLink = "Unsafe symbolic link.";
inline constexpr std::string_view kLinkEscapes = "Symbolic link escapes the game directory.";
inline constexpr std::string_view kWindowsLinks =
    "Windows releases must not contain symbolic links.";
inline constexpr std::string_view kPlatformNotSupported =
    "This platform is not supported by this game.";
inline constexpr std::string_view kExecutableMissing = "Release is missing the game executable.";
inline constexpr std::string_view kMacGameNotExecutable = "The macOS game is not executable.";
inline constexpr std::string_view kLinuxGameNotExecutable = "The Linux game is not executable.";

// Installed version verification: the file's path
inline constexpr std::string_view kLinkDamaged =
    "A game symbolic link is damaged. Use Repair files.";
// verify_game_files fills {} with GameFile::path as the manifest spells it, and returns this only
// when the computed digest differs from GameFile::sha256.
inline constexpr std::string_view kGameFileDamaged =
    "A game file is missing or damaged: {}. Use Repair files.";
// resolve_game_dir returns this when the name fails is_version_folder_name, before any filesystem
// access.
inline constexpr std::string_view kInvalidInstallationDirectory = "Invalid installation directory.";

}  // namespace zelku::engine
