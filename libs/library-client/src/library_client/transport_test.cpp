#include "library_client/transport.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include "base/clock.hpp"
#include "library_client/client.hpp"
#include "library_client/digest.hpp"
#include "base/testing/certificates.hpp"
#include "library_client/testing/heap.hpp"
#include "base/testing/https_server.hpp"

namespace library_client::transport {
namespace {

using namespace std::chrono_literals;
using base::testing::HttpsServer;
using base::testing::Peer;

struct Server {
  base::testing::Identity identity = base::testing::self_signed();
  HttpsServer https{identity};

  address::Address at(const std::string& host = "127.0.0.1") const {
    return *address::Address::make(host, https.port());
  }
  Transport transport(client::Options options = {}) const {
    return client::transport_for(at(), options,
                                 tls::pinned_config(*fingerprint::Fingerprint::of_certificate(identity.der())));
  }
};

std::string text_of(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

body::OutBody bytes_of(std::string_view s) { return body::OutBody::bytes(std::vector<std::uint8_t>(s.begin(), s.end())); }

const std::string kToken(64, 'a');

client::Options short_limits() {
  client::Options o;
  o.connect_limit = 2s;
  o.moving_limit = 300ms;
  o.waiting_limit = 3s;
  return o;
}

// A GET to a server that reads the request, answers with `wire` and closes.
std::expected<Answer, Error> get_answered(Server& s, const std::string& wire,
                                          client::Options options = short_limits()) {
  s.https.then([wire](Peer& p) {
    p.read_request();
    p.send(wire);
  });
  return s.transport(options).send("GET", "/", {}, body::OutBody::empty(), std::nullopt);
}

TEST(Requests, GoOnTheWireByteForByte) {
  struct Case {
    const char* meaning;
    std::string method;
    std::string path;
    Headers headers;
    body::OutBody body;
    std::optional<std::string> token;
    std::string wire;
  };
  const std::vector<Case> cases = {
      {"a GET with a token: content-length 0 too", "GET", "/v1/guides", {}, body::OutBody::empty(), kToken,
       "GET /v1/guides HTTP/1.1\r\nhost: 127.0.0.1:{port}\r\ncontent-length: 0\r\nauthorization: Bearer " + kToken +
           "\r\n\r\n"},
      {"a held PUT: the caller's headers in order, names in lower case, then expect", "PUT", "/v1/guides/ab",
       {{"If-None-Match", "*"}, {"content-type", "application/x"}}, body::OutBody::held_back(bytes_of("PQZ!")), kToken,
       "PUT /v1/guides/ab HTTP/1.1\r\nhost: 127.0.0.1:{port}\r\ncontent-length: 4\r\nauthorization: Bearer " + kToken +
           "\r\nif-none-match: *\r\ncontent-type: application/x\r\nexpect: 100-continue\r\n\r\nPQZ!"},
      {"a DELETE with if-match", "DELETE", "/v1/guides/ab", {{"if-match", "\"00\""}}, body::OutBody::empty(), kToken,
       "DELETE /v1/guides/ab HTTP/1.1\r\nhost: 127.0.0.1:{port}\r\ncontent-length: 0\r\nauthorization: Bearer " +
           kToken + "\r\nif-match: \"00\"\r\n\r\n"},
      {"an empty POST without a token", "POST", "/v1/invitations", {}, body::OutBody::empty(), std::nullopt,
       "POST /v1/invitations HTTP/1.1\r\nhost: 127.0.0.1:{port}\r\ncontent-length: 0\r\n\r\n"},
  };
  for (const Case& c : cases) {
    Server s;
    s.https.then([](Peer& p) {
      const std::string head = p.read_head();
      if (Peer::expects_continue(head)) p.send(base::testing::answer(100));
      p.read_bytes(Peer::length_of(head));
      p.send(base::testing::answer_with(200, "ok"));
    });
    auto answer = s.transport().send(c.method, c.path, c.headers, c.body, c.token);
    ASSERT_TRUE(answer) << c.meaning << ": " << answer.error();
    EXPECT_EQ(answer->status(), 200) << c.meaning;
    auto body = read_capped(*answer, 100);
    ASSERT_TRUE(body) << c.meaning;
    EXPECT_EQ(text_of(*body), "ok") << c.meaning;
    std::string wire = c.wire;
    wire.replace(wire.find("{port}"), 6, std::to_string(s.https.port()));
    ASSERT_EQ(s.https.requests().size(), 1u) << c.meaning;
    EXPECT_EQ(s.https.requests()[0], wire) << c.meaning;
  }
}

TEST(Requests, ThatCannotBeWrittenAreRefusedBeforeAnyConnection) {
  struct Case {
    const char* meaning;
    std::string method;
    std::string path;
    Headers headers;
    std::optional<std::string> token;
    Error want;
  };
  const Error not_paired{Error::NotPaired{}};
  const Error malformed{Error::Malformed{}};
  const std::vector<Case> cases = {
      {"a token with a line feed", "GET", "/", {}, std::string(10, 'a') + "\n", not_paired},
      {"a token with DEL", "GET", "/", {}, "ab\x7f", not_paired},
      {"a token with NUL", "GET", "/", {}, std::string("a\0b", 3), not_paired},
      {"a path with a space", "GET", "/a b", {}, kToken, malformed},
      {"a path in absolute form", "GET", "https://elsewhere/", {}, kToken, malformed},
      {"an empty path", "GET", "", {}, kToken, malformed},
      {"a method that is no token", "GE T", "/", {}, kToken, malformed},
      {"a header name with a colon", "GET", "/", {{"a:b", "1"}}, kToken, malformed},
      {"a header value with CR LF", "GET", "/", {{"x", "1\r\nevil: 2"}}, kToken, malformed},
  };
  Server s;
  for (const Case& c : cases) {
    auto answer = s.transport().send(c.method, c.path, c.headers, body::OutBody::empty(), c.token);
    ASSERT_FALSE(answer) << c.meaning;
    EXPECT_EQ(answer.error(), c.want) << c.meaning;
  }
  EXPECT_EQ(s.https.accepted(), 0u);
  // A tab is allowed in a value.
  s.https.then([](Peer& p) {
    p.read_request();
    p.send(base::testing::answer_with(204, ""));
  });
  EXPECT_TRUE(s.transport().send("GET", "/", {{"x", "a\tb"}}, body::OutBody::empty(), "a\tb"));
}

// How long a call took on the steady clock.
template <class F>
auto timed(F f) {
  const auto start = std::chrono::steady_clock::now();
  auto r = f();
  return std::make_pair(std::move(r), std::chrono::steady_clock::now() - start);
}

TEST(Watchdog, BoundsSilenceByTheMovingLimitUntilTheBodyWentThenByTheWaitingLimit) {
  struct Case {
    const char* meaning;
    std::string method;
    std::string body;
    std::chrono::milliseconds silence;
    bool reached;
  };
  const std::vector<Case> cases = {
      {"a GET silent past the moving limit", "GET", "", 700ms, false},
      {"a GET silent within it", "GET", "", 50ms, true},
      {"a PUT silent past the moving limit after its body went", "PUT", "body", 700ms, true},
      {"a PUT silent past the waiting limit", "PUT", "body", 3500ms, false},
  };
  for (const Case& c : cases) {
    Server s;
    s.https.then([&](Peer& p) {
      p.read_request();
      p.pause(c.silence);
      p.send(base::testing::answer_with(200, "done"));
    });
    const auto answer = s.transport(short_limits()).send(c.method, "/", {}, bytes_of(c.body), std::nullopt);
    EXPECT_EQ(answer.has_value(), c.reached) << c.meaning;
    if (!answer) {
      EXPECT_EQ(answer.error(), Error{Error::Unreachable{}}) << c.meaning;
    }
  }
}

TEST(Watchdog, SilenceWhileTheBodyIsReadIsBoundedToo) {
  Server s;
  s.https.then([](Peer& p) {
    p.read_request();
    p.send(base::testing::answer(200, {"content-length: 10"}, "12345"));
    p.pause(1500ms);
    p.send("67890");
  });
  auto answer = s.transport(short_limits()).send("GET", "/", {}, body::OutBody::empty(), std::nullopt);
  ASSERT_TRUE(answer);
  EXPECT_EQ(read_capped(*answer, 100).error(), Error{Error::Unreachable{}});
}

TEST(HeldBody, GoesAtTheInterim100OrAfterTheHold) {
  struct Case {
    const char* meaning;
    std::string interim;  // sent at once after the head
    bool at_once;
  };
  const std::vector<Case> cases = {
      {"an immediate 100 starts the body at once", base::testing::answer(100), true},
      {"no interim answer: the body goes after the hold", "", false},
      {"a 102 does not start it", base::testing::answer(102), false},
      {"a 103 then a 100 start it", base::testing::answer(103, {"link: </x>"}) + base::testing::answer(100), true},
  };
  constexpr std::chrono::milliseconds kHoldForTest = 1s;
  for (const Case& c : cases) {
    Server s;
    std::chrono::steady_clock::duration waited{};
    s.https.then([&](Peer& p) {
      const std::string head = p.read_head();
      const auto start = std::chrono::steady_clock::now();
      if (!c.interim.empty()) p.send(c.interim);
      EXPECT_EQ(p.read_bytes(Peer::length_of(head)), "archive") << c.meaning;
      waited = std::chrono::steady_clock::now() - start;
      p.send(base::testing::answer_with(201, "{}"));
    });
    client::Options o = short_limits();
    o.moving_limit = 3s;  // longer than the hold, as the defaults are
    Transport t = s.transport(o);
    t.hold = kHoldForTest;
    auto body = body::OutBody::held_back(bytes_of("archive"));
    const auto sent = body.sent;
    const auto answer = t.send("PUT", "/", {}, body, std::nullopt);
    ASSERT_TRUE(answer) << c.meaning;
    EXPECT_EQ(answer->status(), 201) << c.meaning;
    EXPECT_TRUE(sent->load()) << c.meaning;
    if (c.at_once) {
      EXPECT_LT(waited, kHoldForTest / 2) << c.meaning;
    } else {
      EXPECT_GE(waited, kHoldForTest - 50ms) << c.meaning;
    }
  }
}

TEST(HeldBody, AFinalAnswerBeforeTheBodyReachesTheCallerAtOnce) {
  Server s;
  s.https.then([](Peer& p) {
    p.read_head();
    p.send(base::testing::answer_with(412, ""));
    p.wait_closed();
  });
  auto body = body::OutBody::held_back(bytes_of("archive"));
  const auto sent = body.sent;
  const auto [answer, took] = timed([&] { return s.transport().send("PUT", "/", {}, body, std::nullopt); });
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status(), 412);
  EXPECT_LT(took, kHold / 2);
  EXPECT_FALSE(sent->load());
}

TEST(Sending, ToAServerThatWentIsUnreachableAndRaisesNoSignal) {
  // The server ignores SIGPIPE for the whole process; the default comes back for the sends.
  // Which write meets the closed connection varies, so the race is run a few times.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  const std::string big(16 << 20, 'x');
  for (int round = 0; round < 8; ++round) {
    Server s;
    s.https.then([](Peer& p) { p.read_head(); });  // then gone, the body unread
    struct sigaction before {};
    sigaction(SIGPIPE, &fallback, &before);
    const auto answer = s.transport(short_limits()).send("PUT", "/", {}, bytes_of(big), std::nullopt);
    sigaction(SIGPIPE, &before, nullptr);
    ASSERT_FALSE(answer) << round;
    EXPECT_EQ(answer.error(), Error{Error::Unreachable{}}) << round;
  }
}

TEST(Watchdog, FailsWithItsOwnTimeOut) {
  EXPECT_EQ(watch::timed_out().message(), "no byte moved in time");
  EXPECT_EQ(watch::timed_out(), std::errc::timed_out);
}

TEST(Connecting, FailsAsTheServerDoes) {
  const base::testing::Identity identity = base::testing::self_signed();
  const auto pin = *fingerprint::Fingerprint::of_certificate(identity.der());
  client::Options o;
  o.connect_limit = 1s;

  {  // nothing listens: refused at once
    const auto at = *address::Address::make("127.0.0.1", base::testing::closed_port());
    const auto [r, took] = timed([&] { return connect(at, o.connect_limit, tls::pinned_config(pin)); });
    EXPECT_EQ(r.error(), Error{Error::Unreachable{}});
    EXPECT_LT(took, 500ms);
  }
  {  // the TCP connection is taken, the handshake never answered
    HttpsServer mute(identity, base::testing::Mode::no_handshake);
    const auto at = *address::Address::make("127.0.0.1", mute.port());
    const auto [r, took] = timed([&] { return connect(at, o.connect_limit, tls::pinned_config(pin)); });
    EXPECT_EQ(r.error(), Error{Error::Unreachable{}});
    EXPECT_GE(took, 990ms);
  }
  {  // another key than the pinned one
    HttpsServer other(base::testing::self_signed());
    const auto at = *address::Address::make("localhost", other.port());
    EXPECT_EQ(connect(at, o.connect_limit, tls::pinned_config(pin)).error(), Error{Error::NotTheServer{}});
  }
  {  // TLS 1.2 only
    HttpsServer old(identity, base::testing::Mode::tls12_only);
    const auto at = *address::Address::make("127.0.0.1", old.port());
    EXPECT_EQ(connect(at, o.connect_limit, tls::pinned_config(pin)).error(), Error{Error::Unreachable{}});
  }
  {  // a host name that does not resolve
    const auto at = *address::Address::make("no-such-host.invalid", 7443);
    EXPECT_EQ(connect(at, o.connect_limit, tls::pinned_config(pin)).error(), Error{Error::Unreachable{}});
  }
}

TEST(Answers, AreReadByLengthChunkedOrToTheClose) {
  const std::string body(5000, 'x');
  struct Case {
    const char* meaning;
    std::string answer;
    std::optional<std::string> want;  // none: Unreachable
  };
  const std::vector<Case> cases = {
      {"by length", base::testing::answer_with(200, body), body},
      {"chunked, trailers skipped", base::testing::answer(200, {"transfer-encoding: chunked"}, base::testing::chunked(body, 999)),
       body},
      {"chunked with an extension", base::testing::answer(200, {"Transfer-Encoding: chunked"}, "3;x=1\r\nabc\r\n0\r\n\r\n"),
       "abc"},
      {"to the close", base::testing::answer(200, {}, body), body},
      {"a 204 has none", base::testing::answer(204, {}), ""},
      {"a length longer than what came", base::testing::answer(200, {"content-length: 6000"}, body), std::nullopt},
      {"a chunk size that is not hexadecimal", base::testing::answer(200, {"transfer-encoding: chunked"}, "zz\r\nabc\r\n"),
       std::nullopt},
      {"a chunk size that overflows",
       base::testing::answer(200, {"transfer-encoding: chunked"}, "10000000000000000\r\nabc\r\n"), std::nullopt},
  };
  for (const Case& c : cases) {
    Server s;
    auto answer = get_answered(s, c.answer);
    ASSERT_TRUE(answer) << c.meaning;
    auto read = read_capped(*answer, 10'000);
    if (c.want) {
      ASSERT_TRUE(read) << c.meaning << ": " << read.error();
      EXPECT_EQ(text_of(*read), *c.want) << c.meaning;
    } else {
      EXPECT_EQ(read.error(), Error{Error::Unreachable{}}) << c.meaning;
    }
  }
}

TEST(Answers, WhoseHeadDoesNotReadAreUnreachable) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"not HTTP", "SMTP 220 hello\r\n\r\n"},
      {"a status of two digits", "HTTP/1.1 20 X\r\n\r\n"},
      {"a header line without a colon", "HTTP/1.1 200 X\r\nbroken\r\n\r\n"},
      {"a folded header line", "HTTP/1.1 200 X\r\na: 1\r\n b\r\n\r\n"},
      {"a content-length that is no number", "HTTP/1.1 200 X\r\ncontent-length: 12ab\r\n\r\n"},
      {"a head without end", "HTTP/1.1 200 X\r\n" + std::string(70'000, 'a')},
      {"two transfer-encoding headers",
       "HTTP/1.1 200 X\r\ntransfer-encoding: chunked\r\ntransfer-encoding: identity\r\n\r\n3\r\nabc\r\n0\r\n\r\n"},
      {"two content-length headers", "HTTP/1.1 200 X\r\ncontent-length: 3\r\ncontent-length: 3\r\n\r\nabc"},
      {"closed before any answer", ""},
  };
  for (const auto& [meaning, wire] : cases) {
    Server s;
    const auto answer = get_answered(s, wire);
    ASSERT_FALSE(answer) << meaning;
    EXPECT_EQ(answer.error(), Error{Error::Unreachable{}}) << meaning;
  }
}

TEST(ReadCapped, RefusesWhatIsOverTheCapBeforeOrWhileReading) {
  struct Case {
    const char* meaning;
    std::string answer;
    bool stall_after;  // the body's rest never comes
    std::optional<std::size_t> want;  // bytes read; none: TooLarge
  };
  const std::string exact(4096, 'e');
  const std::string over(4097, 'o');
  const std::vector<Case> cases = {
      {"5,000 declared fails before any body byte", base::testing::answer(200, {"content-length: 5000"}), true,
       std::nullopt},
      {"the largest length there is fails before any body byte",
       base::testing::answer(200, {"content-length: 18446744073709551615"}), true, std::nullopt},
      {"exactly 4,096 passes", base::testing::answer_with(200, exact), false, 4096},
      {"4,097 chunked fails while read", base::testing::answer(200, {"transfer-encoding: chunked"}, base::testing::chunked(over, 1000)),
       false, std::nullopt},
      {"4,097 to the close fails while read", base::testing::answer(200, {}, over), false, std::nullopt},
  };
  for (const Case& c : cases) {
    Server s;
    s.https.then([&](Peer& p) {
      p.read_request();
      p.send(c.answer);
      if (c.stall_after) p.wait_closed();
    });
    auto answer = s.transport(short_limits()).send("GET", "/", {}, body::OutBody::empty(), std::nullopt);
    ASSERT_TRUE(answer) << c.meaning;
    // Where the rest never comes, a read past the head would end Unreachable by the watchdog.
    const auto read = read_capped(*answer, 4096);
    if (c.want) {
      ASSERT_TRUE(read) << c.meaning;
      EXPECT_EQ(read->size(), *c.want) << c.meaning;
    } else {
      EXPECT_EQ(read.error(), Error{Error::TooLarge{}}) << c.meaning;
    }
  }
}

TEST(DeclaredLength, ReadsDecimalWithAnOptionalPlus) {
  struct Case {
    Headers headers;
    std::optional<std::uint64_t> want;
  };
  const std::vector<Case> cases = {
      {{{"content-length", "12"}}, 12},
      {{{"content-length", "+12"}}, 12},
      {{{"content-length", "0"}}, 0},
      {{{"content-length", "18446744073709551615"}}, UINT64_MAX},
      {{{"content-length", "18446744073709551616"}}, std::nullopt},
      {{{"content-length", "12ab"}}, std::nullopt},
      {{{"content-length", "-12"}}, std::nullopt},
      {{{"content-length", "+"}}, std::nullopt},
      {{{"content-length", ""}}, std::nullopt},
      {{{"content-length", "1 2"}}, std::nullopt},
      {{{"content-length", "12\x80"}}, std::nullopt},
      {{{"content-length", "7"}, {"content-length", "9"}}, 7},
      {{{"x-length", "7"}}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(declared_length(c.headers), c.want) << (c.headers.empty() ? "" : c.headers[0].second);
  }
}

TEST(EarlyAnswers, InRecordsOfTheirOwnReachTheCallerWhileTheBodyIsStillGoing) {
  struct Case {
    const char* meaning;
    std::vector<std::string> records;
    std::uint16_t status;
  };
  const std::vector<Case> cases = {
      {"a 401 whose empty line comes in a second record", {"HTTP/1.1 401 X\r\ncontent-length: 0\r\n", "\r\n"}, 401},
      {"a 412 split inside its status line", {"HTTP/1.1 4", "12 X\r\ncontent-length: 0\r\n\r\n"}, 412},
      {"a 413 in three records", {"HTTP/1.1 413 X\r\n", "content-length: 0\r\n", "\r\n"}, 413},
  };
  // More than the socket buffers hold, so the body is still going when the answer comes.
  const std::string big(32 << 20, 'b');
  for (const Case& c : cases) {
    Server s;
    s.https.then([&](Peer& p) {
      p.read_head();
      p.send_together(c.records);
      p.pause(10s);  // the body is never read
    });
    auto body = bytes_of(big);
    const auto sent = body.sent;
    const auto answer = s.transport(short_limits()).send("PUT", "/", {}, body, std::nullopt);
    ASSERT_TRUE(answer) << c.meaning << ": " << answer.error();
    EXPECT_EQ(answer->status(), c.status) << c.meaning;
    EXPECT_FALSE(sent->load()) << c.meaning;
  }
}

// `piece` over and over, `bytes` of it in all, in blocks, so the server holds little itself.
void send_repeated(Peer& p, std::string_view piece, std::size_t bytes) {
  std::string block;
  while (block.size() < 64 * 1024) block += piece;
  for (std::size_t at = 0; at < bytes; at += block.size()) p.send(block);
}

TEST(Answers, HoldNoMoreThanOneAllowanceOfFramingHoweverMuchComes) {
  struct Case {
    const char* meaning;
    std::string before;
    std::string repeated;  // 8 MiB of it
    std::string after;
    bool in_body;  // the head reads; the body fails
    Error want;
  };
  const std::vector<Case> cases = {
      {"interim 102 heads", "", base::testing::answer(102), base::testing::answer_with(200, "ok"), false,
       Error{Error::Unreachable{}}},
      {"trailer lines", base::testing::answer(200, {"transfer-encoding: chunked"}, "3\r\nabc\r\n0\r\n"), "x-trailer: 1\r\n",
       "\r\n", true, Error{Error::Unreachable{}}},
      {"chunk lines that carry long extensions and one byte each",
       base::testing::answer(200, {"transfer-encoding: chunked"}), "1;" + std::string(4000, 'e') + "\r\nx\r\n", "0\r\n\r\n",
       true, Error{Error::Unreachable{}}},
      {"chunks of one byte each, past the cap", base::testing::answer(200, {"transfer-encoding: chunked"}), "1\r\nx\r\n",
       "0\r\n\r\n", true, Error{Error::TooLarge{}}},
  };
  constexpr std::size_t kHostile = 8 << 20;
  for (const Case& c : cases) {
    Server s;
    s.https.then([&](Peer& p) {
      p.read_request();
      p.send(c.before);
      send_repeated(p, c.repeated, kHostile);
      p.send(c.after);
    });
    testing::heap::reset();
    const std::size_t before = testing::heap::held();
    auto answer = s.transport(short_limits()).send("GET", "/", {}, body::OutBody::empty(), std::nullopt);
    if (c.in_body) {
      ASSERT_TRUE(answer) << c.meaning;
      const auto read = read_capped(*answer, 4096);
      EXPECT_FALSE(read) << c.meaning;
      if (!read) {
        EXPECT_EQ(read.error(), c.want) << c.meaning;
      }
    } else {
      EXPECT_FALSE(answer) << c.meaning;
      if (!answer) {
        EXPECT_EQ(answer.error(), c.want) << c.meaning;
      }
    }
    EXPECT_LT(testing::heap::peak() - before, std::size_t{1} << 20) << c.meaning;
  }
}

TEST(ReadCapped, GrowsWithTheBytesThatCameNotWithTheLengthAnnounced) {
  Server s;
  s.https.then([](Peer& p) {
    p.read_request();
    p.send(base::testing::answer(200, {"content-length: 268435456"}));
    p.send(std::string(1 << 20, 'a'));
  });  // then closed, the rest never sent
  auto answer = s.transport(short_limits()).send("GET", "/", {}, body::OutBody::empty(), std::nullopt);
  ASSERT_TRUE(answer);
  testing::heap::reset();
  const std::size_t before = testing::heap::held();
  EXPECT_EQ(read_capped(*answer, std::uint64_t{1} << 30).error(), Error{Error::Unreachable{}});
  EXPECT_LT(testing::heap::peak() - before, std::size_t{8} << 20);
}

TEST(ReadCapped, ALongBodyReadWhileItsBufferGrowsHashesAsAWhole) {
  std::string bytes(9 << 20, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 2654435761u >> 13);
  struct Case {
    const char* meaning;
    std::string answer;
  };
  const std::vector<Case> cases = {
      {"by length", base::testing::answer_with(200, bytes)},
      {"chunked", base::testing::answer(200, {"transfer-encoding: chunked"}, base::testing::chunked(bytes, 100'000))},
  };
  const auto want = digest::sha256({std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())});
  for (const Case& c : cases) {
    Server s;
    auto answer = get_answered(s, c.answer, {});  // the default limits: a long answer on a busy machine
    ASSERT_TRUE(answer) << c.meaning;
    digest::Sha256 hash;
    auto read = read_capped(*answer, bytes.size(), &hash);
    ASSERT_TRUE(read) << c.meaning;
    EXPECT_TRUE(text_of(*read) == bytes) << c.meaning;
    EXPECT_EQ(hash.finish(), want) << c.meaning;
  }
}

TEST(ReadCapped, WithoutALengthNeverAsksForMoreThanTheCap) {
  constexpr std::size_t kCap = (2 << 20) + (64 << 10);
  struct Case {
    const char* meaning;
    std::string answer;
    bool whole;
  };
  const std::string exact(kCap, 'e');
  const std::string over(kCap + 1, 'o');
  const std::vector<Case> cases = {
      {"exactly the cap to the close", base::testing::answer(200, {}, exact), true},
      {"one byte over to the close", base::testing::answer(200, {}, over), false},
      {"one byte over, chunked", base::testing::answer(200, {"transfer-encoding: chunked"}, base::testing::chunked(over, 30'000)),
       false},
  };
  for (const Case& c : cases) {
    Server s;
    auto answer = get_answered(s, c.answer);
    ASSERT_TRUE(answer) << c.meaning;
    testing::heap::reset();
    const auto read = read_capped(*answer, kCap);
    EXPECT_LE(testing::heap::largest(), kCap) << c.meaning;
    if (c.whole) {
      ASSERT_TRUE(read) << c.meaning;
      EXPECT_EQ(read->size(), kCap) << c.meaning;
    } else {
      EXPECT_EQ(read.error(), Error{Error::TooLarge{}}) << c.meaning;
    }
  }
}

TEST(Watchdog, BoundsEachHeadChunkLineAndTrailersAsAWhole) {
  // Bytes a half second apart on a virtual clock: under the 30 s stall limit each time.
  struct Case {
    const char* meaning;
    std::string whole;    // sent at once
    std::string trickle;  // a byte at a time
    bool in_body;
    bool reached;
  };
  const std::string chunked_head = base::testing::answer(200, {"transfer-encoding: chunked"});
  const std::string trailers = [] {
    std::string t = "0\r\n";
    for (int i = 0; i < 20; ++i) t += "x-t: " + std::to_string(i) + "\r\n";
    return t + "\r\n";
  }();
  const std::vector<Case> cases = {
      {"a head over a minute and a half", "", base::testing::answer_with(200, "", {"x-slow: " + std::string(150, 'a')}),
       false, false},
      {"a head within the stall limit in all", "", base::testing::answer_with(200, ""), false, true},
      {"a chunk line over a minute and a half", chunked_head, "5;" + std::string(150, 'e') + "\r\nhello\r\n0\r\n\r\n",
       true, false},
      {"trailers over a minute", chunked_head + "5\r\nhello\r\n", trailers, true, false},
  };
  for (const Case& c : cases) {
    auto clock = std::make_shared<base::clock::VirtualClock>();
    const auto scoped = watch::clock_seam().scoped(clock);
    Server s;
    s.https.then([&](Peer& p) {
      p.read_request();
      p.send(c.whole);
      for (char b : c.trickle) {
        clock->advance(500ms);
        p.send(std::string(1, b));
        p.pause(2ms);  // real time for the client to take the byte before the clock moves on
      }
      p.wait_closed();
    });
    auto answer = s.transport().send("GET", "/", {}, body::OutBody::empty(), std::nullopt);
    if (!c.in_body) {
      EXPECT_EQ(answer.has_value(), c.reached) << c.meaning;
      continue;
    }
    ASSERT_TRUE(answer) << c.meaning;
    const auto read = read_capped(*answer, 4096);
    EXPECT_EQ(read.has_value(), c.reached) << c.meaning;
    if (!read) {
      EXPECT_EQ(read.error(), Error{Error::Unreachable{}}) << c.meaning;
    }
  }
}

}  // namespace
}  // namespace library_client::transport
