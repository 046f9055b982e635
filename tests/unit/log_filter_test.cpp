/*
 * Checks the logger from filter text to written bytes: which target and level a filter admits, how
 * the environment selects filter and colours, how a line is laid out, and what reaches a
 * descriptor. Filter and format_line are tested as plain values. The install functions, in
 * contrast, replace settings that later log calls in every thread use, so a test that logs must
 * install first and switch away before its temporary file closes. Helper objects redirect
 * descriptors and restore environment variables when their scope ends.
 */
#include "log/log.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace zl = zenvaro::log;

namespace {

// A temporary file opened for appending; removed when done.
class TempFile {
 public:
  // mkstemp fills in the X characters in place, so the name must be a writable array and is copied
  // to path_ only afterwards.
  TempFile() {
    char name[] = "/tmp/zv_log_test_XXXXXX";
    fd_ = ::mkstemp(name);
    path_ = name;
    ::close(fd_);
    // Reopened because mkstemp does not set O_APPEND, which makes each write land at the current
    // end of the file.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND);
  }
  ~TempFile() {
    ::close(fd_);
    ::unlink(path_.c_str());
  }
  int fd() const { return fd_; }
  // Opens its own descriptor: fd_ is write-only, and a fresh one starts reading at offset 0
  // without touching the writer's. Reading stops at end of file or on an error.
  std::string contents() const {
    std::string out;
    int rfd = ::open(path_.c_str(), O_RDONLY);
    char buf[65536];
    ssize_t n;
    while ((n = ::read(rfd, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    ::close(rfd);
    return out;
  }
  // getline drops the newline, so an empty file gives no lines and a last line without a newline
  // still counts as one.
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    std::istringstream in(contents());
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

 private:
  int fd_ = -1;
  std::string path_;
};

// Sends what is written on a descriptor (stdout, stderr) to a temporary file.
class CaptureFd {
 public:
  // The original is duplicated in the initialiser list, before dup2 in the body overwrites fd; the
  // other way round it would be lost. Member order matters too: file_ must exist before the body
  // runs.
  explicit CaptureFd(int fd) : fd_(fd), saved_(::dup(fd)) { ::dup2(file_.fd(), fd_); }
  ~CaptureFd() { restore(); }
  // Puts the descriptor back before reading, so failure messages printed afterwards go to the real
  // stream and not into the file.
  std::string finish() {
    restore();
    return file_.contents();
  }

 private:
  // Runs from finish() and again from the destructor. Setting saved_ to -1 makes the second call
  // do nothing; otherwise it would act on a descriptor number already closed and perhaps reused.
  void restore() {
    if (saved_ < 0) return;
    ::dup2(saved_, fd_);
    ::close(saved_);
    saved_ = -1;
  }
  TempFile file_;
  int fd_;
  int saved_;
};

// Sets or unsets variables for one test and puts the old values back.
class EnvGuard {
 public:
  // Create the guard before the first set(). The values are copied because a later setenv may
  // invalidate the pointer from getenv, and nullopt keeps "unset" apart from "set but empty",
  // which the logger treats differently.
  explicit EnvGuard(std::vector<std::string> names) {
    for (auto& n : names) {
      const char* v = std::getenv(n.c_str());
      saved_.emplace_back(n, v ? std::optional<std::string>(v) : std::nullopt);
    }
  }
  ~EnvGuard() {
    for (auto& [n, v] : saved_) {
      if (v) ::setenv(n.c_str(), v->c_str(), 1);
      else ::unsetenv(n.c_str());
    }
  }
  // A null value unsets the variable. Only names given to a guard's constructor are put back, so
  // list each one there.
  static void set(const char* name, const char* value) {
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Removes colour sequences: ESC, an opening bracket, digits or semicolons, then m.
std::string strip_escapes(const std::string& s) { return std::regex_replace(s, std::regex("\x1b\\[[0-9;]*m"), ""); }

// For filters expected to be fully valid: a reported directive fails the test but lets it run on.
const auto ignore_nothing = [](std::string_view d, std::string_view r) {
  ADD_FAILURE() << "unexpected ignored directive `" << d << "`: " << r;
};

struct FilterCase {
  std::optional<std::string> filter;  // nullopt = default filter
  std::string target;
  zl::Level level;
  bool written;
};

// Used by the assertion message and by gtest when it prints a parameter, so a failing case shows
// its filter, target and level.
std::ostream& operator<<(std::ostream& os, const FilterCase& c) {
  return os << (c.filter ? "\"" + *c.filter + "\"" : std::string("<default>")) << " " << c.target << " level "
            << static_cast<int>(c.level) << " -> " << c.written;
}

class FilterTable : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FilterTable, AdmitsAsTheMostSpecificDirectiveSays) {
  const auto& c = GetParam();
  // Reports are dropped here because several cases contain bad directives on purpose; FilterParse
  // checks the reports.
  const zl::Filter f =
      c.filter ? zl::Filter::parse(*c.filter, [](std::string_view, std::string_view) {}) : zl::Filter::default_filter();
  EXPECT_EQ(f.enabled(c.target, c.level), c.written) << c;
}

using L = zl::Level;
// Targets match by text prefix. A rejected directive counts as absent: "zenvaro=loud" alone leaves
// nothing valid, so errors pass everywhere, but with "zenvaro::config=info" beside it there is a
// valid directive, and plain zenvaro, matched by none, gets nothing. A bare target admits trace,
// and of two directives for the same target the later one holds.
INSTANTIATE_TEST_SUITE_P(
    Cases, FilterTable,
    ::testing::Values(
        // Default: zenvaro and everything beginning with it, and the request tracing, from debug.
        FilterCase{std::nullopt, "zenvaro", L::Debug, true}, FilterCase{std::nullopt, "zenvaro", L::Trace, false},
        FilterCase{std::nullopt, "zenvaro::config", L::Debug, true},
        FilterCase{std::nullopt, "zenvaro::service::penjualan_service", L::Warn, true},
        FilterCase{std::nullopt, "zenvaro_backend", L::Debug, true},  // plain text prefix
        FilterCase{std::nullopt, "request_trace", L::Debug, true},
        FilterCase{std::nullopt, "request_trace", L::Trace, false},
        FilterCase{std::nullopt, "http_server", L::Error, false}, FilterCase{std::nullopt, "db_client", L::Info, false},
        FilterCase{std::nullopt, "zenvar", L::Error, false},
        // One target at info: debug hidden, request tracing not written.
        FilterCase{"zenvaro=info", "zenvaro", L::Debug, false}, FilterCase{"zenvaro=info", "zenvaro", L::Info, true},
        FilterCase{"zenvaro=info", "zenvaro::config", L::Warn, true},
        FilterCase{"zenvaro=info", "request_trace", L::Info, false},
        FilterCase{"zenvaro=info", "request_trace", L::Error, false},
        // Empty, or nothing valid: error level for every target.
        FilterCase{"", "anything", L::Error, true}, FilterCase{"", "anything", L::Warn, false},
        FilterCase{"", "zenvaro", L::Info, false}, FilterCase{" , ,,", "zenvaro", L::Warn, false},
        FilterCase{" , ,,", "zenvaro", L::Error, true}, FilterCase{"zenvaro=loud", "zenvaro", L::Warn, false},
        FilterCase{"zenvaro=loud", "other", L::Error, true},
        // The longest matching target wins, whatever the order.
        FilterCase{"zenvaro=warn,zenvaro::config=debug", "zenvaro::config", L::Debug, true},
        FilterCase{"zenvaro=warn,zenvaro::config=debug", "zenvaro", L::Info, false},
        FilterCase{"zenvaro=warn,zenvaro::config=debug", "zenvaro::db", L::Warn, true},
        FilterCase{"zenvaro::config=debug,zenvaro=warn", "zenvaro::config", L::Debug, true},
        FilterCase{"zenvaro::config=debug,zenvaro=warn", "zenvaro::db", L::Info, false},
        FilterCase{"zenvaro=trace,zenvaro::config=error", "zenvaro::config", L::Warn, false},
        // Level-only directives apply only where no targeted one does; the last one counts.
        FilterCase{"warn,zenvaro=trace", "zenvaro", L::Trace, true},
        FilterCase{"warn,zenvaro=trace", "other", L::Warn, true},
        FilterCase{"warn,zenvaro=trace", "other", L::Info, false},
        FilterCase{"info,error", "other", L::Warn, false}, FilterCase{"error,info", "other", L::Info, true},
        FilterCase{"zenvaro=off,debug", "zenvaro", L::Error, false},
        FilterCase{"zenvaro=off,debug", "other", L::Debug, true},
        // Off, letter case, bare targets, repeated targets, blanks.
        FilterCase{"off", "zenvaro", L::Error, false}, FilterCase{"OFF", "zenvaro", L::Error, false},
        FilterCase{"zenvaro=INFO", "zenvaro", L::Info, true}, FilterCase{"zenvaro=Info", "zenvaro", L::Debug, false},
        FilterCase{"Warn", "x", L::Warn, true}, FilterCase{"Warn", "x", L::Info, false},
        FilterCase{"zenvaro", "zenvaro::config", L::Trace, true}, FilterCase{"zenvaro", "other", L::Error, false},
        FilterCase{"zenvaro=debug,zenvaro=error", "zenvaro", L::Warn, false},
        FilterCase{" zenvaro = info ", "zenvaro", L::Info, true},
        FilterCase{"zenvaro=loud,zenvaro::config=info", "zenvaro", L::Error, false},
        FilterCase{"zenvaro=loud,zenvaro::config=info", "zenvaro::config", L::Info, true}));

TEST(FilterParse, ReportsEachUnparsableDirectiveAndKeepsTheRest) {
  std::vector<std::pair<std::string, std::string>> ignored;
  // Four directives are bad in different ways: unknown level, empty target, two equals signs,
  // empty level. Only the final "info" survives and becomes the level for every target. The
  // callback copies the views into strings so they can be checked after parse returns.
  const auto f = zl::Filter::parse("zenvaro=loud,=info,a=b=c,zenvaro=,info",
                                   [&](std::string_view d, std::string_view r) { ignored.emplace_back(d, r); });
  // Must be an ASSERT, since the next lines index the vector.
  ASSERT_EQ(ignored.size(), 4u);
  EXPECT_EQ(ignored[0].first, "zenvaro=loud");
  EXPECT_EQ(ignored[1].first, "=info");
  EXPECT_EQ(ignored[2].first, "a=b=c");
  EXPECT_EQ(ignored[3].first, "zenvaro=");
  for (const auto& [d, r] : ignored) EXPECT_FALSE(r.empty()) << d;
  EXPECT_TRUE(f.enabled("zenvaro", L::Info));
  EXPECT_FALSE(f.enabled("zenvaro", L::Debug));
}

TEST(InstallFromEnv, ReadsLogFilterAndReportsInvalidDirectivesOnStderr) {
  EnvGuard guard({"LOG_FILTER", "NO_COLOR"});

  EnvGuard::set("LOG_FILTER", "zenvaro=loud,zenvaro=info");
  // Redirected before installing, because the report is written during install_from_env.
  CaptureFd err(2);
  zl::install_from_env();
  const std::string reported = err.finish();
  // rfind with position 0 matches only at the start, so this is a prefix check; the reason after
  // the colon is left open.
  EXPECT_EQ(reported.rfind("ignoring `zenvaro=loud`: ", 0), 0u) << reported;
  EXPECT_EQ(reported.back(), '\n');
  EXPECT_EQ(std::count(reported.begin(), reported.end(), '\n'), 1);
  EXPECT_TRUE(zl::enabled("zenvaro::config", L::Info));
  EXPECT_FALSE(zl::enabled("zenvaro", L::Debug));

  // Unset selects the default filter, which hides http_server even at error level.
  EnvGuard::set("LOG_FILTER", nullptr);
  zl::install_from_env();
  EXPECT_TRUE(zl::enabled("request_trace", L::Debug));
  EXPECT_TRUE(zl::enabled("zenvaro::config", L::Debug));
  EXPECT_FALSE(zl::enabled("http_server", L::Error));

  // Set but empty is parsed as an empty filter, so unlike the unset case it admits errors from
  // every target and nothing lower.
  EnvGuard::set("LOG_FILTER", "");
  zl::install_from_env();
  EXPECT_TRUE(zl::enabled("http_server", L::Error));
  EXPECT_FALSE(zl::enabled("zenvaro", L::Warn));
}

TEST(InstallFromEnv, NoColorNeedsANonEmptyValue) {
  EnvGuard guard({"LOG_FILTER", "NO_COLOR"});
  EnvGuard::set("LOG_FILTER", "trace");
  struct Case {
    const char* no_color;
    bool escapes;
  };
  // An empty NO_COLOR counts as unset. Standard output is a regular file here and escapes are
  // still expected, so colour does not depend on a terminal.
  for (const Case c : {Case{nullptr, true}, Case{"", true}, Case{"1", false}}) {
    EnvGuard::set("NO_COLOR", c.no_color);
    CaptureFd out(1);
    zl::install_from_env();
    zl::error("zenvaro", "pesan {}", 1);
    const std::string line = out.finish();
    EXPECT_EQ(line.find('\x1b') != std::string::npos, c.escapes) << (c.no_color ? c.no_color : "<unset>");
    // Searched rather than compared whole because the time in front varies; stripping escapes lets
    // one check serve both forms.
    EXPECT_NE(strip_escapes(line).find("ERROR zenvaro: pesan 1\n"), std::string::npos) << line;
  }
  zl::install(zl::Filter::default_filter(), false, -1);
}

struct LineCase {
  std::int64_t micros;
  zl::Level level;
  std::string span;
  std::string target;
  std::string message;
  std::string expected;
};

TEST(FormatLine, PlainFormIsExact) {
  // Levels are right-aligned to five characters, hence two spaces before INFO and one before
  // ERROR. An empty span drops its colon as well, while an empty message leaves the space after
  // the target's colon. Microseconds are zero-padded: 915246245000005 is second 915246245 plus 5,
  // printed as 05.000005. The line carries no newline.
  const std::vector<LineCase> cases = {
      {1797861360123456, L::Info, "", "zenvaro", "🚀 mulai", "2026-12-21T13:56:00.123456Z  INFO zenvaro: 🚀 mulai"},
      {1797861360123456, L::Warn, "request{method=GET uri=/api/pos}", "request_trace", "selesai",
       "2026-12-21T13:56:00.123456Z  WARN request{method=GET uri=/api/pos}: request_trace: selesai"},
      {915246245000005, L::Trace, "", "x", "m", "1999-01-02T03:04:05.000005Z TRACE x: m"},
      {915246245000000, L::Debug, "", "zenvaro::config", "", "1999-01-02T03:04:05.000000Z DEBUG zenvaro::config: "},
      {0, L::Error, "s", "db_client", "gagal", "1970-01-01T00:00:00.000000Z ERROR s: db_client: gagal"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(zl::format_line(c.micros, c.level, c.span, c.target, c.message, false), c.expected);
  }
}

TEST(FormatLine, ColoursWrapTimeLevelAndTargetOnly) {
  struct Case {
    zl::Level level;
    const char* code;
  };
  for (const Case c : {Case{L::Trace, "\x1b[35m"}, Case{L::Debug, "\x1b[34m"}, Case{L::Info, "\x1b[32m"},
                       Case{L::Warn, "\x1b[33m"}, Case{L::Error, "\x1b[31m"}}) {
    const std::string plain = zl::format_line(1797861360123456, c.level, "span", "zenvaro", "pesan", false);
    const std::string coloured = zl::format_line(1797861360123456, c.level, "span", "zenvaro", "pesan", true);
    EXPECT_NE(coloured, plain);
    // Colour may only add escapes: once stripped, the text must equal the plain form.
    EXPECT_EQ(strip_escapes(coloured), plain);
    EXPECT_NE(coloured.find(c.code), std::string::npos) << coloured;
    // The time is dimmed and reset before the following space, and the message below must end the
    // line with no escape after it.
    EXPECT_EQ(coloured.rfind("\x1b[2m2026-12-21T13:56:00.123456Z\x1b[0m ", 0), 0u) << coloured;
    EXPECT_TRUE(coloured.ends_with(" pesan")) << coloured;
  }
}

// The time stamp has a fixed width of 27 characters, from the year to the Z, so two stamps compare
// as strings in time order.
std::string now_text() {
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  return zl::format_line(us, L::Info, "", "", "", false).substr(0, 27);
}

TEST(Write, LinesCarryTheCurrentUtcTimeAndTheSpan) {
  TempFile file;
  zl::install(zl::Filter::parse("zenvaro=info", ignore_nothing), false, file.fd());
  const std::string before = now_text();
  zl::info("zenvaro", "luar");
  {
    // Spans nest by scope, and a line shows just the innermost one: "bersarang" carries inner
    // without request{id=1}, which returns when inner is destroyed.
    zl::SpanGuard request("request{id=1}");
    zl::info("zenvaro::config", "dalam {}", 1);
    {
      zl::SpanGuard inner("inner");
      EXPECT_EQ(zl::current_span(), "inner");
      zl::warn("zenvaro", "bersarang");
    }
    EXPECT_EQ(zl::current_span(), "request{id=1}");
    zl::debug("zenvaro", "tersaring");  // below the filter
    // Dropped even at error level: the filter has a directive for zenvaro alone, so other targets
    // get nothing.
    zl::error("request_trace", "tidak ada directive");
    zl::info("zenvaro", "kembali");
  }
  EXPECT_EQ(zl::current_span(), "");
  const std::string after = now_text();
  // Switches the logger away before file closes its descriptor at the end of the test.
  zl::install(zl::Filter::default_filter(), false, -1);

  const auto lines = file.lines();
  // Six calls were made and two filtered out. Stopping here on a mismatch keeps tails[i] within
  // range.
  ASSERT_EQ(lines.size(), 4u) << file.contents();
  const std::vector<std::string> tails = {
      "  INFO zenvaro: luar", "  INFO request{id=1}: zenvaro::config: dalam 1", "  WARN inner: zenvaro: bersarang",
      "  INFO request{id=1}: zenvaro: kembali"};
  const std::regex time(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z)");
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_TRUE(std::regex_search(lines[i], time)) << lines[i];
    EXPECT_EQ(lines[i].substr(27), tails[i]);
    const std::string stamp = lines[i].substr(0, 27);
    // The stamp must lie between the times taken just before and after logging.
    EXPECT_LE(before, stamp);  // UTC, not local time
    EXPECT_LE(stamp, after);
  }
}

TEST(Write, LinesFromManyThreadsNeverInterleave) {
  TempFile file;
  zl::install(zl::Filter::parse("trace", ignore_nothing), false, file.fd());
  constexpr int kThreads = 8;
  constexpr int kLines = 500;
  const std::string padding(300, 'x');
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Each thread has its own span, declared before the guard so that it outlives it. A span
      // shared between threads would show up as a mismatch of the first two numbers below.
      const std::string span = "t" + std::to_string(t);
      zl::SpanGuard guard(span);
      for (int i = 0; i < kLines; ++i) zl::info("zenvaro", "{}-{}-{}", t, i, padding);
    });
  }
  // Joining first ensures that no thread still logs when the logger is switched over and the file
  // is read.
  for (auto& th : threads) th.join();
  zl::install(zl::Filter::default_filter(), false, -1);

  // Anchored at both ends with exactly 300 x characters, so a line cut or mixed with another
  // cannot match.
  const std::regex shape(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z  INFO t(\d+): zenvaro: (\d+)-(\d+)-x{300}$)");
  std::set<std::pair<int, int>> seen;
  for (const auto& line : file.lines()) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, shape)) << line;
    EXPECT_EQ(m[1], m[2]);
    seen.emplace(std::stoi(m[2]), std::stoi(m[3]));
  }
  // The set merges duplicates, so 8 times 500 entries means each of the 4000 thread and line pairs
  // arrived.
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kLines));
}

}  // namespace
