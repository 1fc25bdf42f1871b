#include "base/http.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "base/testing/certificates.hpp"
#include "base/testing/https_server.hpp"
#include "base/testing/scratch.hpp"

namespace base::http {
namespace {

using namespace std::chrono_literals;
using testing::answer;
using testing::answer_with;
using testing::HttpsServer;
using testing::Peer;

// A loopback server whose leaf the test authority signed, and a client that trusts only it.
class HttpTest : public test_files::ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    testing::write_pem(dir_ / "roots.pem", authority_);
    client_.emplace(*Client::make({.ca_file = dir_ / "roots.pem"}));
  }
  std::string url(std::string_view path = "/x") const {
    return "https://127.0.0.1:" + std::to_string(server_.port()) + std::string(path);
  }

  testing::Identity authority_ = testing::authority();
  HttpsServer server_{testing::signed_by(authority_)};
  std::optional<Client> client_;
};

TEST_F(HttpTest, APostGoesOutOnceWithItsHeadersAndBody) {
  server_.then([](Peer& p) {
    p.read_request();
    p.send(answer_with(202, "taken"));
  });
  auto sent = client_->send({.method = Method::post,
                             .url = url("/api/7/in/"),
                             .headers = {{"x-key", "k1"}, {"content-type", "text/plain"}},
                             .body = "hello",
                             .time_limit = 5s});
  ASSERT_TRUE(sent) << code(sent.error());
  EXPECT_EQ(sent->status, 202);
  EXPECT_EQ(sent->body, "taken");
  server_.wait_done(1);
  const std::string request = server_.requests().at(0);
  EXPECT_TRUE(request.starts_with("POST /api/7/in/ HTTP/1.1\r\n")) << request;
  EXPECT_NE(request.find("\r\nx-key: k1\r\n"), std::string::npos) << request;
  EXPECT_NE(request.find("\r\ncontent-type: text/plain\r\n"), std::string::npos) << request;
  EXPECT_TRUE(request.ends_with("\r\n\r\nhello")) << request;
  EXPECT_EQ(request.find("Expect:"), std::string::npos) << request;
}

TEST_F(HttpTest, AnswersAndFailures) {
  struct Case {
    const char* meaning;
    HttpsServer::Script script;
    Request request;
    std::optional<std::uint16_t> status;  // none: the failure below
    Failure failure = Failure::unreached;
    std::optional<std::string> body = std::nullopt;
  };
  const std::string over(64, 'x');
  std::vector<Case> cases = {
      {"a redirect is answered, not followed",
       [](Peer& p) {
         p.read_request();
         p.send(answer_with(302, "", {"location: https://127.0.0.1:1/elsewhere"}));
       },
       {.url = url()}, 302},
      {"a stall ends at the time limit",
       [](Peer& p) {
         p.read_request();
         p.wait_closed();
       },
       {.url = url(), .time_limit = 300ms}, std::nullopt, Failure::timedOut},
      {"a body above the cap",
       [over](Peer& p) {
         p.read_request();
         p.send(answer_with(200, over));
       },
       {.url = url(), .body_cap = 10}, std::nullopt, Failure::tooLarge},
      {"a body above the cap, cut when asked",
       [over](Peer& p) {
         p.read_request();
         p.send(answer_with(200, over));
       },
       {.url = url(), .body_cap = 10, .cut_at_cap = true}, 200, Failure::unreached, std::string(10, 'x')},
      {"plain http never leaves", [](Peer&) {}, {.url = "http://127.0.0.1:1/x"}, std::nullopt, Failure::notHttps},
      {"plain http when allowed",
       [](Peer&) {},
       {.url = "http://127.0.0.1:" + std::to_string(testing::closed_port()) + "/", .plain_http = true},
       std::nullopt, Failure::unreached},
      {"nothing listens",
       [](Peer&) {},
       {.url = "https://localhost:" + std::to_string(testing::closed_port()) + "/"}, std::nullopt,
       Failure::unreached},
  };
  // Scripts are taken in order of connections; the cases that connect come first.
  for (Case& c : cases) server_.then(c.script);
  for (Case& c : cases) {
    auto sent = client_->send(c.request);
    if (c.status) {
      ASSERT_TRUE(sent) << c.meaning << ": " << code(sent.error());
      EXPECT_EQ(sent->status, *c.status) << c.meaning;
      if (c.body) {
        EXPECT_EQ(sent->body, *c.body) << c.meaning;
      }
    } else {
      ASSERT_FALSE(sent) << c.meaning;
      EXPECT_EQ(sent.error(), c.failure) << c.meaning;
    }
  }
}

