#include "orlumo_ai/transport.hpp"

#include <gtest/gtest.h>

#include "orlumo_ai/testing/http_server.hpp"

namespace orlumo_ai::transport {
namespace {

using testing::HttpServer;

HttpRequest to(const std::string& url, bool post = true) {
  HttpRequest r;
  r.url = *base::url::parse(url);
  r.post = post;
  return r;
}

TEST(HttpClient, SendsTheHeadersInOrderAndNothingOfItsOwnButHostAndLength) {
  HttpServer server({HttpServer::reply("200 OK", "{\"ok\":1}")});
  auto client = HttpClient::make();
  ASSERT_TRUE(client);
  auto r = to(server.url("/v1/chat/completions"));
  r.headers = {{"content-type", "application/json"}, {"x-api-key", "k 1"}, {"anthropic-version", "2023-06-01"}};
  r.body = R"({"a":"b"})";
  auto sent = client->send(r);
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->status, 200);
  EXPECT_EQ(sent->body, "{\"ok\":1}");
  auto host = "127.0.0.1:" + std::to_string(server.port());
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0], "POST /v1/chat/completions HTTP/1.1\r\nHost: " + host +
                                      "\r\ncontent-type: application/json\r\nx-api-key: k 1\r\n"
                                      "anthropic-version: 2023-06-01\r\nContent-Length: 9\r\n\r\n{\"a\":\"b\"}");
}

TEST(HttpClient, AGetHasNoBodyAndARedirectIsNotFollowed) {
  HttpServer server({HttpServer::reply("301 Moved Permanently", "moved", "Location: /elsewhere\r\n")});
  auto client = HttpClient::make();
  auto sent = client->send(to(server.url("/v1/models?limit=1000"), false));
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->status, 301);
  EXPECT_EQ(sent->body, "moved");
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_TRUE(server.requests()[0].starts_with("GET /v1/models?limit=1000 HTTP/1.1\r\n"));
  EXPECT_EQ(server.requests()[0].find("Content-Length"), std::string::npos);
  EXPECT_EQ(server.requests()[0].find("ccept"), std::string::npos);
}

TEST(HttpClient, AnAnswerPast8MiBIsCutWithoutAnError) {
  std::string big(MAX_BODY + 1, 'a');
  big.back() = 'z';
  HttpServer server({HttpServer::reply("200 OK", big), HttpServer::reply("200 OK", big.substr(0, MAX_BODY))});
  auto client = HttpClient::make();
  for (int i = 0; i < 2; ++i) {
    auto sent = client->send(to(server.url()));
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->status, 200);
    EXPECT_EQ(sent->body.size(), MAX_BODY);
    EXPECT_EQ(sent->body.find('z'), std::string::npos);
  }
}

TEST(HttpClient, AClosedPortIsUnreachedAndAStallIsATimeOut) {
  auto client = HttpClient::make();
  EXPECT_EQ(client->send(to("http://127.0.0.1:" + std::to_string(testing::closed_port()) + "/")),
            std::unexpected(Failed{true}));
  HttpServer server({std::nullopt});
  client->set_time_limit(std::chrono::milliseconds(200));
  EXPECT_EQ(client->send(to(server.url())), std::unexpected(Failed{false}));
}

}  // namespace
}  // namespace orlumo_ai::transport
