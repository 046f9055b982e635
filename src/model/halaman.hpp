// Paging query of list routes: optional `offset` and `limit`, each route with its own
// defaults and no bounds.
#pragma once

#include <cstdint>
#include <optional>

#include "json/reader.hpp"

namespace zenvaro::model {

struct HalamanQuery {
  std::optional<std::int64_t> offset;
  std::optional<std::int64_t> limit;
};
ZV_DESCRIBE_STRUCT(HalamanQuery, offset, limit)

}  // namespace zenvaro::model