TEST_F(HttpTest, PiecesComeAsTheyArriveAndFalseStops) {
  server_.then([](Peer& p) {
    p.read_request();
    p.send(answer(200, {"transfer-encoding: chunked"}, testing::chunked("abcdefgh", 3)));
  });
  std::string seen;
  auto sent = client_->send({.url = url(), .on_piece = [&](std::string_view piece) {
                               seen += piece;
                               return true;
                             }});
  ASSERT_TRUE(sent);
  EXPECT_EQ(seen, "abcdefgh");
  EXPECT_TRUE(sent->body.empty());

  server_.then([](Peer& p) {
    p.read_request();
    p.send(answer_with(200, "abc"));
  });
  auto stopped = client_->send({.url = url(), .on_piece = [](std::string_view) { return false; }});
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error(), Failure::stopped);
}

TEST_F(HttpTest, TheFinalHeadIsHeardBeforeTheBodyAndFalseStops) {
  server_.then([](Peer& p) {
    p.read_request();
    p.send("HTTP/1.1 100 Continue\r\nx-early: 1\r\n\r\n");
    p.send(answer_with(206, "abcdef", {"X-Release: 2.0.0", "x-release: again"}));
  });
  std::vector<std::string> order;
  std::optional<Head> heard;
  auto sent = client_->send({.url = url(),
                             .on_piece =
                                 [&](std::string_view piece) {
                                   order.push_back("piece " + std::string(piece));
                                   return true;
                                 },
                             .on_head =
                                 [&](const Head& head) {
                                   order.push_back("head");
                                   heard = head;
                                   return true;
                                 }});
  ASSERT_TRUE(sent) << code(sent.error());
  ASSERT_TRUE(heard);
  EXPECT_EQ(order, (std::vector<std::string>{"head", "piece abcdef"}));
  EXPECT_EQ(heard->status, 206);
  EXPECT_EQ(heard->header("Content-Length"), "6");
  EXPECT_EQ(heard->header("x-release"), "2.0.0");
  EXPECT_EQ(heard->header("x-early"), std::nullopt);

  server_.then([](Peer& p) {
    p.read_request();
    p.send(answer_with(404, "missing"));
  });
  bool pieces = false;
  auto stopped = client_->send({.url = url(),
                                .on_piece =
                                    [&](std::string_view) {
                                      pieces = true;
                                      return true;
                                    },
                                .on_head = [](const Head& head) { return head.status == 200; }});
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error(), Failure::stopped);
  EXPECT_FALSE(pieces);
}

TEST_F(HttpTest, AStalledBodyEndsAtTheStallLimitBeforeTheTimeLimit) {
  server_.then([](Peer& p) {
    p.read_request();
    p.send(answer(200, {"content-length: 100"}, "abc"));
    p.wait_closed();
  });
  const auto start = std::chrono::steady_clock::now();
  auto sent = client_->send({.url = url(), .time_limit = 60s, .stall_limit = 1s});
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error(), Failure::timedOut);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
}

TEST_F(HttpTest, AnotherAuthorityIsRefused) {
  HttpsServer stranger(testing::signed_by(testing::authority()));
  stranger.then([](Peer& p) { p.wait_closed(); });
  auto sent = client_->send({.url = "https://127.0.0.1:" + std::to_string(stranger.port()) + "/"});
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error(), Failure::unreached);
}

}  // namespace
}  // namespace base::http
