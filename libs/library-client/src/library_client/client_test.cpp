#include "library_client/client.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "library_client/digest.hpp"
#include "library_client/pairing.hpp"
#include "base/testing/certificates.hpp"
#include "base/testing/https_server.hpp"
#include "pqz/contract.hpp"

namespace library_client::client {
namespace {

using namespace std::chrono_literals;
using base::testing::answer;
using base::testing::answer_with;
using base::testing::HttpsServer;
using base::testing::Peer;

const std::string kId = "0123456789abcdef0123456789abcdef";
const std::string kToken(64, 'd');

std::string tag_of(std::string_view bytes) {
  return wire::Etag::of_digest(digest::sha256({std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                                         bytes.size())}))
      .text();
}

std::string summary_json() {
  return R"({"id":")" + kId + R"(","title":"Pay","steps":2,"updatedAt":"2024-05-01T10:00:00Z","etag":")" +
         tag_of("x") + "\"}";
}

struct Server {
  base::testing::Identity identity = base::testing::self_signed();
  HttpsServer https{identity};

  Client client(Options options = {}) const {
    options.moving_limit = 3s;
    options.waiting_limit = 3s;
    return Client::make(*address::Address::make("127.0.0.1", https.port()),
                        tls::Trust{tls::Trust::Pinned{*fingerprint::Fingerprint::of_certificate(identity.der())}},
                        *token::DeviceToken::make(kToken), options);
  }
};

body::Buffer buffer_of(std::string_view s) {
  return std::make_shared<const std::vector<std::uint8_t>>(s.begin(), s.end());
}

// What an operation came to, in words: "ok ..." or the failure.
using Operation = std::function<std::string(const Client&)>;

template <class T>
std::string outcome(const std::expected<T, Error>& r, std::function<std::string(const T&)> ok) {
  return r ? "ok " + ok(*r) : error::describe(r.error());
}
std::string outcome(const std::expected<void, Error>& r) { return r ? "ok" : error::describe(r.error()); }

const wire::GuideId kGuide = *wire::GuideId::parse(kId);

const Operation list = [](const Client& c) {
  return outcome<std::vector<wire::GuideSummary>>(c.list(), [](const auto& g) { return std::to_string(g.size()); });
};
const Operation get = [](const Client& c) {
  return outcome<Download>(c.get(kGuide), [](const Download& d) { return std::string(d.bytes.begin(), d.bytes.end()); });
};
const Operation put = [](const Client& c) {
  return outcome<wire::GuideSummary>(c.put(kGuide, buffer_of("PQZ"), std::nullopt),
                                     [](const wire::GuideSummary& s) { return s.title; });
};
const Operation remove = [](const Client& c) { return outcome(c.remove(kGuide, *wire::Etag::parse(tag_of("x")))); };
const Operation invite = [](const Client& c) {
  return outcome<invitation::Invitation>(c.invite(), [](const invitation::Invitation& i) { return i.display(); });
};
const Operation leave = [](const Client& c) { return outcome(c.leave()); };

