#include "recorder_core/report/envelope.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "recorder_core/report.hpp"

namespace recorder_core::report {
namespace {

constexpr const char* kKey = "0123456789abcdef0123456789ABCDEF";

TEST(ReportAddress, HttpsAPublicKeyAHostAndOneProjectNumber) {
  struct Case {
    std::string text;
    std::optional<Address> address;
  };
  const std::string key = kKey;
  const std::vector<Case> cases = {
      {"https://" + key + "@reports.example.net/42", Address{key, "reports.example.net", "42"}},
      {"https://" + key + "@127.0.0.1:8443/7", Address{key, "127.0.0.1:8443", "7"}},
      {"HTTPS://" + key + "@Reports.Example.NET/42", Address{key, "reports.example.net", "42"}},
      {"http://" + key + "@reports.example.net/42", std::nullopt},
      {"https://reports.example.net/42", std::nullopt},
      {"https://key@reports.example.net/42", std::nullopt},
      {"https://" + key + "0@reports.example.net/42", std::nullopt},
      {"https://" + key.substr(0, 31) + "g@reports.example.net/42", std::nullopt},
      {"https://" + key + ":secret@reports.example.net/42", std::nullopt},
      {"https://" + key + "@reports.example.net/", std::nullopt},
      {"https://" + key + "@reports.example.net/api/42", std::nullopt},
      {"https://" + key + "@reports.example.net/4x", std::nullopt},
      {"https://" + key + "@reports.example.net/42?x=1", std::nullopt},
      {"https://" + key + "@reports.example.net/42#x", std::nullopt},
      {"not an address", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_address(c.text), c.address) << c.text;
}

TEST(Envelope, TheWireFormIsPinned) {
  const Address address{kKey, "reports.example.net:8443", "42"};
  EXPECT_EQ(envelope::address_of(address), "https://reports.example.net:8443/api/42/envelope/");
  EXPECT_EQ(envelope::auth_of(address, "1.5.1"),
            "CrashReport key=0123456789abcdef0123456789ABCDEF, client=orlumo-report/1.5.1");
  const Envelope e{"0123456789abcdef0123456789abcdef", "2026-05-04T03:02:01.123Z",
                   base::json::Value{{"message", "usage.polished"}, {"level", "info"}, {"extra", {{"steps", 4}}}}};
  EXPECT_EQ(envelope::bytes(e).value(),
            "{\"event_id\":\"0123456789abcdef0123456789abcdef\",\"sent_at\":\"2026-05-04T03:02:01.123Z\"}\n"
            "{\"length\":63,\"type\":\"event\"}\n"
            "{\"extra\":{\"steps\":4},\"level\":\"info\",\"message\":\"usage.polished\"}");
}

TEST(Envelope, TimestampsAreRfc3339InUtc) {
  EXPECT_EQ(rfc3339(0), "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(rfc3339(1'777'863'721'123), "2026-05-04T03:02:01.123Z");
}

TEST(UsageEvent, EachExtraIsAJsonIntegerAndANameGivenTwiceKeepsTheLast) {
  EXPECT_EQ(usage_event("usage.recording_finished", {{"steps", 2}, {"seconds", 65}, {"steps", 3}}),
            (base::json::Value{{"level", "info"},
                               {"message", "usage.recording_finished"},
                               {"extra", {{"steps", 3}, {"seconds", 65}}}}));
  EXPECT_TRUE(usage_event("usage.polished", {{"steps", 18'446'744'073'709'551'615ull}})["extra"]["steps"]
                  .is_number_unsigned());
}

}  // namespace
}  // namespace recorder_core::report
