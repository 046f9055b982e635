// Numbers of money movements that draw no counter: "BYR-HUT-20250307091502-3FA9C1".
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace zenvaro {

// The prefix, the local time as %Y%m%d%H%M%S, "-", and the first six characters of a
// fresh UUID in capitals. Fails only when the random source does.
std::expected<std::string, std::string> nomor_mutasi(std::string_view awalan);

}  // namespace zenvaro
