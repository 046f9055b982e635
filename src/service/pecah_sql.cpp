/*
 * Cuts an SQL script into statements in one forward pass, and tells which statements a restore
 * leaves out. The pass is a small state machine: plain text, or inside one of three kinds of
 * quote, where a semicolon or comment sign has no meaning. Text to keep gathers in one buffer,
 * which a semicolon in plain text or the end of the script empties into the result.
 */
#include "service/pecah_sql.hpp"

#include "util/text.hpp"

namespace zenvaro::service {

// Works on bytes: every character that has a meaning here is ASCII, and no byte of a
// multi-byte UTF-8 character is, so the cuts fall where they would between characters.
std::vector<std::string> pecah_pernyataan_sql(std::string_view sql) {
  enum class State { Normal, Single, Double, Backtick };
  std::vector<std::string> out;
  std::string cur;
  State state = State::Normal;
  const std::size_t n = sql.size();
  std::size_t i = 0;

  // Drops a statement that is blank after trimming, so ";;" or a trailing comment adds nothing.
  auto flush = [&] {
    const std::string_view t = text::trim(cur);
    if (!t.empty()) out.emplace_back(t);
    cur.clear();
  };
  auto next_is = [&](char c) { return i + 1 < n && sql[i + 1] == c; };
  auto skip_line = [&] {
    const auto lf = sql.find('\n', i);
    i = lf == std::string_view::npos ? n : lf + 1;
  };

  while (i < n) {
    const char c = sql[i];
    switch (state) {
      case State::Normal: {
        switch (c) {
          case '\'':
            state = State::Single;
            cur += c;
            ++i;
            break;
          case '"':
            state = State::Double;
            cur += c;
            ++i;
            break;
          case '`':
            state = State::Backtick;
            cur += c;
            ++i;
            break;
          case '#':
            skip_line();
            break;
          case '-':
            if (next_is('-')) {
              skip_line();
            } else {
              cur += c;
              ++i;
            }
            break;
          case '/':
            if (!next_is('*')) {
              cur += c;
              ++i;
              break;
            }
            i += 2;
            if (i < n && sql[i] == '!') {
              // Versioned: up to five digits of version, then the body as it stands.
              ++i;
              for (int d = 0; d < 5 && i < n && sql[i] >= '0' && sql[i] <= '9'; ++d) ++i;
              const auto end = sql.find("*/", i);
              if (end == std::string_view::npos) {
                cur.append(sql.substr(i));
                i = n;
              } else {
                cur.append(sql.substr(i, end - i));
                i = end + 2;
              }
            } else {
              const auto end = sql.find("*/", i);
              i = end == std::string_view::npos ? n : end + 2;
            }
            break;
          case ';':
            flush();
            ++i;
            break;
          default: {
            // A run of plain characters at once.
            std::size_t j = i + 1;
            // The stop characters must match the cases above; one missing here would be swallowed
            // inside a run and lose its meaning.
            while (j < n) {
              const char d = sql[j];
              if (d == '\'' || d == '"' || d == '`' || d == '#' || d == '-' || d == '/' || d == ';') break;
              ++j;
            }
            cur.append(sql.substr(i, j - i));
            i = j;
          }
        }
        break;
      }
      case State::Single:
      case State::Double: {
        const char q = state == State::Single ? '\'' : '"';
        // Only the first two characters are searched for; the view's length of 2 leaves out the
        // closing zero.
        const char stops[3] = {q, '\\', '\0'};
        const auto j = sql.find_first_of(std::string_view(stops, 2), i);
        if (j == std::string_view::npos) {
          cur.append(sql.substr(i));
          i = n;
          break;
        }
        cur.append(sql.substr(i, j - i + 1));
        i = j + 1;
        // In 'it\'s' the quote after the backslash is copied here and the text stays open; in
        // 'it''s' the branch below does the same for the pair.
        if (sql[j] == '\\') {
          if (i < n) cur += sql[i++];  // escaped: taken without meaning
        } else if (i < n && sql[i] == q) {
          cur += q;  // doubled: part of the text
          ++i;
        } else {
          state = State::Normal;
        }
        break;
      }
      case State::Backtick: {
        // A backslash means nothing here. A doubled backtick closes the name and opens it again at
        // once, so `a``b` is still copied unchanged.
        const auto j = sql.find('`', i);
        if (j == std::string_view::npos) {
          cur.append(sql.substr(i));
          i = n;
        } else {
          cur.append(sql.substr(i, j - i + 1));
          i = j + 1;
          state = State::Normal;
        }
        break;
      }
    }
  }
  // Keeps a last statement that has no semicolon, and whatever an unclosed quote has gathered.
  flush();
  return out;
}

bool dilewati_saat_restore(std::string_view pernyataan) {
  // The first code points decide the prefix: no code point's upper case is empty.
  const std::string awal = text::upper(text::first_code_points(text::trim(pernyataan), 16));
  return awal.starts_with("LOCK TABLES") || awal.starts_with("UNLOCK TABLES");
}

}  // namespace zenvaro::service
