// The user's preferred languages, most preferred first, as the locale environment of the session
// gives them: LANGUAGE (a colon list), else the first of LC_ALL, LC_MESSAGES and LANG that is set.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelku {

// Reads one environment variable; none when it is unset.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The process environment.
std::optional<std::string> process_environment(std::string_view name);

// Each entry loses its codeset (".UTF-8") and modifier ("@euro") and has "_" turned into "-";
// empty entries and the "C" and "POSIX" locales are skipped. The list ends before the first entry
// that is not UTF-8. No other filtering, normalization or removal of duplicates.
std::vector<std::string> system_languages(const EnvironmentLookup& lookup = process_environment);

}  // namespace zelku
