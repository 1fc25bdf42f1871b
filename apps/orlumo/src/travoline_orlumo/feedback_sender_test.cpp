// The application's feedback sender against a loopback HTTPS server that trusts only a test
// authority.
#include "travoline_orlumo/feedback_sender.hpp"

#include <gtest/gtest.h>

#include "base/testing/certificates.hpp"
#include "base/testing/https_server.hpp"
#include "base/testing/scratch.hpp"
#include "recorder_core/feedback.hpp"
#include "shell/platform/headless.hpp"

namespace travoline_orlumo::feedback_sender {
namespace {

using namespace std::chrono_literals;
using base::testing::answer_with;
using base::testing::HttpsServer;
using base::testing::Peer;
namespace fb = recorder_core::feedback;

class FeedbackSenderTest : public base::test_files::ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    base::testing::write_pem(dir_ / "roots.pem", authority_);
  }
  FeedbackSender sender_at(std::string address, std::chrono::milliseconds limit = 5s) {
    return FeedbackSender({.address = std::move(address), .http = {.ca_file = dir_ / "roots.pem"}, .time_limit = limit});
  }
  std::string url() const { return "https://127.0.0.1:" + std::to_string(server_.port()) + "/feedback"; }

  base::testing::Identity authority_ = base::testing::authority();
  HttpsServer server_{base::testing::signed_by(authority_)};
  shell::App app_{shell::platform::Headless::make({})};
};

const fb::Outgoing kMessage{"bug", "recording", "It stopped \"here\".", "Travoline Orlumo 1.5.1, macOS 14.5, English",
                            fb::Attachment{"shot.png", "image/png", "iVBORw0KGgo="}, "ann@example.com"};

TEST_F(FeedbackSenderTest, TheMessageGoesOutAsJsonWithTheReplyAddress) {
  server_.then([](Peer& p) {
    p.read_request();
    p.send(answer_with(204, ""));
  });
  auto sender = sender_at(url());
  EXPECT_EQ(sender.app(), fb::FeedbackApp::orlumo);
  const fb::Sender s = sender.sender(app_);
  EXPECT_EQ(s.availability, fb::Availability::ready);
  EXPECT_EQ(s.replyTo, std::nullopt);
  EXPECT_TRUE(s.asksReplyTo);
  ASSERT_TRUE(sender.send(app_, kMessage));
  server_.wait_done(1);
  const std::string request = server_.requests().at(0);
  EXPECT_TRUE(request.starts_with("POST /feedback HTTP/1.1\r\n")) << request;
  EXPECT_NE(request.find("\r\ncontent-type: application/json\r\n"), std::string::npos) << request;
  const std::string body =
      R"({"kind":"bug","area":"recording","message":"It stopped \"here\".","client":"Travoline Orlumo 1.5.1, macOS 14.5, English",)"
      R"("attachment":{"name":"shot.png","type":"image/png","data":"iVBORw0KGgo="},"replyTo":"ann@example.com"})";
  EXPECT_TRUE(request.ends_with("\r\n\r\n" + body)) << request;

  fb::Outgoing plain = kMessage;
  plain.attachment.reset();
  plain.replyTo.reset();
  EXPECT_EQ(request_body(plain),
            R"({"kind":"bug","area":"recording","message":"It stopped \"here\".","client":"Travoline Orlumo 1.5.1, macOS 14.5, English"})");
}

TEST_F(FeedbackSenderTest, TheServicesAnswerBecomesTheSendersWord) {
  struct Case {
    const char* meaning;
    HttpsServer::Script script;
    std::optional<fb::Refused> refused;
  };
  const std::vector<Case> cases = {
      {"accepted",
       [](Peer& p) {
         p.read_request();
         p.send(answer_with(202, "{}"));
       },
       std::nullopt},
      {"the hourly limit",
       [](Peer& p) {
         p.read_request();
         p.send(answer_with(429, "slow down"));
       },
       fb::Refused::tooMany},
      {"a redirect is not followed",
       [](Peer& p) {
         p.read_request();
         p.send(answer_with(302, "", {"location: https://127.0.0.1:1/elsewhere"}));
       },
       fb::Refused::notSent},
      {"a server error",
       [](Peer& p) {
         p.read_request();
         p.send(answer_with(500, "oops"));
       },
       fb::Refused::notSent},
      {"a stall",
       [](Peer& p) {
         p.read_request();
         p.wait_closed();
       },
       fb::Refused::notSent},
  };
  for (const Case& c : cases) server_.then(c.script);
  auto sender = sender_at(url(), 500ms);
  for (const Case& c : cases) {
    auto sent = sender.send(app_, kMessage);
    if (c.refused) {
      ASSERT_FALSE(sent) << c.meaning;
      EXPECT_EQ(sent.error(), *c.refused) << c.meaning;
    } else {
      EXPECT_TRUE(sent) << c.meaning;
    }
  }
  EXPECT_EQ(server_.accepted(), cases.size()) << "each message went out once, nothing followed a redirect";
}

TEST_F(FeedbackSenderTest, WithoutAnHttpsAddressNothingCanBeSent) {
  for (const char* address : {"", "http://127.0.0.1/feedback", "not an address"}) {
    auto sender = sender_at(address);
    EXPECT_EQ(sender.sender(app_).availability, fb::Availability::unavailable) << address;
    EXPECT_FALSE(sender.sender(app_).asksReplyTo) << address;
    auto sent = sender.send(app_, kMessage);
    ASSERT_FALSE(sent) << address;
    EXPECT_EQ(sent.error(), fb::Refused::unavailable) << address;
  }
  EXPECT_EQ(server_.accepted(), 0u);
}

}  // namespace
}  // namespace travoline_orlumo::feedback_sender
