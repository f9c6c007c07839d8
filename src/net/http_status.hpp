// HTTP status codes as the launcher words them.
#pragma once

#include <string_view>

#include "util/error.hpp"

namespace zelku {

// "HTTP status client error (404 Not Found) for url (URL)" for 400-499, "... server error ..." for
// 500-599; success otherwise.
Status status_error(int status, std::string_view url);

// The standard reason phrase of a status code ("Not Found"), empty when unknown.
std::string_view canonical_reason(int status);

}  // namespace zelku
