#include "http/multipart.hpp"

#include <algorithm>
#include <cctype>
#include <utility>

namespace zenvaro::http {

namespace {

constexpr std::size_t kChunk = 64 * 1024;

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view trim_ows(std::string_view v) {
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
  return v;
}

// The parameters of `form-data; name="x"; filename="y"`. A quoted value runs to the
// next double quote, as browsers write it (they encode a quote inside as %22). False
// when the value does not parse.
bool parse_disposition(std::string_view v, std::optional<std::string>& name, std::optional<std::string>& filename) {
  auto skip_ows = [&] {
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  };
  auto token = [&] {
    std::size_t n = 0;
    while (n < v.size() && v[n] != ';' && v[n] != '=' && v[n] != ' ' && v[n] != '\t' && v[n] != '"') ++n;
    auto t = v.substr(0, n);
    v.remove_prefix(n);
    return t;
  };
  skip_ows();
  if (token().empty()) return false;
  for (;;) {
    skip_ows();
    if (v.empty()) return true;
    if (v.front() != ';') return false;
    v.remove_prefix(1);
    skip_ows();
    if (v.empty()) return true;
    auto key = token();
    skip_ows();
    if (key.empty() || v.empty() || v.front() != '=') return false;
    v.remove_prefix(1);
    skip_ows();
    std::string value;
    if (!v.empty() && v.front() == '"') {
      auto close = v.find('"', 1);
      if (close == std::string_view::npos) return false;
      value.assign(v.substr(1, close - 1));
      v.remove_prefix(close + 1);
    } else {
      value.assign(token());
    }
    if (iequals(key, "name") && !name) name = std::move(value);
    else if (iequals(key, "filename") && !filename) filename = std::move(value);
  }
}

}  // namespace

MultipartReader::MultipartReader(std::string boundary, Pull pull)
    : delimiter_("\r\n--" + boundary), pull_(std::move(pull)) {
  // The first boundary may open the body: read as if a line break stood before it,
  // and what precedes it (the preamble) as the content of a part that nobody wants.
  buf_ = "\r\n";
  if (boundary.empty()) state_ = State::Failed;
  // Room for a header block and a chunk after the part of the buffer kept back, once.
  buf_.reserve(kChunk + kMaxHeaderBytes + delimiter_.size() + 2);
}

void MultipartReader::fail() {
  state_ = State::Failed;
  name_.reset();
  filename_.reset();
}

MultipartReader::Fill MultipartReader::fill() {
  if (eof_) return Fill::End;
  if (pos_ > 0) {
    buf_.erase(0, pos_);
    pos_ = 0;
  }
  const std::size_t old = buf_.size();
  std::ptrdiff_t got = 0;
  // The new bytes go straight behind the old ones, without clearing the room first.
  buf_.resize_and_overwrite(old + kChunk, [&](char* p, std::size_t) {
    got = pull_ ? pull_(p + old, kChunk) : 0;
    if (got < 0 || static_cast<std::size_t>(got) > kChunk) return old;
    return old + static_cast<std::size_t>(got);
  });
  if (got < 0 || static_cast<std::size_t>(got) > kChunk) return Fill::Fault;
  if (got == 0) {
    eof_ = true;
    return Fill::End;
  }
  return Fill::More;
}

bool MultipartReader::walk_content(std::string* out) {
  if (at_blank_line_) {
    // The empty line after the headers may itself begin the delimiter: a part without
    // content. Otherwise the content starts after it.
    at_blank_line_ = false;
    while (buf_.size() - pos_ < delimiter_.size()) {
      const Fill f = fill();
      if (f == Fill::Fault) return false;
      if (f == Fill::End) break;
    }
    if (std::string_view(buf_).substr(pos_).starts_with(delimiter_)) {
      content_done_ = true;
      return true;
    }
    pos_ += 2;
  }
  while (!content_done_) {
    std::string_view view(buf_);
    auto at = view.find(delimiter_, pos_);
    if (at != std::string_view::npos) {
      if (out) out->append(view.substr(pos_, at - pos_));
      pos_ = at;
      content_done_ = true;
      break;
    }
    // Everything but a tail that could still begin the delimiter is content.
    const std::size_t keep = delimiter_.size() - 1;
    if (buf_.size() > pos_ + keep) {
      const std::size_t upto = buf_.size() - keep;
      if (out) out->append(view.substr(pos_, upto - pos_));
      pos_ = upto;
    }
    if (fill() != Fill::More) return false;  // a fault, or the body ends inside a part
  }
  return true;
}

bool MultipartReader::read_headers() {
  name_.reset();
  filename_.reset();
  // The header block ends with an empty line; it is read whole before it is parsed.
  std::size_t end;
  std::size_t searched = 0;  // bytes after pos_ known to begin no "\r\n\r\n"
  for (;;) {
    std::string_view view(buf_);
    if (view.substr(pos_).starts_with("\r\n")) {
      end = pos_;
      break;
    }
    end = view.find("\r\n\r\n", pos_ + searched);
    if (end != std::string_view::npos) {
      end += 2;
      break;
    }
    // A block within the limit has its blank line within the limit and two bytes.
    if (buf_.size() - pos_ >= kMaxHeaderBytes + 2) return false;
    // Only the last three bytes may begin the end that more bytes complete: a body
    // that comes a byte at a time is searched once, not once a byte.
    searched = buf_.size() - pos_ > 3 ? buf_.size() - pos_ - 3 : 0;
    if (fill() != Fill::More) return false;
  }
  if (end - pos_ > kMaxHeaderBytes) return false;
  std::string_view block = std::string_view(buf_).substr(pos_, end - pos_);
  // A delimiter inside the header block ends the part there: what follows it is no
  // padding and line break, so the body is malformed.
  if (block.find(delimiter_) != std::string_view::npos) return false;
  std::size_t count = 0;
  bool disposition = false;
  while (!block.empty()) {
    auto eol = block.find("\r\n");
    std::string_view line = block.substr(0, eol);
    block.remove_prefix(eol + 2);
    if (++count > kMaxHeaders) return false;
    if (line.empty() || line.front() == ' ' || line.front() == '\t')
      return false;
    auto colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    auto key = line.substr(0, colon);
    if (key.find_first_of(" \t") != std::string_view::npos)
      return false;
    if (iequals(key, "content-disposition")) {
      // A second one is refused even when the first named nothing.
      if (disposition) return false;
      disposition = true;
      if (!parse_disposition(trim_ows(line.substr(colon + 1)), name_, filename_))
        return false;
    }
  }
  pos_ = end;  // at the empty line
  at_blank_line_ = true;
  return true;
}

MultipartReader::Next MultipartReader::next() {
  auto fault = [this] {
    fail();
    return Next::Fault;
  };
  if (state_ == State::Failed) return Next::Fault;
  if (state_ == State::Done) return Next::End;
  state_ = State::Content;  // the content of a part whose headers were read is passed over
  if (!walk_content(nullptr)) return fault();
  // At the delimiter: "--" after it closes the body, otherwise blanks and a line break
  // open the next part.
  pos_ += delimiter_.size();
  content_done_ = false;
  while (buf_.size() - pos_ < 2)
    if (fill() != Fill::More) return fault();
  if (buf_.compare(pos_, 2, "--") == 0) {
    state_ = State::Done;
    name_.reset();
    filename_.reset();
    return Next::End;
  }
  // Transport padding: blanks before the line break, a bounded number of them.
  for (std::size_t padding = 0;;) {
    while (pos_ < buf_.size() && (buf_[pos_] == ' ' || buf_[pos_] == '\t')) {
      ++pos_;
      if (++padding > kMaxHeaderBytes) return fault();
    }
    if (buf_.size() - pos_ >= 2) break;
    if (buf_.size() - pos_ == 1 && buf_[pos_] != '\r') return fault();
    if (fill() != Fill::More) return fault();
  }
  if (buf_.compare(pos_, 2, "\r\n") != 0) return fault();
  pos_ += 2;
  if (!read_headers()) return fault();
  state_ = State::Headers;
  return Next::Part;
}

std::optional<std::string> MultipartReader::read_all() {
  if (state_ == State::Failed) return std::nullopt;
  std::string out;
  if (state_ != State::Headers) return out;
  if (!walk_content(&out)) {
    fail();
    return std::nullopt;
  }
  return out;
}

}  // namespace zenvaro::http