TEST(Client, MapsEveryAnswerByTheStatusRules) {
  const std::string coded = R"({"code":"rate-limited","detail":"later"})";
  const std::string long_coded = R"({"code":"rate-limited","detail":")" + std::string(4096, 'x') + "\"}";
  const std::string weak = "etag: W/\"" + tag_of("body") + "\"";
  struct Case {
    const char* meaning;
    Operation op;
    std::string answer;
    bool stall;  // the body never comes: reading it would wait for the watchdog, 3 s
    std::string want;
  };
  const std::vector<Case> cases = {
      {"401 is not read", list, answer(401, {"content-length: 100"}), true, "NotPaired"},
      {"404 is not read", get, answer(404, {"content-length: 100"}), true, "NotFound"},
      {"412 is not read", put, answer(412, {"content-length: 100"}), true, "Changed"},
      {"a coded 400", list, answer_with(400, coded), false, "Refused(rate-limited)"},
      {"a coded 409 loses its status", put, answer_with(409, R"({"code":"in-use"})"), false, "Refused(in-use)"},
      {"an uppercase code", list, answer_with(400, R"({"code":"Rate-limited"})"), false, "Status(400)"},
      {"a refusal body over 4,096 bytes", list, answer_with(400, long_coded), false, "Status(400)"},
      {"a refusal that is no JSON", list, answer_with(400, "nope"), false, "Status(400)"},
      {"a refusal cut short", list, answer(400, {"content-length: 50"}, "{"), false, "Status(400)"},
      {"500 is not read", list, answer(500, {"content-length: 100"}), true, "Status(500)"},
      {"302 is not followed", list, answer_with(302, "", {"location: /elsewhere"}), false, "Status(302)"},
      {"a list", list, answer_with(200, R"({"guides":[)" + summary_json() + "]}"), false, "ok 1"},
      {"a list that does not read", list, answer_with(200, R"({"guides":7})"), false, "Malformed"},
      {"a publish answered 201", put, answer_with(201, summary_json()), false, "ok Pay"},
      {"a publish answered 200", put, answer_with(200, summary_json()), false, "ok Pay"},
      {"a publish answered 204", put, answer_with(204, ""), false, "Status(204)"},
      {"a publish answer that does not read", put, answer_with(201, "{}"), false, "Malformed"},
      {"a fetch", get, answer_with(200, "body", {"etag: \"" + tag_of("body") + "\""}), false, "ok body"},
      {"a fetch with spaces around the tag", get, answer_with(200, "body", {"etag:  \"" + tag_of("body") + "\" "}),
       false, "ok body"},
      {"a fetch without an etag", get, answer_with(200, "body"), false, "Malformed"},
      {"a fetch with a weak tag", get, answer_with(200, "body", {weak}), false, "Malformed"},
      {"a fetch with the tag of other bytes", get, answer_with(200, "body", {"etag: \"" + tag_of("other") + "\""}),
       false, "Malformed"},
      {"a fetch with an unquoted tag", get, answer_with(200, "body", {"etag: " + tag_of("body")}), false,
       "Malformed"},
      {"a delete", remove, answer_with(204, ""), false, "ok"},
      {"a delete of what is gone", remove, answer_with(404, ""), false, "NotFound"},
      {"a delete answered 200", remove, answer_with(200, ""), false, "Status(200)"},
      {"an invitation", invite, answer_with(201, R"({"code":"ABCDEFGHJKMN","expiresIn":600})"), false,
       "ok ABCD-EFGH-JKMN"},
      {"an invitation whose code is none", invite, answer_with(201, R"({"code":"ABC","expiresIn":600})"), false,
       "Malformed"},
      {"an invitation over 4,096 bytes", invite,
       answer_with(201, R"({"code":"ABCDEFGHJKMN","expiresIn":600,"x":")" + std::string(4096, 'x') + "\"}"), false,
       "TooLarge"},
      {"leaving", leave, answer_with(204, ""), false, "ok"},
  };
  for (const Case& c : cases) {
    Server s;
    s.https.then([&](Peer& p) {
      const std::string head = p.read_head();
      if (!Peer::expects_continue(head)) p.read_bytes(Peer::length_of(head));
      p.send(c.answer);
      if (c.stall) p.wait_closed();
    });
    const Client client = s.client();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(c.op(client), c.want) << c.meaning;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms) << c.meaning;
  }
}

TEST(Client, SendsEachOperationsRequest) {
  const std::string tag = tag_of("x");
  struct Case {
    const char* meaning;
    std::function<void(const Client&)> op;
    std::string head;  // after the host and content-length lines, before the empty line
  };
  const std::string auth = "authorization: Bearer " + kToken + "\r\n";
  const std::vector<Case> cases = {
      {"list", [](const Client& c) { (void)c.list(); }, auth},
      {"publish, create only",
       [](const Client& c) { (void)c.put(kGuide, buffer_of("PQZ"), std::nullopt); },
       auth + "if-none-match: *\r\ncontent-type: application/vnd.travoline.pqz+zip\r\nexpect: 100-continue\r\n"},
      {"publish over a known tag",
       [&](const Client& c) { (void)c.put(kGuide, buffer_of("PQZ"), *wire::Etag::parse(tag)); },
       auth + "if-match: \"" + tag + "\"\r\ncontent-type: application/vnd.travoline.pqz+zip\r\nexpect: 100-continue\r\n"},
      {"delete", [&](const Client& c) { (void)c.remove(kGuide, *wire::Etag::parse(tag)); },
       auth + "if-match: \"" + tag + "\"\r\n"},
      {"invite", [](const Client& c) { (void)c.invite(); }, auth},
      {"leave", [](const Client& c) { (void)c.leave(); }, auth},
  };
  for (const Case& c : cases) {
    Server s;
    s.https.then([](Peer& p) {
      const std::string head = p.read_head();
      if (Peer::expects_continue(head)) p.send(answer(100));
      p.read_bytes(Peer::length_of(head));
      p.send(answer_with(412, ""));
    });
    c.op(s.client());
    ASSERT_EQ(s.https.requests().size(), 1u) << c.meaning;
    const std::string got = s.https.requests()[0];
    const std::size_t lines = got.find("\r\n", got.find("content-length:")) + 2;
    EXPECT_EQ(got.substr(lines, got.find("\r\n\r\n") + 2 - lines), c.head) << c.meaning;
  }
}

