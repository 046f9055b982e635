// fuzz-sources: src/config/env.cpp src/util/text.cpp
// fuzz-link: -lutf8proc -lfmt -Wl,--wrap=getenv -Wl,--wrap=setenv
// fuzz-options: -max_len=4096
// The .env reader. The input is the file; it is written to a folder of its own and
// loaded. The reader's getenv and setenv are wrapped into a map (the real environment
// would keep every value ever set), holding two variables set beforehand. What it adds
// is what a reference of the rules adds: lines split at '\n' (a '\r' before it dropped),
// blank and '#' lines skipped, an optional "export ", a name of letters, digits and '_'
// not starting with a digit, '=', a value bare (a '#' after a blank starts a comment),
// in single quotes (as written) or in double quotes (\n, \" and \\ escaped), then only
// blanks or a comment; the first line that fails ends the loading; a variable already
// set keeps its value. Each value written again as a line of its own reads the same.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "config/env.hpp"
#include "fuzz_support.hpp"

namespace {

using fuzz::shown;
namespace fs = std::filesystem;

std::map<std::string, std::string>& fake_env() {
  static auto* env = new std::map<std::string, std::string>;
  return *env;
}

// Variables present before the file is read.
const std::map<std::string, std::string> kPreset = {{"ZVF_SET", "from-env"}, {"ZVF_EMPTY", ""}};

}  // namespace

// While the reader runs, its getenv and setenv see the map alone; --wrap binds only the
// references of the objects linked here, and the flag keeps the fuzzer's own calls out.
static bool g_reading = false;

extern "C" char* __real_getenv(const char* name);
extern "C" int __real_setenv(const char* name, const char* value, int overwrite);
extern "C" char* __wrap_getenv(const char* name) {
  if (!g_reading) return __real_getenv(name);
  auto& env = fake_env();
  auto it = env.find(name);
  return it == env.end() ? nullptr : it->second.data();
}
extern "C" int __wrap_setenv(const char* name, const char* value, int overwrite) {
  if (!g_reading) return __real_setenv(name, value, overwrite);
  auto& env = fake_env();
  if (overwrite || !env.contains(name)) env[name] = value;
  return 0;
}

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

bool name_ok(std::string_view n) {
  auto letter = [](char c) { return c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (n.empty() || !letter(n[0])) return false;
  for (char c : n)
    if (!letter(c) && !(c >= '0' && c <= '9')) return false;
  return true;
}

bool only_comment(std::string_view rest) {
  rest = trimmed(rest);
  return rest.empty() || rest[0] == '#';
}

// The value part of a line by the rules; nullopt when the line fails.
std::optional<std::string> value_of(std::string_view raw) {
  raw = trimmed(raw);
  std::string out;
  if (!raw.empty() && raw[0] == '\'') {
    auto close = raw.find('\'', 1);
    if (close == std::string_view::npos || !only_comment(raw.substr(close + 1))) return std::nullopt;
    out = raw.substr(1, close - 1);
  } else if (!raw.empty() && raw[0] == '"') {
    std::size_t i = 1;
    for (;; ++i) {
      if (i >= raw.size()) return std::nullopt;
      if (raw[i] == '"') break;
      if (raw[i] == '\\' && i + 1 < raw.size() && std::strchr("n\"\\", raw[i + 1]) && raw[i + 1] != '\0') {
        out += raw[i + 1] == 'n' ? '\n' : raw[i + 1];
        ++i;
      } else {
        out += raw[i];
      }
    }
    if (!only_comment(raw.substr(i + 1))) return std::nullopt;
  } else {
    std::size_t end = raw.size();
    for (std::size_t i = 1; i < raw.size(); ++i)
      if (raw[i] == '#' && blank(raw[i - 1])) {
        end = i;
        break;
      }
    out = trimmed(raw.substr(0, end));
  }
  // The environment holds C strings: a value with a NUL cannot be set as written.
  if (out.find('\0') != std::string::npos) return std::nullopt;
  return out;
}

std::map<std::string, std::string> reference_load(std::string_view file) {
  std::map<std::string, std::string> env = kPreset;
  std::size_t start = 0;
  while (start < file.size()) {
    std::size_t nl = file.find('\n', start);
    std::string_view line = file.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    start = nl == std::string_view::npos ? file.size() : nl + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = trimmed(line);
    if (line.empty() || line[0] == '#') continue;
    if (line.size() > 6 && line.substr(0, 6) == "export" && blank(line[6])) line = trimmed(line.substr(6));
    auto eq = line.find('=');
    if (eq == std::string_view::npos) break;
    std::string name(trimmed(line.substr(0, eq)));
    if (!name_ok(name)) break;
    auto value = value_of(line.substr(eq + 1));
    if (!value) break;
    env.emplace(name, *value);  // a name already there keeps its value
  }
  return env;
}

// A line that sets `name` to `value`, in the quotes that fit it.
std::string line_for(const std::string& name, const std::string& value) {
  if (value.find('\'') == std::string::npos && value.find('\n') == std::string::npos) return name + "='" + value + "'";
  std::string out = name + "=\"";
  for (char c : value) {
    if (c == '\n') out += "\\n";
    else if (c == '"' || c == '\\') out += std::string("\\") + c;
    else out += c;
  }
  return out + "\"";
}

const fs::path& folder() {
  static const fs::path dir = fuzz::scratch_folder("dotenv_fuzz");
  return dir;
}

std::map<std::string, std::string> load(std::string_view file) {
  {
    std::ofstream out(folder() / ".env", std::ios::binary | std::ios::trunc);
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
  }
  fake_env() = kPreset;
  g_reading = true;
  auto found = zenvaro::config::load_dotenv(folder());
  g_reading = false;
  FUZZ_REQUIRE(found && *found == folder() / ".env", "the .env in the start folder is the one read", shown(file));
  return fake_env();
}

std::string shown_env(const std::map<std::string, std::string>& env) {
  std::string out;
  for (const auto& [k, v] : env) out += k + "=" + shown(v) + " ";
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view file(reinterpret_cast<const char*>(data), size);
  const auto got = load(file);
  const auto want = reference_load(file);
  FUZZ_REQUIRE(got == want, "the .env reader sets what the rules set",
               shown(file) + "\n    got  " + shown_env(got) + "\n    want " + shown_env(want));

  std::string again;
  for (const auto& [k, v] : got)
    if (!kPreset.contains(k)) again += line_for(k, v) + "\n";
  FUZZ_REQUIRE(load(again) == got, "the values written as lines again read the same", shown(again));
  return 0;
}
