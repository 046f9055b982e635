/*
 * Filters log events by target and level and writes each admitted one as a text line to a file
 * descriptor. Filter::parse turns directive text into an ordered list that Filter::enabled
 * searches, and install publishes the filter with colour and descriptor as an immutable Sink
 * behind an atomic pointer, so readers take no lock. write loads that pointer, has format_line
 * build the line with the thread's current span, then sends it at once or adds it to the thread's
 * buffer. Span and buffer are thread-local, so a span set on one thread does not show on another.
 */
#include "log/log.hpp"

#include "util/text.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <utility>

namespace zenvaro::log {
namespace {

constexpr std::string_view kBlanks = " \t\r\n";

std::string_view trim_blanks(std::string_view s) {
  const auto b = s.find_first_not_of(kBlanks);
  // Blank text has to return here: substr throws when its start is npos.
  if (b == std::string_view::npos) return {};
  const auto e = s.find_last_not_of(kBlanks);
  return s.substr(b, e - b + 1);
}

// Folds just `a`, and ASCII letters alone, so `b` must already be lower case, as the level names
// in parse_level are.
bool equals_ignore_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (x != b[i]) return false;
  }
  return true;
}

// Reads a level name; `out` is nullopt for "off". False when the text is no level.
bool parse_level(std::string_view s, std::optional<Level>& out) {
  static constexpr std::pair<std::string_view, Level> kNames[] = {
      {"trace", Level::Trace}, {"debug", Level::Debug}, {"info", Level::Info},
      {"warn", Level::Warn},   {"error", Level::Error},
  };
  for (const auto& [name, level] : kNames) {
    if (equals_ignore_case(s, name)) {
      out = level;
      return true;
    }
  }
  if (equals_ignore_case(s, "off")) {
    out = std::nullopt;
    return true;
  }
  return false;
}

// Writes all of `data`; one call unless the kernel takes less or a signal interrupts.
void write_all(int fd, std::string_view data) {
  const char* p = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Any other error drops the rest of the data; the log has no further place to report it.
      return;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

// A variable that is not valid UTF-8 counts as unset. The view points into the environment, so it
// holds just until that variable is changed.
std::optional<std::string_view> env_text(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr) return std::nullopt;
  std::string_view s(v);
  if (!text::is_valid_utf8(s)) return std::nullopt;
  return s;
}

struct Sink {
  Filter filter;
  bool colour;
  int fd;
  const Sink* replaced;  // kept alive: another thread may still be reading it
};

// Sinks are never freed; each new one links to the one it replaces.
std::atomic<const Sink*> g_sink{nullptr};
std::mutex g_install_mutex;

thread_local std::string_view t_span;

// Lines this thread has gathered, with the descriptor they were meant for, so that a sink
// installed in between does not redirect them.
struct ThreadBuffer {
  bool on = false;
  int fd = -1;
  std::string lines;
};
thread_local ThreadBuffer t_buffer;
constexpr std::size_t kThreadBufferLimit = 64 * 1024;

std::string_view level_text(Level level) {
  switch (level) {
    case Level::Trace: return "TRACE";
    case Level::Debug: return "DEBUG";
    // The leading space pads the name to five columns, so spans and targets line up.
    case Level::Info: return " INFO";
    case Level::Warn: return " WARN";
    case Level::Error: return "ERROR";
  }
  return "?????";
}

std::string_view level_colour(Level level) {
  switch (level) {
    case Level::Trace: return "\x1b[35m";
    case Level::Debug: return "\x1b[34m";
    case Level::Info: return "\x1b[32m";
    case Level::Warn: return "\x1b[33m";
    case Level::Error: return "\x1b[31m";
  }
  return "";
}

constexpr std::string_view kDim = "\x1b[2m";
constexpr std::string_view kReset = "\x1b[0m";

}  // namespace

