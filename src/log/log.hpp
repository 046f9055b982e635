// Console log: one line per event, filtered by target and level.
#pragma once

#include <fmt/format.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zenvaro::log {

enum class Level : std::uint8_t { Trace = 0, Debug = 1, Info = 2, Warn = 3, Error = 4 };

// Targets of the system's own events.
inline constexpr std::string_view kTarget = "zenvaro";
inline constexpr std::string_view kTargetConfig = "zenvaro::config";
// Request tracing, the HTTP layer and the database client log under targets of their own.
inline constexpr std::string_view kTargetTrace = "request_trace";
inline constexpr std::string_view kTargetHttp = "http_server";
inline constexpr std::string_view kTargetDb = "db_client";

// Parsed LOG_FILTER: "level" or "target=level" directives separated by commas.
class Filter {
 public:
  // Directives that cannot be parsed are skipped and reported through `on_ignored`
  // with the directive and the reason.
  static Filter parse(std::string_view text,
                      const std::function<void(std::string_view directive, std::string_view reason)>& on_ignored);
  // zenvaro and the request tracing at debug.
  static Filter default_filter();

  bool enabled(std::string_view target, Level level) const;

 private:
  struct Directive {
    std::string target;               // empty for a level-only directive
    std::optional<Level> max_verbose;  // most verbose level admitted; nullopt = off
  };
  std::vector<Directive> targeted_;   // longest target first
  std::optional<Directive> fallback_;  // level-only directive
  bool any_valid_ = false;
};

// Installs the process-wide log from LOG_FILTER and NO_COLOR; invalid directives
// are reported on stderr as "ignoring `{}`: {}". Until a log is installed nothing is written.
void install_from_env();
// For tests: explicit filter, colours and output descriptor.
void install(Filter filter, bool colour, int fd = 1);

// Lock-free and allocation-free; safe to call from any thread.
bool enabled(std::string_view target, Level level);

// On the calling thread, lines are kept until `flush_thread` (or until 64 KiB gather)
// instead of being written one by one. The I/O threads use it and flush after each
// short batch of work, so lines are never held while the thread waits.
void buffer_thread(bool on);
void flush_thread();
// Writes one line (with the current span) in a single write(2) call; does not filter.
void write(Level level, std::string_view target, std::string_view message);

// The span of the request being handled on this thread (empty outside a request).
// Events written while a guard lives carry it between the level and the target.
// The text is not copied: it must outlive the guard.
class SpanGuard {
 public:
  explicit SpanGuard(std::string_view span);
  ~SpanGuard();
  SpanGuard(const SpanGuard&) = delete;
  SpanGuard& operator=(const SpanGuard&) = delete;

 private:
  std::string_view previous_;
};
std::string_view current_span();
// Puts `span` in place of the current span and returns the one it replaced: for code
// that switches between requests on one thread (coroutines that suspend).
std::string_view swap_span(std::string_view span);

template <class... A>
void emit(Level level, std::string_view target, fmt::format_string<A...> f, A&&... args) {
  if (!enabled(target, level)) return;
  write(level, target, fmt::format(f, std::forward<A>(args)...));
}
template <class... A> void trace(std::string_view t, fmt::format_string<A...> f, A&&... a) { emit(Level::Trace, t, f, std::forward<A>(a)...); }
template <class... A> void debug(std::string_view t, fmt::format_string<A...> f, A&&... a) { emit(Level::Debug, t, f, std::forward<A>(a)...); }
template <class... A> void info(std::string_view t, fmt::format_string<A...> f, A&&... a) { emit(Level::Info, t, f, std::forward<A>(a)...); }
template <class... A> void warn(std::string_view t, fmt::format_string<A...> f, A&&... a) { emit(Level::Warn, t, f, std::forward<A>(a)...); }
template <class... A> void error(std::string_view t, fmt::format_string<A...> f, A&&... a) { emit(Level::Error, t, f, std::forward<A>(a)...); }

// Formats one line as written (without the trailing newline); exposed for tests.
std::string format_line(std::int64_t unix_micros, Level level, std::string_view span, std::string_view target,
                        std::string_view message, bool colour);

}  // namespace zenvaro::log
