// The Linux wrappers' sentences, byte for byte as the page and the user see them. "{}" marks a
// value filled in by fill_in (util/sentence.hpp).
#pragma once

#include <string_view>

namespace zelku {

// Durable writes
inline constexpr std::string_view kSaveFailed =
    "Could not save installation state. Close other programs using the installation and try "
    "again.";
inline constexpr std::string_view kMissingStateDirectory = "Missing state directory.";

// Path guard
inline constexpr std::string_view kSymlinkRefused =
    "Installation path contains a symbolic link. Choose a normal local folder.";

// Data folder
inline constexpr std::string_view kHomeUnknown = "Could not determine the home folder.";

// Task pools: the job's name and its fault
inline constexpr std::string_view kJobEndedAbnormally = "The job {} ended abnormally: {}";
inline constexpr std::string_view kUnknownException = "unknown exception";

}  // namespace zelku
