// fuzz-sources: src/http/multipart.cpp
// fuzz-options: -max_len=40000
// The multipart/form-data part reader. The first byte of an input picks the size of the
// pieces the body arrives in (low four bits) and which parts are read or passed over
// (high four), the second the body limit (a share of the body, or none), the next up
// to 8 bytes (to a line feed) are the boundary, the rest is the body.
//
// A plain reference cuts the body at every delimiter (CRLF "--" boundary, the body read
// as if a CRLF stood before it) and checks each part's framing and header lines. The
// reader must give the parts the reference finds, each content exactly the bytes
// between its header block and the next delimiter, so that no part straddles a
// boundary; it must fault where the reference faults, and may fault otherwise only at
// a Content-Disposition (whose parameters the reference does not parse) or when the
// body limit stops the body. It never asks for more of the body after its end or a
// failure, and never reads more than one piece beyond the bytes it needed for an
// answer: a body that ends or fails past that point does not change what it read. Its
// answers do not depend on how the body is cut into pieces.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.hpp"
#include "http/multipart.hpp"

namespace {

using zenvaro::http::MultipartReader;
using Next = MultipartReader::Next;
using fuzz::shown;

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lc = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lc(a[i]) != lc(b[i])) return false;
  }
  return true;
}

// ---- the reference, over v = CRLF + body; offsets are in v ----

enum class Verdict { Ok, Fault, Maybe };

struct RefPart {
  std::size_t needed = 0;  // bytes of v that decide the headers: through the blank line
  Verdict headers = Verdict::Ok;
  bool has_disposition = false;
  bool terminated = false;  // a delimiter follows the content
  std::string content;
  std::size_t content_needed = 0;  // through that delimiter
};

struct Reference {
  bool preamble_terminated = false;
  std::vector<RefPart> parts;
  // How the walk ends after the last part: the closing delimiter, or a fault in the
  // framing of the part that would come next.
  bool closed = false;
  std::size_t close_needed = 0;
};

Verdict header_lines(std::string_view block, bool& has_disposition) {
  has_disposition = false;
  if (block.size() > MultipartReader::kMaxHeaderBytes) return Verdict::Fault;
  std::size_t count = 0;
  while (!block.empty()) {
    const std::size_t eol = block.find("\r\n");  // the block ends with one
    const std::string_view line = block.substr(0, eol);
    block.remove_prefix(eol + 2);
    if (++count > MultipartReader::kMaxHeaders) return Verdict::Fault;
    if (line.empty() || line[0] == ' ' || line[0] == '\t') return Verdict::Fault;
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return Verdict::Fault;
    const std::string_view key = line.substr(0, colon);
    if (key.find_first_of(" \t") != std::string_view::npos) return Verdict::Fault;
    if (iequals(key, "content-disposition")) {
      if (has_disposition) return Verdict::Fault;
      has_disposition = true;
    }
  }
  return has_disposition ? Verdict::Maybe : Verdict::Ok;
}

Reference reference(std::string_view v, std::string_view boundary) {
  Reference r;
  if (boundary.empty()) return r;
  const std::string d = "\r\n--" + std::string(boundary);
  std::size_t at = v.find(d);
  if (at == std::string_view::npos) return r;
  r.preamble_terminated = true;
  for (;;) {
    std::size_t q = at + d.size();
    if (v.substr(q, 2) == "--") {
      r.closed = true;
      r.close_needed = q + 2;
      return r;
    }
    std::size_t padding = 0;
    while (q < v.size() && (v[q] == ' ' || v[q] == '\t')) ++q, ++padding;
    if (padding > MultipartReader::kMaxHeaderBytes || v.substr(q, 2) != "\r\n") return r;
    const std::size_t h = q + 2;
    std::size_t blank;
    if (v.substr(h, 2) == "\r\n") {
      blank = h;
    } else {
      const std::size_t e = v.find("\r\n\r\n", h);
      if (e == std::string_view::npos) return r;
      blank = e + 2;
    }
    RefPart p;
    p.needed = blank + 2;
    p.headers = header_lines(v.substr(h, blank - h), p.has_disposition);
    // A delimiter inside the header block would make the part straddle a boundary.
    const std::size_t inside = v.find(d, h);
    if (inside < blank) p.headers = Verdict::Fault;
    std::size_t start = blank;
    std::size_t next = v.substr(blank).starts_with(d) ? blank : v.find(d, blank + 2);
    if (next != blank) start = blank + 2;
    if (next != std::string_view::npos) {
      p.terminated = true;
      p.content.assign(v.substr(start, next - start));
      p.content_needed = next + d.size();
    }
    const bool go_on = p.headers != Verdict::Fault && p.terminated;
    r.parts.push_back(std::move(p));
    if (!go_on) return r;
    at = next;
  }
}

