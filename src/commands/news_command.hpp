// get_news: fetches the game's news feed with a short-lived client of its own and tight limits,
// and hands its raw text to the page, which validates and shows it.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "commands/command_call.hpp"
#include "util/error.hpp"

namespace zelku {

inline constexpr std::size_t MAX_NEWS_URL_LENGTH = 2'048;
inline constexpr std::size_t MAX_NEWS_BYTES = 262'144;
inline constexpr std::chrono::milliseconds NEWS_CONNECT_TIMEOUT{5'000};
inline constexpr std::chrono::milliseconds NEWS_TIMEOUT{10'000};

// The job: none when no feed URL is configured, else the feed's text. An error carries only its
// own sentence (no causes). `ca_file` replaces the system's certificate authorities (tests).
Result<std::optional<std::string>> get_news(const std::optional<std::string>& feed_url,
                                            const std::optional<std::string>& ca_file);

// The command: takes NewsConfig ("source") and runs the job; replies the text as a JSON string or
// null.
void get_news_task(const CommandServices& services, CommandCall call);

}  // namespace zelku
