// Statements on the pool or on one held connection.
#include "db/database.hpp"

namespace zenvaro::db {

// Runs each statement on the one held connection or, for an executor made from a pool, on a
// connection borrowed for that call alone. The public methods wrap the matching Connection call in
// a lambda, and run picks the connection and passes back the lambda's result or the acquire error.
// Successive calls on a pool may use different connections, so session state does not carry over.
template <class F>
auto Executor::run(F&& f) const -> decltype(f(std::declval<Connection&>())) {
  if (conn_) return f(*conn_);
  if (!pool_) return std::unexpected(Error{"database pool is not open", 0});
  // The loan lasts until f has returned, so the connection goes back only after the result is
  // built.
  auto c = pool_->acquire();
  if (!c) return std::unexpected(std::move(c.error()));
  return f(**c);
}

namespace {
// Borrows the list's array, which lives only until the caller's full expression ends, so the span
// must not be stored.
std::span<const Param> as_span(Params p) { return {p.begin(), p.size()}; }
}  // namespace

Result<ExecResult> Executor::execute(std::string_view sql, Params params) const {
  // The span type selects the other overload; passing params itself would recurse.
  return execute(sql, as_span(params));
}
Result<ExecResult> Executor::execute(std::string_view sql, std::span<const Param> params) const {
  return run([&](Connection& c) { return c.execute(sql, params); });
}
Result<std::vector<Row>> Executor::fetch_all(std::string_view sql, Params params) const {
  return fetch_all(sql, as_span(params));
}
Result<std::vector<Row>> Executor::fetch_all(std::string_view sql, std::span<const Param> params) const {
  return run([&](Connection& c) { return c.fetch_all(sql, params); });
}
Result<std::optional<Row>> Executor::fetch_optional(std::string_view sql, Params params) const {
  return fetch_optional(sql, as_span(params));
}
Result<std::optional<Row>> Executor::fetch_optional(std::string_view sql, std::span<const Param> params) const {
  return run([&](Connection& c) { return c.fetch_optional(sql, params); });
}
Result<Row> Executor::fetch_one(std::string_view sql, Params params) const { return fetch_one(sql, as_span(params)); }
Result<Row> Executor::fetch_one(std::string_view sql, std::span<const Param> params) const {
  return run([&](Connection& c) { return c.fetch_one(sql, params); });
}

Result<std::vector<Row>> Executor::fetch_all_once(std::string_view sql, std::span<const Param> params) const {
  return run([&](Connection& c) { return c.fetch_all_once(sql, params); });
}

Result<ExecResult> Executor::execute_once(std::string_view sql, std::span<const Param> params) const {
  return run([&](Connection& c) { return c.execute_once(sql, params); });
}

Result<void> Executor::fetch_each(std::string_view sql, std::span<const Param> params, const RowSink& sink) const {
  // The sink runs while the connection is still on loan.
  return run([&](Connection& c) { return c.fetch_each(sql, params, sink); });
}

}  // namespace zenvaro::db
