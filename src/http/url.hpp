// Percent-decoding of paths and forms.
#pragma once

#include <string>
#include <string_view>

namespace zenvaro::url {

// %XX sequences decoded to bytes; anything else, malformed escapes included, kept.
std::string percent_decode(std::string_view s);
// As above, '+' read as a blank, and invalid UTF-8 replaced by U+FFFD.
std::string form_decode(std::string_view s);

}  // namespace zenvaro::url