Filter Filter::parse(std::string_view text,
                     const std::function<void(std::string_view directive, std::string_view reason)>& on_ignored) {
  Filter f;
  auto ignore = [&](std::string_view directive, std::string_view reason) {
    // The callback may be an empty function, and calling one of those would throw.
    if (on_ignored) on_ignored(directive, reason);
  };
  auto add_targeted = [&](std::string_view target, std::optional<Level> level) {
    // A later directive for the same target replaces the earlier one.
    auto same = std::find_if(f.targeted_.begin(), f.targeted_.end(),
                             [&](const Directive& d) { return d.target == target; });
    if (same != f.targeted_.end()) same->max_verbose = level;
    else f.targeted_.push_back(Directive{std::string(target), level});
    f.any_valid_ = true;
  };

  std::size_t pos = 0;
  // For "info,db_client=warn" the pieces start at 0 and 5; the last ends at 19, which puts pos at
  // 20, past the size, and stops the loop. A trailing comma just gives one more empty piece, which
  // is skipped.
  while (pos <= text.size()) {
    const auto comma = text.find(',', pos);
    const auto end = comma == std::string_view::npos ? text.size() : comma;
    const std::string_view piece = trim_blanks(text.substr(pos, end - pos));
    pos = end + 1;
    if (piece.empty()) continue;

    const auto eq = piece.find('=');
    std::optional<Level> level;
    if (eq == std::string_view::npos) {
      if (parse_level(piece, level)) {
        // The last level-only directive wins. "off" is stored as a directive without a level,
        // which still counts as valid and so silences errors too.
        f.fallback_ = Directive{std::string(), level};
        f.any_valid_ = true;
      } else {
        // A lone word that names no level is taken as a target with every level admitted.
        add_targeted(piece, Level::Trace);
      }
      continue;
    }
    if (piece.find('=', eq + 1) != std::string_view::npos) {
      ignore(piece, "more than one `=`");
      continue;
    }
    const std::string_view target = trim_blanks(piece.substr(0, eq));
    const std::string_view level_name = trim_blanks(piece.substr(eq + 1));
    if (target.empty()) {
      ignore(piece, "missing target before `=`");
      continue;
    }
    if (level_name.empty()) {
      ignore(piece, "missing level after `=`");
      continue;
    }
    if (!parse_level(level_name, level)) {
      ignore(piece, "unknown level (expected trace, debug, info, warn, error or off)");
      continue;
    }
    add_targeted(target, level);
  }

  // enabled stops at the first matching prefix, so longer targets must come first: with
  // "zenvaro=warn,zenvaro::config=debug", a debug event of zenvaro::config is admitted by the
  // longer entry.
  std::stable_sort(f.targeted_.begin(), f.targeted_.end(),
                   [](const Directive& a, const Directive& b) { return a.target.size() > b.target.size(); });
  return f;
}

Filter Filter::default_filter() {
  // There is no fallback here, so a target that starts with neither name, such as db_client, is
  // refused even at error level.
  Filter f;
  f.targeted_.push_back(Directive{std::string(kTargetTrace), Level::Debug});
  f.targeted_.push_back(Directive{std::string(kTarget), Level::Debug});
  std::stable_sort(f.targeted_.begin(), f.targeted_.end(),
                   [](const Directive& a, const Directive& b) { return a.target.size() > b.target.size(); });
  f.any_valid_ = true;
  return f;
}

bool Filter::enabled(std::string_view target, Level level) const {
  // Without a single valid directive, as for empty text, errors still get through.
  if (!any_valid_) return level == Level::Error;
  auto admits = [level](const Directive& d) { return d.max_verbose && level >= *d.max_verbose; };
  for (const auto& d : targeted_) {
    // The first match decides even when it refuses; the fallback is not asked then. Matching is by
    // plain prefix, so "zenvaro" covers "zenvaro::config" as well.
    if (target.starts_with(d.target)) return admits(d);
  }
  if (fallback_) return admits(*fallback_);
  return false;
}

