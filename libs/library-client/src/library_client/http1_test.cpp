#include "library_client/http1.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace library_client::http1 {
namespace {

// What a reader made of `wire` fed `piece` bytes at a time, then the stream's end.
struct Reading {
  std::vector<std::uint16_t> interims;
  std::uint16_t status = 0;
  std::string body;
  bool whole = false;
  std::size_t most_held = 0;
};

Reading read_in_pieces(std::string_view wire, std::size_t piece) {
  Reader reader;
  Reading out;
  auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(wire.data()), wire.size());
  while (true) {
    const std::size_t n = std::min(piece, bytes.size());
    auto input = bytes.first(n);
    bytes = bytes.subspan(n);
    while (true) {
      const Event e = n == 0 ? reader.closed() : reader.next(input);
      out.most_held = std::max(out.most_held, reader.held());
      if (e.kind == Event::Kind::interim) out.interims.push_back(reader.interim_status());
      if (e.kind == Event::Kind::head) out.status = reader.head().status;
      if (e.kind == Event::Kind::data) out.body.append(reinterpret_cast<const char*>(e.data.data()), e.data.size());
      if (e.kind == Event::Kind::end) out.whole = true;
      if (e.kind == Event::Kind::end || e.kind == Event::Kind::malformed) return out;
      if (e.kind == Event::Kind::more) break;
    }
  }
}

TEST(AnswerReader, ReadsTheSameWhateverPiecesTheBytesComeIn) {
  struct Case {
    const char* meaning;
    std::string wire;
    std::optional<std::vector<std::uint16_t>> interims;  // none: not looked at
    std::uint16_t status;
    std::string body;
    bool whole;
  };
  const std::string many_trailers = [] {
    std::string t = "HTTP/1.1 200 X\r\ntransfer-encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n";
    while (t.size() < kAllowance + 100) t += "x-trailer: 1\r\n";
    return t + "\r\n";
  }();
  const std::string many_interims = [] {
    std::string t;
    while (t.size() < kAllowance) t += "HTTP/1.1 102 X\r\n\r\n";
    return t + "HTTP/1.1 200 X\r\ncontent-length: 0\r\n\r\n";
  }();
  const std::vector<std::uint16_t> none;
  const std::vector<Case> cases = {
      {"interim heads, then a chunked body with an extension and a trailer",
       "HTTP/1.1 100 C\r\n\r\nHTTP/1.1 103 E\r\nlink: </x>\r\n\r\nHTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
       "3;x=1\r\nabc\r\n2\r\nde\r\n0\r\nx-t: 1\r\n\r\n",
       std::vector<std::uint16_t>{100, 103}, 200, "abcde", true},
      {"by length, with bytes after the body left alone", "HTTP/1.1 200 OK\r\ncontent-length: 4\r\n\r\nbodyEXTRA", none, 200,
       "body", true},
      {"to the close", "HTTP/1.0 200 OK\r\n\r\nall of it", none, 200, "all of it", true},
      {"a 304 has no body whatever it declares", "HTTP/1.1 304 X\r\ncontent-length: 9\r\n\r\n", none, 304, "", true},
      {"a length longer than what came", "HTTP/1.1 200 OK\r\ncontent-length: 9\r\n\r\nshort", none, 200, "short", false},
      {"two transfer-encoding headers",
       "HTTP/1.1 200 X\r\ntransfer-encoding: chunked\r\ntransfer-encoding: chunked\r\n\r\n0\r\n\r\n", none, 0, "", false},
      {"two content-length headers", "HTTP/1.1 200 X\r\ncontent-length: 1\r\ncontent-length: 1\r\n\r\na", none, 0, "",
       false},
      {"chunk data not followed by CRLF", "HTTP/1.1 200 X\r\ntransfer-encoding: chunked\r\n\r\n1\r\naXY", none, 200, "a",
       false},
      {"trailers past the allowance", many_trailers, none, 200, "ok", false},
      {"interim heads past the allowance", many_interims, std::nullopt, 0, "",
       false},
  };
  for (const Case& c : cases) {
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, c.wire.size()}) {
      const Reading r = read_in_pieces(c.wire, piece);
      const std::string where = std::string(c.meaning) + ", " + std::to_string(piece) + " a time";
      if (c.interims) {
        EXPECT_EQ(r.interims, *c.interims) << where;
      }
      EXPECT_EQ(r.status, c.status) << where;
      EXPECT_EQ(r.body, c.body) << where;
      EXPECT_EQ(r.whole, c.whole) << where;
      EXPECT_LE(r.most_held, kAllowance + 1) << where;
    }
  }
}

TEST(AnswerReader, ChunkLinesArePaidForByTheirData) {
  // A long body in many small chunks spends nothing; chunks that carry less than their own
  // line run the allowance out.
  struct Case {
    const char* meaning;
    std::string chunk;
    std::size_t count;
    bool whole;
  };
  const std::vector<Case> cases = {
      {"a hundred thousand chunks of 16 bytes", "10\r\n" + std::string(16, 'a') + "\r\n", 100'000, true},
      {"long extensions on one byte each", "1;" + std::string(1000, 'e') + "\r\nx\r\n", 100, false},
  };
  for (const Case& c : cases) {
    std::string wire = "HTTP/1.1 200 X\r\ntransfer-encoding: chunked\r\n\r\n";
    for (std::size_t i = 0; i < c.count; ++i) wire += c.chunk;
    wire += "0\r\n\r\n";
    EXPECT_EQ(read_in_pieces(wire, 4096).whole, c.whole) << c.meaning;
  }
}

}  // namespace
}  // namespace library_client::http1
