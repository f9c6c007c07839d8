// The shell layer's sentences (the page bridge, the window, the single instance, the start and the
// self-updater), byte for byte as the page and the user see them. "{}" marks a value filled in by
// fill_in (util/sentence.hpp).
#pragma once

#include <string_view>

namespace zelku {

// Page bridge: a message that cannot be read is refused with kMalformedMessage and what is wrong
inline constexpr std::string_view kMalformedMessage =
    "The launcher could not read the page's message: {}";
inline constexpr std::string_view kMessageTooLarge = "it is larger than 1 MiB";
inline constexpr std::string_view kMessageHasNul = "it contains a NUL character";
inline constexpr std::string_view kMessageNotUtf8 = "it is not valid UTF-8";
inline constexpr std::string_view kMessageHasNoCommand = "the message has no command name";
// A message that does not carry the bridge token
inline constexpr std::string_view kMessageNotFromMainFrame =
    "The launcher answers only its own page in the main frame of its window.";
// The shell's own commands: the key, the missing argument
inline constexpr std::string_view kUnsupportedByShell = "{} is not supported by this shell";
inline constexpr std::string_view kAccessNotGranted =
    "{} not allowed: the launcher's access table does not grant it to this page";
inline constexpr std::string_view kMissingRequiredKey = "missing required key {}";

// Window
inline constexpr std::string_view kWebViewNotCreated = "the web view could not be created";
inline constexpr std::string_view kCommandEndedWithoutAnswer =
    "The launcher ended the command without an answer.";
inline constexpr std::string_view kStillStarting = "The launcher is still starting.";
inline constexpr std::string_view kLinkNotOpened = "the link could not be opened";

// Folder picker
inline constexpr std::string_view kChosenFolderNotLocal =
    "The chosen folder is not a local folder. Choose a folder on this computer.";

// Single instance: paths are filled in where a sentence names one
inline constexpr std::string_view kCouldNotCreateInstanceFolder = "Could not create {}";
inline constexpr std::string_view kCouldNotOpenInstanceFile = "Could not open {}";
inline constexpr std::string_view kInstanceFolderNotPrivate =
    "The single-instance folder {} must belong to this user and be writable by nobody else.";
inline constexpr std::string_view kCouldNotListenOn = "Could not listen on {}";
inline constexpr std::string_view kCouldNotReachRunningCopy =
    "Could not reach the running launcher";
inline constexpr std::string_view kRunningCopyDidNotAnswer =
    "The launcher is already running, but it did not answer.";
inline constexpr std::string_view kRunningCopyNotConfirmed =
    "The running launcher did not confirm the second start.";
inline constexpr std::string_view kListenerOfAnotherUser =
    "The single-instance socket is held by another user.";

// Start (standard error): what went wrong is filled in
inline constexpr std::string_view kCouldNotInitialize = "The launcher could not initialize: {}";
inline constexpr std::string_view kCannotOpenDisplay = "cannot open display: {}";
inline constexpr std::string_view kSetupFailed = "Failed to setup app: {}";
inline constexpr std::string_view kSetupHookFailed = "error encountered during setup hook: {}";
inline constexpr std::string_view kContextThreadNotStarted =
    "The application context thread could not start: {}";
inline constexpr std::string_view kContextThreadCrashed =
    "The application context thread crashed: {}";
inline constexpr std::string_view kUnknownFault = "an unknown fault";
// After an update, when the new executable could not be started
inline constexpr std::string_view kRestartFailed =
    "The launcher was updated but could not restart: {}. Start it again to use the new version.";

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