void install_from_env() {
  const auto filter_text = env_text("LOG_FILTER");
  Filter filter = filter_text ? Filter::parse(*filter_text,
                                              [](std::string_view directive, std::string_view reason) {
                                                write_all(2, fmt::format("ignoring `{}`: {}\n", directive, reason));
                                              })
                              : Filter::default_filter();
  const auto no_color = env_text("NO_COLOR");
  // NO_COLOR set to an empty string leaves the colours on.
  install(std::move(filter), !(no_color && !no_color->empty()), 1);
}

void install(Filter filter, bool colour, int fd) {
  // Reading the old sink and storing the new one must be one step, or two installs at once could
  // link to the same predecessor and lose a sink from the chain. The release store pairs with the
  // acquire loads, so a reader sees the Sink fully built.
  std::lock_guard lock(g_install_mutex);
  g_sink.store(new Sink{std::move(filter), colour, fd, g_sink.load(std::memory_order_relaxed)},
               std::memory_order_release);
}

bool enabled(std::string_view target, Level level) {
  const Sink* sink = g_sink.load(std::memory_order_acquire);
  return sink != nullptr && sink->filter.enabled(target, level);
}

void write(Level level, std::string_view target, std::string_view message) {
  const Sink* sink = g_sink.load(std::memory_order_acquire);
  if (sink == nullptr) return;
  const auto now = std::chrono::system_clock::now();
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
  std::string line = format_line(micros, level, t_span, target, message, sink->colour);
  line += '\n';
  if (!t_buffer.on) {
    write_all(sink->fd, line);
    return;
  }
  // Lines gathered for an earlier descriptor go out there before the buffer takes on the new one.
  if (t_buffer.fd != sink->fd) flush_thread();
  t_buffer.fd = sink->fd;
  t_buffer.lines += line;
  if (t_buffer.lines.size() >= kThreadBufferLimit) flush_thread();
}

void buffer_thread(bool on) {
  // Flushing first keeps order: later lines are written directly and would otherwise overtake the
  // buffered ones.
  if (!on) flush_thread();
  t_buffer.on = on;
}

void flush_thread() {
  if (t_buffer.lines.empty()) return;
  write_all(t_buffer.fd, t_buffer.lines);
  t_buffer.lines.clear();
}

// Saving the outer span lets guards nest, provided they end in reverse order on the same thread.
SpanGuard::SpanGuard(std::string_view span) : previous_(t_span) { t_span = span; }
SpanGuard::~SpanGuard() { t_span = previous_; }

std::string_view current_span() { return t_span; }

std::string_view swap_span(std::string_view span) { return std::exchange(t_span, span); }

std::string format_line(std::int64_t unix_micros, Level level, std::string_view span, std::string_view target,
                        std::string_view message, bool colour) {
  using namespace std::chrono;
  const sys_time<microseconds> tp{microseconds{unix_micros}};
  // floor rounds towards the past, so times before 1970 work too: -1 microsecond falls on
  // 1969-12-31 at 23:59:59.999999.
  const auto day = floor<days>(tp);
  const year_month_day ymd{day};
  const hh_mm_ss<microseconds> hms{tp - day};

  std::string out;
  // 64 covers the fixed parts: 27 for the timestamp, 11 for level and separators, 25 for colour
  // codes, and the newline that write adds.
  out.reserve(64 + span.size() + target.size() + message.size());
  auto it = std::back_inserter(out);
  if (colour) out += kDim;
  fmt::format_to(it, "{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}Z", static_cast<int>(ymd.year()),
                 static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), hms.hours().count(),
                 hms.minutes().count(), hms.seconds().count(), hms.subseconds().count());
  if (colour) out += kReset;
  out += ' ';
  if (colour) out += level_colour(level);
  out += level_text(level);
  if (colour) out += kReset;
  out += ' ';
  if (!span.empty()) {
    out += span;
    out += ": ";
  }
  if (colour) out += kDim;
  out += target;
  out += ':';
  if (colour) out += kReset;
  out += ' ';
  out += message;
  return out;
}

}  // namespace zenvaro::log