TEST(Client, KeepsArchivesWithinTheBodyCap) {
  Options small;
  small.body_cap = 10;
  const std::string exact(10, 'a');
  const std::string over(11, 'a');
  {
    Server s;
    s.https.then([&](Peer& p) {
      p.read_request();
      p.send(answer_with(200, exact, {"etag: \"" + tag_of(exact) + "\""}));
    });
    s.https.then([&](Peer& p) {
      p.read_request();
      p.send(answer_with(200, over, {"etag: \"" + tag_of(over) + "\""}));
    });
    const Client c = s.client(small);
    EXPECT_EQ(get(c), "ok " + exact);
    EXPECT_EQ(get(c), "TooLarge");
  }
  {
    Server s;
    const Client c = s.client(small);
    EXPECT_EQ(c.put(kGuide, buffer_of(over), std::nullopt).error(), Error{Error::TooLarge{}});
    EXPECT_EQ(s.https.accepted(), 0u);
  }
}

TEST(Client, ChecksALongFetchAgainstItsTagToo) {
  // Long enough to be hashed beside the reads.
  std::string bytes(5 * 1024 * 1024 + 7, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 % 251);
  std::string changed = bytes;
  changed[changed.size() - 3] ^= 1;
  Server s;
  for (const std::string* sent : {&bytes, &changed}) {
    s.https.then([&, sent](Peer& p) {
      p.read_request();
      p.send(answer_with(200, *sent, {"etag: \"" + tag_of(bytes) + "\""}));
    });
  }
  const Client c = s.client();
  auto got = c.get(kGuide);
  ASSERT_TRUE(got) << error::describe(got.error());
  EXPECT_TRUE(std::string(got->bytes.begin(), got->bytes.end()) == bytes);
  EXPECT_EQ(got->etag.text(), tag_of(bytes));
  EXPECT_EQ(get(c), "Malformed");
}

TEST(EtagOf, TakesOnlyAStrongTagOfLowercaseDigits) {
  const std::string digits = tag_of("x");
  struct Case {
    const char* meaning;
    std::optional<std::string> value;
    bool ok;
  };
  std::string upper = digits;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::vector<Case> cases = {
      {"quoted digits", "\"" + digits + "\"", true},
      {"white space around", " \t\"" + digits + "\"\t ", true},
      {"no header", std::nullopt, false},
      {"weak", "W/\"" + digits + "\"", false},
      {"uppercase digits", "\"" + upper + "\"", false},
      {"no closing quote", "\"" + digits, false},
      {"unquoted", digits, false},
      {"one digit more", "\"" + digits + "0\"", false},
      {"a control byte inside", "\"" + digits.substr(0, 32) + "\x01" + digits.substr(33) + "\"", false},
      {"a byte over 0x7E", "\"" + digits + "\"\x80", false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    transport::Headers headers = {{"x", "1"}};
    if (c.value) {
      headers.emplace_back("etag", *c.value);
      headers.emplace_back("etag", "\"" + digits + "\"");  // only the first counts
    }
    const auto got = etag_of(headers);
    EXPECT_EQ(got.has_value(), c.ok) << c.meaning;
    if (got) {
      EXPECT_EQ(got->text(), digits) << c.meaning;
    } else {
      EXPECT_EQ(got.error(), Error{Error::Malformed{}}) << c.meaning;
    }
  }
}

TEST(Client, ReadsNoBodyOfAFetchWhoseTagIsBad) {
  Server s;
  s.https.then([](Peer& p) {
    p.read_request();
    p.send(answer(200, {"content-length: 1000", "etag: W/\"" + std::string(64, 'a') + "\""}));
    p.wait_closed();  // the body never comes: reading it would run into the watchdog
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(get(s.client()), "Malformed");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
}

TEST(Options, TakeTheBodyCapFromTheArchiveContract) {
  const auto& caps = pqz::contract::contract().caps;
  EXPECT_EQ(Options{}.body_cap, caps.entries * 1024 + caps.total_bytes + caps.total_bytes / 1000 + 65'633);
  EXPECT_EQ(Options{}.body_cap, 2'159'936'764u);
  EXPECT_EQ(Options{}.connect_limit, 10s);
  EXPECT_EQ(Options{}.moving_limit, 30s);
  EXPECT_EQ(Options{}.waiting_limit, 600s);
}

TEST(Probe, RecordsTheKeyOfASelfSignedServerAndClosesPolitely) {
  Server s;
  bool close_notify = false;
  s.https.then([&](Peer& p) { close_notify = p.wait_closed(); });
  const auto seen = pairing::probe(*address::Address::make("127.0.0.1", s.https.port()));
  ASSERT_TRUE(seen);
  EXPECT_EQ(*seen, (tls::Seen{*fingerprint::Fingerprint::of_certificate(s.identity.der()), false}));
  s.https.wait_done(1);
  EXPECT_TRUE(close_notify);
  EXPECT_EQ(s.https.requests()[0], "");  // no HTTP request
}

TEST(Probe, OfAPortWhereNothingListensIsUnreachable) {
  Options o;
  o.connect_limit = 1s;
  EXPECT_EQ(pairing::probe_with(*address::Address::make("127.0.0.1", base::testing::closed_port()), o).error(),
            Error{Error::Unreachable{}});
}

}  // namespace
}  // namespace library_client::client
