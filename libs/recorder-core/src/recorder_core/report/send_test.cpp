#include "recorder_core/report/send.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "base/clock.hpp"
#include "base/testing/certificates.hpp"
#include "base/testing/https_server.hpp"
#include "base/testing/scratch.hpp"
#include "recorder_core/identity.hpp"
#include "recorder_core/report.hpp"
#include "recorder_core/report/envelope.hpp"
#include "recorder_core/version.hpp"

namespace recorder_core::report {
namespace {

using namespace std::chrono_literals;
using base::json::Value;
using base::testing::answer_with;
using base::testing::Peer;

constexpr const char* kServiceKey = "0123456789abcdef0123456789abcdef";

struct Request {
  std::string head;
  std::string body;
};
Request split(const std::string& raw) {
  const std::size_t end = raw.find("\r\n\r\n");
  if (end == std::string::npos) return {raw, ""};
  return {raw.substr(0, end + 2), raw.substr(end + 4)};
}

// A loopback service whose certificate the test authority signed, trusted alone by the
// sender, with a client started for it.
class ReportService : public base::test_files::ScratchTest {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    reset_for_tests();
    identity::reset_for_tests();
    base::testing::write_pem(dir_ / "roots.pem", authority_);
    settings_->http.ca_file = dir_ / "roots.pem";
    settings_->time_limit = 2s;
  }
  void TearDown() override {
    if (Client* c = CLIENT.load()) (void)c->flush(5s);
    reset_for_tests();
    ScratchTest::TearDown();
  }
  std::string address() const { return fmt::format("https://{}@127.0.0.1:{}/42", kServiceKey, server_.port()); }
  // Answers every post with `status`.
  void answer_all(int status) {
    server_.then([status](Peer& p) {
      p.read_request();
      p.send(answer_with(status, "{}"));
    });
  }