// ---- the reader, over a body handed out in pieces, with a limit ----

struct Source {
  std::string_view body;
  std::size_t step;
  std::size_t limit;  // the body fails once a byte past it is asked for
  std::size_t pos = 0;
  bool ended = false;
  bool failed = false;
  bool asked_after_end = false;
};

struct Event {
  enum Kind { Part, End, Fault, Content, NoContent } kind;
  std::optional<std::string> name;
  std::string content;
  std::size_t pulled = 0;  // bytes of the body taken so far
  bool failed = false;     // the body had failed by then
  bool operator==(const Event& o) const { return kind == o.kind && name == o.name && content == o.content; }
};

std::vector<Event> run(std::string_view boundary, Source& src, unsigned mask) {
  MultipartReader r(std::string(boundary), [&src](char* out, std::size_t n) -> std::ptrdiff_t {
    if (src.ended || src.failed) src.asked_after_end = true;
    if (n == 0) return 0;
    if (src.pos >= src.limit && src.pos < src.body.size()) {
      src.failed = true;
      return -1;
    }
    const std::size_t k = std::min({n, src.step, src.body.size() - src.pos, src.limit - src.pos});
    std::copy_n(src.body.data() + src.pos, k, out);
    src.pos += k;
    if (k == 0) src.ended = true;
    return static_cast<std::ptrdiff_t>(k);
  });
  std::vector<Event> out;
  auto note = [&](Event::Kind kind, std::optional<std::string> name = std::nullopt, std::string content = {}) {
    out.push_back(Event{kind, std::move(name), std::move(content), src.pos, src.failed});
  };
  for (unsigned i = 0;; ++i) {
    const Next step = r.next();
    if (step == Next::Fault) {
      note(Event::Fault);
      break;
    }
    if (step == Next::End) {
      note(Event::End);
      break;
    }
    note(Event::Part, r.name());
    if ((mask >> (i % 4)) & 1) {
      auto c = r.read_all();
      if (!c) {
        note(Event::NoContent);
        break;
      }
      note(Event::Content, std::nullopt, std::move(*c));
    }
  }
  // Once finished, it stays so and takes nothing more.
  const std::size_t pulled = src.pos;
  const Next again = r.next();
  FUZZ_REQUIRE(again == (out.back().kind == Event::End ? Next::End : Next::Fault), "a finished reader stays finished",
               "");
  FUZZ_REQUIRE(!r.read_all() == (again == Next::Fault), "a finished reader has no content", "");
  FUZZ_REQUIRE(src.pos == pulled && !src.asked_after_end, "nothing is asked of a body after its end or a failure",
               "");
  return out;
}

std::string event_text(const Event& e) {
  static constexpr const char* kKinds[] = {"Part", "End", "Fault", "Content", "NoContent"};
  std::string s = kKinds[e.kind];
  if (e.name) s += " name=" + shown(*e.name);
  if (e.kind == Event::Content) s += " " + shown(e.content);
  return s + " after " + std::to_string(e.pulled);
}

