// The multipart/form-data part reader over bodies handed out in pieces of every size.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "http/multipart.hpp"

using zenvaro::http::kMultipartError;
using zenvaro::http::MultipartReader;

namespace {

// A body pulled `step` bytes at a time at most; a failure after `fail_after` bytes.
MultipartReader::Pull pieces(const std::string& body, std::size_t step, std::size_t* taken = nullptr,
                             std::optional<std::size_t> fail_after = std::nullopt) {
  auto pos = std::make_shared<std::size_t>(0);
  return [body, step, pos, taken, fail_after](char* out, std::size_t n) -> std::ptrdiff_t {
    if (fail_after && *pos >= *fail_after) return -1;  // the body limit, say
    const std::size_t k = std::min({n, step, body.size() - *pos});
    std::copy_n(body.data() + *pos, k, out);
    *pos += k;
    if (taken) *taken = *pos;
    return static_cast<std::ptrdiff_t>(k);
  };
}

struct Part {
  std::optional<std::string> name;
  std::optional<std::string> content;  // none: passed over
  bool operator==(const Part&) const = default;
};

using Next = MultipartReader::Next;

// Reads every part, the content of those not named "skip"; none on a fault.
std::optional<std::vector<Part>> read_parts(const std::string& boundary, MultipartReader::Pull pull) {
  MultipartReader r(boundary, std::move(pull));
  std::vector<Part> out;
  for (;;) {
    const Next step = r.next();
    if (step == Next::Fault) return std::nullopt;
    if (step == Next::End) return out;
    Part p{r.name(), std::nullopt};
    if (r.name() != "skip") {
      auto c = r.read_all();
      if (!c) return std::nullopt;
      p.content = std::move(*c);
    }
    out.push_back(std::move(p));
  }
}

const std::string kBody =
    "preamble to ignore\r\n"
    "--XyZ\r\n"
    "Content-Disposition: form-data; name=\"skip\"\r\n"
    "\r\n"
    "- not yet a boundary\r\n--Xy\r\n"
    "--XyZ  \t\r\n"  // transport padding
    "content-disposition: form-data; name=file; filename=\"b.sql\"\r\n"
    "Content-Type: application/sql\r\n"
    "\r\n"
    "SELECT 1;\r\n\r\nSELECT '--XyZ'\r\n"
    "--XyZ\r\n"
    "\r\n"
    "no headers at all\r\n"
    "--XyZ\r\n"
    "Content-Disposition: form-data; name=\"\"\r\n"
    "\r\n"
    "\r\n"
    "--XyZ\r\n"
    "Content-Disposition: form-data; name=\"bare\"\r\n"
    "\r\n"  // no content, not even its line break
    "--XyZ--\r\n"
    "epilogue";

TEST(HttpMultipart, PartsNamesAndContentsWhateverThePieceSize) {
  const std::vector<Part> expected = {
      {"skip", std::nullopt},
      {"file", "SELECT 1;\r\n\r\nSELECT '--XyZ'"},
      {std::nullopt, "no headers at all"},
      {"", ""},
      {"bare", ""},
  };
  for (std::size_t step : {1u, 2u, 3u, 7u, 64u, 100000u}) {
    SCOPED_TRACE(step);
    auto parts = read_parts("XyZ", pieces(kBody, step));
    ASSERT_TRUE(parts);
    EXPECT_EQ(*parts, expected);
  }
}

TEST(HttpMultipart, BodyThatOpensWithTheBoundaryAndLargeContent) {
  const std::string big(300000, 'q');
  const std::string body = "--b\r\nContent-Disposition: form-data; name=\"backup\"\r\n\r\n" + big + "\r\n--b--";
  auto parts = read_parts("b", pieces(body, 65536));
  ASSERT_TRUE(parts);
  ASSERT_EQ(parts->size(), 1u);
  EXPECT_EQ((*parts)[0].content, big);
}

TEST(HttpMultipart, PassedOverContentIsNotKept) {
  // A skipped part of 4 MB goes through a buffer of a few chunks, never whole.
  const std::string body = "--b\r\nContent-Disposition: form-data; name=\"skip\"\r\n\r\n" + std::string(4 << 20, 'x') +
                           "\r\n--b\r\nContent-Disposition: form-data; name=\"file\"\r\n\r\nok\r\n--b--";
  auto parts = read_parts("b", pieces(body, 1 << 20));
  ASSERT_TRUE(parts);
  ASSERT_EQ(parts->size(), 2u);
  EXPECT_EQ((*parts)[1].content, "ok");
}

TEST(HttpMultipart, EveryFaultIsTheOneText) {
  const std::string head = "--b\r\nContent-Disposition: form-data; name=\"file\"\r\n\r\n";
  const std::vector<std::string> bodies = {
      "",                                        // no part at all
      "no boundary anywhere",
      head + "cut short",                        // no closing delimiter
      head + "x\r\n--b",                         // ends right after a delimiter
      head + "x\r\n--bogus\r\n",                 // boundary followed by something else
      "--b\r\nContent-Disposition form-data\r\n\r\nx\r\n--b--",     // header without colon
      "--b\r\n folded: header\r\n\r\nx\r\n--b--",                    // continuation line
      "--b\r\nContent-Disposition: form-data; name=\"x\r\n\r\nx\r\n--b--",  // unclosed quote
      "--b\r\nContent-Disposition: ; name=x\r\n\r\nx\r\n--b--",       // no disposition type
      "--b\r\nX: " + std::string(20000, 'h') + "\r\n\r\nx\r\n--b--",  // header block too long
      "--b\r\nContent-Disposition: form-data; name=a\r\nContent-Disposition: form-data; name=b\r\n\r\nx\r\n--b--",
      // a second disposition after one that named nothing
      "--b\r\nContent-Disposition: form-data\r\nContent-Disposition: form-data; name=\"file\"\r\n\r\nx\r\n--b--",
      // a delimiter inside the header block, with a line after it that reads as a header
      "--b\r\nX: 1\r\n--b: 2\r\nContent-Disposition: form-data; name=file\r\n\r\nx\r\n--b--",
      "--b\r\nContent-Disposition: form-data; name=file\r\n",       // ends inside the headers
  };
  for (const auto& body : bodies) {
    SCOPED_TRACE(testing::PrintToString(body.substr(0, 80)));
    auto parts = read_parts("b", pieces(body, 5));
    EXPECT_FALSE(parts);
  }
  // A failure of the body itself (the limit) is a fault too, and so is every call after it.
  MultipartReader r("b", pieces(head + std::string(1000, 'x'), 100, nullptr, 500));
  ASSERT_EQ(r.next(), Next::Part);
  EXPECT_FALSE(r.read_all());
  EXPECT_EQ(r.next(), Next::Fault);
  EXPECT_FALSE(r.read_all());
  EXPECT_EQ(kMultipartError, "Error parsing `multipart/form-data` request");
  // An empty boundary never matches.
  auto none = read_parts("", pieces("--\r\n\r\n--", 10));
  ASSERT_FALSE(none);
}

TEST(HttpMultipart, HeaderBlockLimitWhateverThePieceSize) {
  const std::size_t limit = MultipartReader::kMaxHeaderBytes;
  for (std::size_t block : {limit, limit + 1}) {
    // One header line, with its line break, `block` bytes long.
    const std::string body = "--b\r\nX: " + std::string(block - 5, 'h') + "\r\n\r\nx\r\n--b--";
    for (std::size_t step : {1u, 2u, 3u, 1000u, 100000u}) {
      SCOPED_TRACE(testing::Message() << block << " bytes, pieces of " << step);
      auto parts = read_parts("b", pieces(body, step));
      if (block == limit) {
        ASSERT_TRUE(parts);
        EXPECT_EQ(*parts, (std::vector<Part>{{std::nullopt, "x"}}));
      } else {
        EXPECT_FALSE(parts);
      }
    }
  }
}

TEST(HttpMultipart, StopsReadingAtTheChosenPart) {
  const std::string body = "--b\r\nContent-Disposition: form-data; name=\"file\"\r\n\r\nabc\r\n--b\r\n" +
                           std::string(200000, 'z');
  std::size_t taken = 0;
  MultipartReader r("b", pieces(body, 1000, &taken));
  ASSERT_EQ(r.next(), Next::Part);
  EXPECT_EQ(r.read_all().value_or(""), "abc");
  EXPECT_LT(taken, 70000u);  // what follows the part is not read
  EXPECT_EQ(r.read_all().value_or("x"), "");
}

}  // namespace
