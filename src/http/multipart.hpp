// Reads a multipart/form-data body part by part, as the handler asks, from the
// connection: the next part's headers, then its whole content, or nothing of it (a
// part that is not wanted is passed over when the next one is asked for, not kept).
//
//   http::MultipartReader form(multipart);
//   for (;;) {
//     auto step = form.next();
//     if (step == MultipartReader::Next::Fault) return ... kMultipartError ...;
//     if (step == MultipartReader::Next::End) break;
//     if (form.name() == "file") { std::optional<std::string> bytes = form.read_all(); ... }
//   }
//
// Every fault (a malformed body, a body cut short, one past the body limit) is the
// one text kMultipartError.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zenvaro::http {

struct Multipart;

inline constexpr std::string_view kMultipartError = "Error parsing `multipart/form-data` request";

class MultipartReader {
 public:
  // The next `n` bytes of the body into `out`, fewer only at its end (0 there); a
  // negative count when the body cannot be read.
  using Pull = std::function<std::ptrdiff_t(char* out, std::size_t n)>;
  enum class Next { Part, End, Fault };

  MultipartReader(std::string boundary, Pull pull);
  // Over the body of a multipart request (http/extract.hpp).
  explicit MultipartReader(Multipart& form);

  // Moves to the next part and reads its headers: Part when there is one, End after the
  // last, Fault (for good) when the body is not well formed or cannot be read.
  Next next();
  // The current part's field name, the `name` parameter of its Content-Disposition;
  // none when it has none.
  const std::optional<std::string>& name() const { return name_; }
  const std::optional<std::string>& filename() const { return filename_; }
  // The whole content of the current part (empty once read); none on a fault.
  std::optional<std::string> read_all();

  // Longest header block of one part, and most header lines.
  static constexpr std::size_t kMaxHeaderBytes = 16 * 1024;
  static constexpr std::size_t kMaxHeaders = 64;

 private:
  enum class State { Content, Headers, Done, Failed };

  enum class Fill { More, End, Fault };
  void fail();
  // More bytes into the buffer.
  Fill fill();
  // Walks the current content up to the next delimiter, appending it to `out` when
  // given; leaves the buffer at the delimiter. False on a fault.
  bool walk_content(std::string* out);
  bool read_headers();

  std::string delimiter_;  // CRLF "--" boundary
  Pull pull_;
  std::string buf_;
  std::size_t pos_ = 0;
  bool eof_ = false;
  bool content_done_ = false;  // the buffer stands at the delimiter after the content
  bool at_blank_line_ = false;  // the buffer stands at the empty line after the headers
  State state_ = State::Content;
  std::optional<std::string> name_;
  std::optional<std::string> filename_;
};

}  // namespace zenvaro::http
