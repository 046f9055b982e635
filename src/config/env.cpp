#include "config/env.hpp"

#include "util/text.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>
#include <system_error>

namespace zenvaro::config {
namespace {

namespace fs = std::filesystem;

bool is_blank_char(char c) { return c == ' ' || c == '\t'; }

std::string_view trim_blanks(std::string_view s) {
  while (!s.empty() && is_blank_char(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank_char(s.back())) s.remove_suffix(1);
  return s;
}

bool is_valid_name(std::string_view name) {
  if (name.empty()) return false;
  const char first = name.front();
  if (!(first == '_' || (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z'))) return false;
  for (char c : name) {
    const bool ok = c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!ok) return false;
  }
  return true;
}

// After a closing quote only blanks and an optional `#` comment may follow.
bool only_comment_left(std::string_view rest) {
  rest = trim_blanks(rest);
  return rest.empty() || rest.front() == '#';
}

// Parses the value part of a line; nullopt when it is malformed.
std::optional<std::string> parse_value(std::string_view raw) {
  raw = trim_blanks(raw);
  if (raw.empty()) return std::string();

  if (raw.front() == '\'') {
    const auto close = raw.find('\'', 1);
    if (close == std::string_view::npos || !only_comment_left(raw.substr(close + 1))) return std::nullopt;
    return std::string(raw.substr(1, close - 1));
  }

  if (raw.front() == '"') {
    std::string out;
    for (std::size_t i = 1; i < raw.size(); ++i) {
      const char c = raw[i];
      if (c == '"') {
        if (!only_comment_left(raw.substr(i + 1))) return std::nullopt;
        return out;
      }
      if (c == '\\' && i + 1 < raw.size()) {
        const char next = raw[i + 1];
        switch (next) {
          case 'n': out += '\n'; ++i; continue;
          case '"': out += '"'; ++i; continue;
          case '\\': out += '\\'; ++i; continue;
          default: break;  // any other backslash stays as written
        }
      }
      out += c;
    }
    return std::nullopt;  // unterminated
  }

  // Unquoted: a `#` after a blank starts a comment.
  for (std::size_t i = 1; i < raw.size(); ++i) {
    if (raw[i] == '#' && is_blank_char(raw[i - 1])) {
      raw = raw.substr(0, i);
      break;
    }
  }
  return std::string(trim_blanks(raw));
}

// Applies one line; false when the line cannot be parsed.
bool apply_line(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  line = trim_blanks(line);
  if (line.empty() || line.front() == '#') return true;

  constexpr std::string_view kExport = "export";
  if (line.starts_with(kExport) && line.size() > kExport.size() && is_blank_char(line[kExport.size()])) {
    line = trim_blanks(line.substr(kExport.size()));
  }

  const auto eq = line.find('=');
  if (eq == std::string_view::npos) return false;
  const std::string name(trim_blanks(line.substr(0, eq)));
  if (!is_valid_name(name)) return false;
  auto value = parse_value(line.substr(eq + 1));
  // The environment holds C strings: a value with a NUL byte would be cut short there.
  if (!value || value->find('\0') != std::string::npos) return false;

  if (std::getenv(name.c_str()) == nullptr) ::setenv(name.c_str(), value->c_str(), 0);
  return true;
}

// False when the file cannot be read.
bool load_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::ostringstream buf;
  buf << in.rdbuf();
  if (in.bad()) return false;
  const std::string content = buf.str();

  std::string_view rest(content);
  while (!rest.empty()) {
    const auto nl = rest.find('\n');
    if (!apply_line(rest.substr(0, nl))) break;
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  return true;
}

}  // namespace

std::optional<fs::path> load_dotenv(const fs::path& start) {
  std::error_code ec;
  fs::path dir = fs::absolute(start, ec);
  if (ec) return std::nullopt;
  dir = dir.lexically_normal();
  if (!dir.has_filename() && dir.has_relative_path()) dir = dir.parent_path();  // "a/b/" -> "a/b"
  while (true) {
    const fs::path candidate = dir / ".env";
    if (fs::is_regular_file(candidate, ec)) {
      // The first file found is the only one looked at, readable or not.
      if (!load_file(candidate)) return std::nullopt;
      return candidate;
    }
    const fs::path parent = dir.parent_path();
    if (parent == dir || parent.empty()) return std::nullopt;
    dir = parent;
  }
}

std::optional<fs::path> load_dotenv() {
  std::error_code ec;
  const fs::path cwd = fs::current_path(ec);
  if (ec) return std::nullopt;
  return load_dotenv(cwd);
}

std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr) return std::nullopt;
  std::string_view s(v);
  if (!text::is_valid_utf8(s)) return std::nullopt;
  return std::string(s);
}

}  // namespace zenvaro::config
