#include "config/env.hpp"
#include "config/settings.hpp"
#include "log/log.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
namespace zc = zenvaro::config;
namespace zl = zenvaro::log;

namespace {

// Sets or unsets variables for one test and puts the old values back.
class EnvGuard {
 public:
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
  static void set(const char* name, const char* value) {
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

std::optional<std::string> getenv_str(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::optional<std::string>(v) : std::nullopt;
}

class TempDir {
 public:
  TempDir() {
    char name[] = "/tmp/zv_config_test_XXXXXX";
    path_ = ::mkdtemp(name);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  fs::path make(const fs::path& rel) const {
    fs::create_directories(path_ / rel);
    return path_ / rel;
  }
  void write(const fs::path& rel, const std::string& content) const {
    std::ofstream(path_ / rel, std::ios::binary) << content;
  }

 private:
  fs::path path_;
};

// Routes the process log into a temporary file for one test.
class LogCapture {
 public:
  LogCapture() {
    char name[] = "/tmp/zv_config_log_XXXXXX";
    fd_ = ::mkstemp(name);
    path_ = name;
    zl::install(zl::Filter::default_filter(), false, fd_);
  }
  ~LogCapture() {
    zl::install(zl::Filter::default_filter(), false, -1);
    ::close(fd_);
    ::unlink(path_.c_str());
  }
  std::string text() const {
    std::ifstream in(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  int fd_;
  std::string path_;
};

// --- .env -------------------------------------------------------------------

TEST(Dotenv, FoundInAParentFolderAndTheNearestFileWins) {
  EnvGuard guard({"ZVT_FROM_ROOT", "ZVT_FROM_A"});
  EnvGuard::set("ZVT_FROM_ROOT", nullptr);
  EnvGuard::set("ZVT_FROM_A", nullptr);
  TempDir dir;
  const fs::path start = dir.make("a/b/c");
  dir.write(".env", "ZVT_FROM_ROOT=root\n");

  EXPECT_EQ(zc::load_dotenv(start), dir.path() / ".env");
  EXPECT_EQ(getenv_str("ZVT_FROM_ROOT"), "root");

  EnvGuard::set("ZVT_FROM_ROOT", nullptr);
  dir.write("a/.env", "ZVT_FROM_A=a\n");
  EXPECT_EQ(zc::load_dotenv(start.string() + "/"), dir.path() / "a/.env");
  EXPECT_EQ(getenv_str("ZVT_FROM_A"), "a");
  EXPECT_EQ(getenv_str("ZVT_FROM_ROOT"), std::nullopt);  // only the first file found is read
}

TEST(Dotenv, NoFileAnywhereLoadsNothing) {
  TempDir dir;
  const fs::path start = dir.make("x/y");
  for (fs::path p = dir.path(); ; p = p.parent_path()) {
    if (fs::exists(p / ".env")) GTEST_SKIP() << "a .env above the temp folder: " << p;
    if (p == p.parent_path()) break;
  }
  EXPECT_EQ(zc::load_dotenv(start), std::nullopt);
}

TEST(Dotenv, SyntaxAndExistingVariablesWin) {
  const std::vector<std::pair<const char*, std::optional<std::string>>> expected = {
      {"ZVT_PLAIN", "plain"},
      {"ZVT_EXPORTED", "yes"},
      {"ZVT_SPACED", "spaced value"},
      {"ZVT_COMMENT", "value"},
      {"ZVT_HASH", "a#b"},
      {"ZVT_DQ", "double # not a comment"},
      {"ZVT_ESC", "line1\nline2 \"q\" back\\slash"},
      {"ZVT_SQ", "single \\n $literal"},
      {"ZVT_QUOTED_COMMENT", "q"},
      {"ZVT_EMPTY", ""},
      {"ZVT_CRLF", "crlf"},
      {"ZVT_EXISTING", "from-env"},
      {"ZVT_EXISTING_EMPTY", ""},
      {"ZVT_TWICE", "first"},
  };
  std::vector<std::string> names;
  for (const auto& [n, v] : expected) names.emplace_back(n);
  EnvGuard guard(names);
  for (const auto& n : names) ::unsetenv(n.c_str());
  EnvGuard::set("ZVT_EXISTING", "from-env");
  EnvGuard::set("ZVT_EXISTING_EMPTY", "");

  TempDir dir;
  dir.write(".env",
            "# a comment\n"
            "\n"
            "ZVT_PLAIN=plain\n"
            "export ZVT_EXPORTED=yes\n"
            "  ZVT_SPACED =   spaced value   \n"
            "ZVT_COMMENT=value # trailing comment\n"
            "ZVT_HASH=a#b\n"
            "ZVT_DQ=\"double # not a comment\"\n"
            "ZVT_ESC=\"line1\\nline2 \\\"q\\\" back\\\\slash\"\n"
            "ZVT_SQ='single \\n $literal'\n"
            "ZVT_QUOTED_COMMENT='q'   # after quotes\n"
            "ZVT_EMPTY=\n"
            "ZVT_CRLF=crlf\r\n"
            "ZVT_EXISTING=from-file\n"
            "ZVT_EXISTING_EMPTY=from-file\n"
            "ZVT_TWICE=first\n"
            "ZVT_TWICE=second\n");
  ASSERT_TRUE(zc::load_dotenv(dir.path()));
  for (const auto& [n, v] : expected) EXPECT_EQ(getenv_str(n), v) << n;
}

TEST(Dotenv, AnUnparsableLineEndsLoadingButEarlierLinesStay) {
  const std::vector<std::string> bad_lines = {
      "ZVT_NO_EQUALS", "1ZVT=starts with a digit", "ZVT-DASH=x", "=no name", "ZVT_OPEN=\"unterminated",
      "ZVT_OPEN='unterminated", "ZVT_TAIL=\"quoted\" junk",
  };
  for (const auto& bad : bad_lines) {
    EnvGuard guard({"ZVT_BEFORE", "ZVT_AFTER"});
    EnvGuard::set("ZVT_BEFORE", nullptr);
    EnvGuard::set("ZVT_AFTER", nullptr);
    TempDir dir;
    dir.write(".env", "ZVT_BEFORE=1\n" + bad + "\nZVT_AFTER=2\n");
    EXPECT_TRUE(zc::load_dotenv(dir.path())) << bad;
    EXPECT_EQ(getenv_str("ZVT_BEFORE"), "1") << bad;
    EXPECT_EQ(getenv_str("ZVT_AFTER"), std::nullopt) << bad;
  }
}

// Found by fuzz/dotenv_fuzz.cpp: a NUL byte cut the value short ("abc" for "abc\0def"),
// which would silently shorten a JWT_SECRET. Such a line now ends the loading.
TEST(Dotenv, AValueHoldingNulIsNotCutShortButEndsLoading) {
  using namespace std::string_literals;
  for (const std::string& value : {"abc\0def"s, "'abc\0def'"s, "\"abc\0def\""s, "\0"s}) {
    EnvGuard guard({"ZVT_BEFORE", "ZVT_NUL", "ZVT_AFTER"});
    for (const char* n : {"ZVT_BEFORE", "ZVT_NUL", "ZVT_AFTER"}) EnvGuard::set(n, nullptr);
    TempDir dir;
    dir.write(".env", "ZVT_BEFORE=1\nZVT_NUL=" + value + "\nZVT_AFTER=2\n");
    EXPECT_TRUE(zc::load_dotenv(dir.path()));
    EXPECT_EQ(getenv_str("ZVT_BEFORE"), "1");
    EXPECT_EQ(getenv_str("ZVT_NUL"), std::nullopt) << value.size();
    EXPECT_EQ(getenv_str("ZVT_AFTER"), std::nullopt) << value.size();
  }
}

TEST(Env, AbsentWhenUnsetOrNotUtf8) {
  EnvGuard guard({"ZVT_ENV"});
  EnvGuard::set("ZVT_ENV", nullptr);
  EXPECT_EQ(zc::env("ZVT_ENV"), std::nullopt);
  EnvGuard::set("ZVT_ENV", "");
  EXPECT_EQ(zc::env("ZVT_ENV"), "");
  EnvGuard::set("ZVT_ENV", "apotek ✓");
  EXPECT_EQ(zc::env("ZVT_ENV"), "apotek ✓");
  EnvGuard::set("ZVT_ENV", "bad \xff\xfe");
  EXPECT_EQ(zc::env("ZVT_ENV"), std::nullopt);
}

// --- database URL -----------------------------------------------------------

TEST(SamarkanDatabaseUrl, HidesOnlyThePassword) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"mysql://root:rahasia@127.0.0.1:3308/rodevarivede", "mysql://root:****@127.0.0.1:3308/rodevarivede"},
      {"mysql://app:pa:ss@w@rd@db.local:3306/x", "mysql://app:****@db.local:3306/x"},
      {"mysql://app:@db:3306/x", "mysql://app:****@db:3306/x"},
      {"mysql://127.0.0.1:3308/rodevarivede", "mysql://127.0.0.1:3308/rodevarivede"},
      {"mysql://root@127.0.0.1:3308/rodevarivede", "mysql://root@127.0.0.1:3308/rodevarivede"},
      {"root:secret@host/db", "root:****@host/db"},
      {"user:pw@host//path", "user:pw@host//path"},  // the search starts after "//"
      {"", ""},
  };
  for (const auto& [url, masked] : cases) EXPECT_EQ(zc::samarkan_database_url(url), masked) << url;
}

TEST(AmbilDatabaseUrl, UsesANonBlankValueUntrimmedElseTheDefault) {
  EnvGuard guard({"DATABASE_URL"});
  const std::string kDefaultLine =
      " INFO zenvaro::config: 🔗 Menggunakan default DATABASE_URL: mysql://root@127.0.0.1:3308/rodevarivede\n";
  for (const char* value : {static_cast<const char*>(nullptr), "", " \t ", "\xe3\x80\x80", "mysql://a:b@\xff/x"}) {
    EnvGuard::set("DATABASE_URL", value);
    LogCapture log;
    EXPECT_EQ(zc::ambil_database_url(), zc::kDefaultDatabaseUrl);
    const std::string text = log.text();
    EXPECT_TRUE(text.ends_with(kDefaultLine)) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
  }

  const std::string url = "  mysql://app:s3cret@db:3306/apotek ";
  EnvGuard::set("DATABASE_URL", url.c_str());
  LogCapture log;
  EXPECT_EQ(zc::ambil_database_url(), url);
  const std::string text = log.text();
  EXPECT_NE(text.find(" INFO zenvaro::config: 🔗 Menggunakan DATABASE_URL dari environment / .env: "
                      "  mysql://app:****@db:3306/apotek \n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("s3cret"), std::string::npos);
}

// --- port -------------------------------------------------------------------

TEST(ParsePort, AcceptsOnlyAnOptionalPlusAndDigitsUpTo65535) {
  const std::vector<std::pair<const char*, std::uint16_t>> cases = {
      {"9000", 9000}, {"+9000", 9000}, {"09000", 9000}, {"00000000000000000000009000", 9000},
      {"65535", 65535}, {"0", 0}, {"+0", 0},
      {nullptr, 8088}, {"", 8088}, {"+", 8088}, {"-1", 8088}, {" 9000", 8088}, {"9000 ", 8088},
      {"90 00", 8088}, {"abc", 8088}, {"9000a", 8088}, {"0x10", 8088}, {"++1", 8088},
      {"65536", 8088}, {"99999999999999999999999999", 8088},
  };
  for (const auto& [value, port] : cases) EXPECT_EQ(zc::parse_port(value), port) << (value ? value : "<absent>");
}

TEST(BacaPort, ReadsPort) {
  EnvGuard guard({"PORT"});
  EnvGuard::set("PORT", "9123");
  EXPECT_EQ(zc::baca_port(), 9123);
  EnvGuard::set("PORT", nullptr);
  EXPECT_EQ(zc::baca_port(), 8088);
}

// --- signing key ------------------------------------------------------------

TEST(KunciJwt, SecretWhenNonBlankElseOneRandomKeyPerProcess) {
  EnvGuard guard({"JWT_SECRET"});

  EnvGuard::set("JWT_SECRET", nullptr);
  const std::string lazy = zc::ambil_kunci_jwt();  // drawn without siapkan
  EXPECT_EQ(lazy.size(), 32u);

  {
    LogCapture log;
    zc::siapkan_kunci_jwt();
    const std::string text = log.text();
    EXPECT_NE(text.find(" WARN zenvaro: ⚠️ JWT_SECRET tidak diatur: memakai kunci acak sementara; token login tidak "
                        "berlaku lagi setelah server dimulai ulang\n"),
              std::string::npos)
        << text;
  }
  for (const char* blank : {static_cast<const char*>(nullptr), "", "   ", "\t\n"}) {
    EnvGuard::set("JWT_SECRET", blank);
    EXPECT_EQ(zc::ambil_kunci_jwt(), lazy) << (blank ? "blank" : "unset");
  }

  for (const char* secret : {"rahasia-tim", "  padded  "}) {
    EnvGuard::set("JWT_SECRET", secret);
    EXPECT_EQ(zc::ambil_kunci_jwt(), secret);
    LogCapture log;
    zc::siapkan_kunci_jwt();
    EXPECT_EQ(log.text(), "");
  }
}

}  // namespace