// Checks one run against the reference. `v0` is the offset of the body in v (2).
void check(const std::vector<Event>& ev, const Reference& ref, const Source& src, unsigned mask) {
  constexpr std::size_t v0 = 2;
  std::string where;
  for (const auto& e : ev) where += "\n      " + event_text(e);
  where += "\n    step " + std::to_string(src.step) + ", limit " + std::to_string(src.limit) + " of " +
           std::to_string(src.body.size());
  // An answer that needs `needed` bytes of v: the body limit cannot have stopped it, and
  // at most one piece more than that was taken.
  auto within = [&](const Event& e, std::size_t needed) {
    FUZZ_REQUIRE(needed <= src.limit + v0, "the limit never stops an answer within it", where);
    FUZZ_REQUIRE(e.pulled + v0 < needed + src.step, "no more than one piece is read beyond what an answer needs",
                 "needed " + std::to_string(needed - v0) + where);
  };
  std::size_t k = 0;  // events
  for (std::size_t part = 0;; ++part) {
    FUZZ_REQUIRE(k < ev.size(), "the reader ends with End or a fault", where);
    const Event& e = ev[k++];
    const bool prior_ok = part == 0 ? ref.preamble_terminated : ref.parts[part - 1].terminated;
    const bool have = prior_ok && part < ref.parts.size();
    if (e.kind == Event::Fault) {
      const bool allowed = !prior_ok || (!have && !ref.closed) || (have && ref.parts[part].headers != Verdict::Ok) ||
                           e.failed;
      FUZZ_REQUIRE(allowed, "the reader faults only where the body is at fault or stopped", where);
      return;
    }
    FUZZ_REQUIRE(prior_ok, "a content without a delimiter after it is a fault", where);
    if (e.kind == Event::End) {
      FUZZ_REQUIRE(!have && ref.closed, "End comes at the closing delimiter only", where);
      within(e, ref.close_needed);
      return;
    }
    FUZZ_REQUIRE(e.kind == Event::Part, "next() gives a part, End or a fault", where);
    FUZZ_REQUIRE(have && ref.parts[part].headers != Verdict::Fault,
                 "a part comes only where the framing and header lines are sound and no delimiter is inside them",
                 where);
    const RefPart& p = ref.parts[part];
    FUZZ_REQUIRE(p.has_disposition || !e.name, "a part without Content-Disposition has no name", where);
    within(e, p.needed);
    if (!((mask >> (part % 4)) & 1)) continue;
    FUZZ_REQUIRE(k < ev.size(), "a part read gives its content or a fault", where);
    const Event& c = ev[k++];
    if (c.kind == Event::NoContent) {
      FUZZ_REQUIRE(!p.terminated || c.failed, "a content fails only when no delimiter follows it or the body stops",
                   where);
      return;
    }
    FUZZ_REQUIRE(p.terminated, "a content without a delimiter after it is a fault", where);
    FUZZ_REQUIRE(c.content == p.content,
                 "a content is exactly the bytes between its header block and the next delimiter",
                 "want " + shown(p.content) + where);
    within(c, p.content_needed);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const unsigned control = data[0];
  const unsigned limit_byte = data[1];
  const std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
  const std::size_t eol = std::min<std::size_t>(rest.find('\n'), std::min<std::size_t>(8, rest.size()));
  const std::string_view boundary = rest.substr(0, eol);
  const std::string_view body = rest.substr(std::min(eol + 1, rest.size()));
  const std::size_t step = 1 + (control & 0x0F) * 7;
  const unsigned mask = control >> 4;
  const std::size_t limit = limit_byte >= 0xC0 ? body.size() : body.size() * limit_byte / 0xC0;

  Source whole{body, std::size_t{1} << 20, body.size()};
  Source pieces{body, step, body.size()};
  Source stopped{body, step, limit};
  const std::vector<Event> a = run(boundary, whole, mask);
  const std::vector<Event> b = run(boundary, pieces, mask);
  const std::vector<Event> c = run(boundary, stopped, mask);
  FUZZ_REQUIRE(a == b, "the answers do not depend on the piece size", "step " + std::to_string(step));
  // A header value never holds a CR, nor then does a boundary.
  if (boundary.find('\r') == std::string_view::npos) {
    const std::string v = "\r\n" + std::string(body);
    const Reference ref = reference(v, boundary);
    check(b, ref, pieces, mask);
    check(c, ref, stopped, mask);
  }
  // With a limit, the answers are those without one up to where the body stops.
  for (std::size_t i = 0; i < c.size(); ++i) {
    if (c[i].failed) break;
    FUZZ_REQUIRE(i < b.size() && c[i] == b[i], "a body limit changes nothing before the body stops",
                 "event " + std::to_string(i));
  }
  return 0;
}