  base::testing::Identity authority_ = base::testing::authority();
  base::testing::HttpsServer server_{base::testing::signed_by(authority_)};
  std::shared_ptr<SendSettings> settings_ = std::make_shared<SendSettings>();
  base::Seam<SendSettings>::Scoped scoped_ = send_settings_seam().scoped(settings_);
};

TEST_F(ReportService, AUsageEventIsOnePostWithBothHeadersAndTheEnvelope) {
  answer_all(200);
  start(true, " " + address() + "\n");
  ASSERT_NE(CLIENT.load(), nullptr);
  usage("usage.recording_finished", {{"steps", 12}, {"seconds", 90}});
  ASSERT_TRUE(CLIENT.load()->flush(5s));
  server_.wait_done(1);
  ASSERT_EQ(server_.requests().size(), 1u);
  const Request r = split(server_.requests()[0]);
  EXPECT_TRUE(r.head.starts_with("POST /api/42/envelope/ HTTP/1.1\r\n")) << r.head;
  EXPECT_NE(r.head.find(fmt::format("\r\nx-crash-report-auth: CrashReport key={}, client=orlumo-report/{}\r\n", kServiceKey,
                                    APP_VERSION)),
            std::string::npos)
      << r.head;
  EXPECT_NE(r.head.find("\r\ncontent-type: application/x-crash-report-envelope\r\n"), std::string::npos) << r.head;

  // The body is the envelope of the event as the client filled it, byte for byte.
  const std::size_t first = r.body.find('\n');
  const std::size_t second = r.body.find('\n', first + 1);
  ASSERT_NE(second, std::string::npos) << r.body;
  const Value header = Value::parse(r.body.substr(0, first));
  Value event = Value::parse(r.body.substr(second + 1));
  EXPECT_EQ(envelope::bytes({header["event_id"], header["sent_at"], event}).value(), r.body);
  EXPECT_EQ(header["event_id"], event["event_id"]);
  EXPECT_EQ(event["event_id"].get<std::string>().size(), 32u);
  EXPECT_TRUE(event["timestamp"].get<std::string>().ends_with("Z"));
  event.erase("event_id");
  Value without_time = event;
  without_time.erase("timestamp");
  EXPECT_EQ(without_time, (Value{{"environment", "production"},
                                 {"extra", {{"steps", 12}, {"seconds", 90}}},
                                 {"level", "info"},
                                 {"message", "usage.recording_finished"},
                                 {"platform", "native"},
                                 {"release", identity::identity().release},
                                 {"sdk", {{"name", "orlumo-report"}, {"version", APP_VERSION}}}}));
}

TEST_F(ReportService, ARedirectIsNotFollowed) {
  server_.then([](Peer& p) {
    p.read_request();
    p.send(answer_with(302, "", {"location: /api/43/envelope/"}));
  });
  answer_all(200);
  start(true, address());
  usage("usage.polished", {{"steps", 1}});
  ASSERT_TRUE(CLIENT.load()->flush(5s));
  server_.wait_done(1);
  EXPECT_EQ(server_.accepted(), 1u);
}

TEST_F(ReportService, AStalledPostEndsAtItsTimeLimit) {
  settings_->time_limit = 300ms;
  server_.then([](Peer& p) {
    p.read_request();
    p.wait_closed();
  });
  start(true, address());
  usage("usage.polished", {{"steps", 1}});
  // The post gives up by itself; the flush only waits for it.
  EXPECT_TRUE(CLIENT.load()->flush(60s));
}

TEST_F(ReportService, AFlushIsFalseWhileAPostIsInFlightAndTrueAfter) {
  auto clock = std::make_shared<base::clock::VirtualClock>();
  settings_->clock = clock;
  std::promise<void> release;
  auto released = release.get_future().share();
  server_.then([released](Peer& p) {
    p.read_request();
    released.wait();
    p.send(answer_with(200, "{}"));
  });
  start(true, address());
  usage("usage.polished", {{"steps", 1}});
  EXPECT_FALSE(CLIENT.load()->flush(0ms));
  std::thread later([&] {
    clock->wait_for_sleepers(1);
    clock->advance(1s);  // the deadline passes with the post still held
  });
  EXPECT_FALSE(CLIENT.load()->flush(1s));
  later.join();
  release.set_value();
  std::thread waiting([&] { EXPECT_TRUE(CLIENT.load()->flush(1h)); });
  waiting.join();
}

TEST_F(ReportService, TheSwitchActsOnTheVeryNextEnvelope) {
  answer_all(200);
  start(true, address());
  Client* client = CLIENT.load();
  ALLOWED = false;
  usage("usage.polished", {{"steps", 1}});
  client->capture({{"exception", Value::array({{{"type", "native"}, {"value", "SIGSEGV"}}})}});
  ASSERT_TRUE(client->flush(5s));
  EXPECT_EQ(server_.accepted(), 0u) << "off: nothing arrives";
  ALLOWED = true;
  usage("usage.polished", {{"steps", 2}});
  ASSERT_TRUE(client->flush(5s));
  server_.wait_done(1);
  ASSERT_EQ(server_.requests().size(), 1u) << "on again: it arrives";
  EXPECT_NE(split(server_.requests()[0]).body.find(R"("extra":{"steps":2})"), std::string::npos);
}

TEST_F(ReportService, OneClientPerProcessStartedOnlyWhileAllowed) {
  start(false, address());
  EXPECT_EQ(CLIENT.load(), nullptr) << "off at launch starts nothing";
  EXPECT_FALSE(ALLOWED.load());
  start(true, address());
  Client* first = CLIENT.load();
  ASSERT_NE(first, nullptr) << "turned on later, it starts";
  start(true, fmt::format("https://{}@127.0.0.1:1/43", kServiceKey));
  EXPECT_EQ(CLIENT.load(), first);
  EXPECT_EQ(client_starts(), 1);
  EXPECT_TRUE(first->can_send());
}

TEST(SendFactory, WithoutAnAddressTheClientSendsNothing) {
  Options o;
  o.transport = SendFactory;
  Client client(std::move(o));
  EXPECT_FALSE(client.can_send());
  EXPECT_TRUE(client.flush(0ms));
}

}  // namespace
}  // namespace recorder_core::report
