// The feedback contract, the check of a draft, the details line, the support mail link and the
// Help section's commands over the headless shell.
#include "recorder_core/feedback.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "base/base64.hpp"
#include "base/ids.hpp"
#include "base/tasks.hpp"
#include "recorder_core/commands/core.hpp"
#include "recorder_core/host.hpp"
#include "recorder_core/identity.hpp"
#include "recorder_core/language/language.hpp"
#include "recorder_core/settings.hpp"
#include "recorder_core/upload/environment/platform/fake.hpp"
#include "shell/opener.hpp"
#include "shell/platform/headless.hpp"
#include "shell/platform/headless_opener.hpp"

namespace recorder_core::feedback {
namespace {

using shell::Json;
using shell::platform::Headless;

std::string b64(std::string_view bytes) { return base::base64::encode(bytes); }

const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "rest of a picture";
const std::string kJpeg = "\xff\xd8\xff\xe0 a jpeg";
const std::string kWebp = std::string("RIFF\x10\0\0\0WEBPVP8 ", 16);

Draft draft(std::string message = "It works.") { return Draft{"idea", "general", std::move(message), {}, {}}; }

TEST(FeedbackContract, TheBuiltInContractReadsInItsOrder) {
  const Contract& c = CONTRACT();
  EXPECT_FALSE(c.supportEmail.empty());
  EXPECT_EQ(c.kinds, (std::vector<std::string>{"idea", "bug", "praise", "other"}));
  ASSERT_TRUE(c.areas_of(FeedbackApp::orlumo));
  EXPECT_EQ(*c.areas_of(FeedbackApp::orlumo), (std::vector<std::string>{"general", "recording", "review", "library",
                                                                         "runs", "exchange", "ai", "server", "settings"}));
  EXPECT_EQ(*c.areas_of(FeedbackApp::sorvane),
            (std::vector<std::string>{"general", "recording", "review", "upload", "runs", "settings"}));
  EXPECT_EQ(c.messageMax, 5000u);
  EXPECT_EQ(c.clientMax, 200u);
  EXPECT_EQ(c.replyToMax, 254u);
  EXPECT_EQ(c.attachmentMaxBytes, 3145728u);
  EXPECT_EQ(c.nameMax, 200u);
  EXPECT_EQ(c.types, (std::vector<std::string>{"image/png", "image/jpeg", "image/webp"}));
}

TEST(FeedbackContract, AContractThatDoesNotReadSaysWhy) {
  const std::string rest = R"("kinds": {"idea": ""}, "areas": {"orlumo": {"general": ""}}, )";
  const std::string limits = R"("messageMax": 5, "clientMax": 5, "replyToMax": 5, )";
  struct Case {
    std::string text;
    std::string stop;
  };
  for (const Case& c : std::vector<Case>{
           {"{", "the feedback contract reads"},
           {"[]", "the feedback contract reads"},
           {"{" + rest + limits + R"("attachment": {"maxBytes": 1, "nameMax": 1, "types": []}})",
            "the contract names the support address"},
           {R"({"supportEmail": "", )" + rest + limits + R"("attachment": {"maxBytes": 1, "nameMax": 1, "types": []}})",
            "the contract names the support address"},
           {R"({"supportEmail": "a@b.c", )" + rest + R"("messageMax": "5", "clientMax": 5, "replyToMax": 5, )" +
                R"("attachment": {"maxBytes": 1, "nameMax": 1, "types": []}})",
            "the contract's limits are numbers"},
           {R"({"supportEmail": "a@b.c", )" + rest + limits + R"("attachment": {"maxBytes": 1.5, "nameMax": 1, "types": []}})",
            "the contract's limits are numbers"},
           {R"({"supportEmail": "a@b.c", )" + rest + limits + R"("attachment": {"maxBytes": 1, "nameMax": 1, "types": "png"}})",
            "the contract lists the screenshot types"},
       }) {
    auto read = read_contract(c.text);
    ASSERT_FALSE(read) << c.text;
    EXPECT_EQ(read.error(), c.stop) << c.text;
  }
}

TEST(FeedbackCheck, ADraftBecomesAMessageOrItsRefusal) {
  const std::string details(250, 'd');
  struct Case {
    const char* meaning;
    Draft draft;
    std::optional<Refused> refused;
    FeedbackApp app = FeedbackApp::orlumo;
  };
  auto with = [](std::function<void(Draft&)> edit) {
    Draft d = draft();
    edit(d);
    return d;
  };
  auto attached = [&](std::string type, std::string data, std::string name = "shot.png") {
    return with([=](Draft& d) { d.attachment = Attachment{name, type, data}; });
  };
  const std::string exactly_max = std::string(4999, 'a') + "é";   // 5000 characters, 5001 bytes
  const std::string one_more = std::string(5000, 'a') + "é";
  const std::vector<Case> cases = {
      {"a plain message", draft(), std::nullopt},
      {"a message of white space only", draft(" \n\t\u3000"), Refused::invalid},
      {"a kind with spaces", with([](Draft& d) { d.kind = " idea"; }), Refused::invalid},
      {"an unknown kind", with([](Draft& d) { d.kind = "Idea"; }), Refused::invalid},
      {"an area with spaces", with([](Draft& d) { d.area = "general "; }), Refused::invalid},
      {"an area of the other edition", with([](Draft& d) { d.area = "upload"; }), Refused::invalid},
      {"that area in its own edition", with([](Draft& d) { d.area = "upload"; }), std::nullopt, FeedbackApp::sorvane},
      {"5000 characters after trimming", draft("  " + exactly_max + "\n"), std::nullopt},
      {"5001 characters", draft(one_more), Refused::invalid},
      {"a reply address of spaces only", with([](Draft& d) { d.replyTo = "   "; }), std::nullopt},
      {"a reply address", with([](Draft& d) { d.replyTo = " ann@example.com "; }), std::nullopt},
      {"a reply address starting with @", with([](Draft& d) { d.replyTo = "@example.com"; }), Refused::replyTo},
      {"no dot after the @", with([](Draft& d) { d.replyTo = "ann.b@example"; }), Refused::replyTo},
      {"a space inside", with([](Draft& d) { d.replyTo = "ann b@example.com"; }), Refused::replyTo},
      {"254 characters", with([](Draft& d) { d.replyTo = std::string(242, 'a') + "@example.com"; }), std::nullopt},
      {"255 characters", with([](Draft& d) { d.replyTo = std::string(243, 'a') + "@example.com"; }), Refused::replyTo},
      {"a PNG", attached("image/png", b64(kPng)), std::nullopt},
      {"a JPEG", attached("image/jpeg", b64(kJpeg)), std::nullopt},
      {"a WebP of 13 bytes", attached("image/webp", b64(kWebp.substr(0, 13))), std::nullopt},
      {"a WebP of 12 bytes", attached("image/webp", b64(kWebp.substr(0, 12))), Refused::attachmentNotImage},
      {"a GIF", attached("image/gif", b64("GIF89a....")), Refused::attachmentType},
      {"a PNG typed as a JPEG", attached("image/jpeg", b64(kPng)), Refused::attachmentNotImage},
      {"a JPEG typed as a PNG", attached("image/png", b64(kJpeg)), Refused::attachmentNotImage},
      {"base64 without its padding", attached("image/png", b64(kPng + "x").substr(0, b64(kPng + "x").size() - 2)),
       Refused::attachmentNotImage},
      {"not base64", attached("image/png", "!!!!"), Refused::attachmentNotImage},
      {"exactly 3 MiB", attached("image/png", b64(kPng + std::string(3145728 - kPng.size(), 'x'))), std::nullopt},
      {"one byte more", attached("image/png", b64(kPng + std::string(3145729 - kPng.size(), 'x'))),
       Refused::attachmentSize},
      {"a bad kind before a bad attachment",
       with([](Draft& d) {
         d.kind = "x";
         d.attachment = Attachment{"a", "image/gif", "!"};
       }),
       Refused::invalid},
      {"a bad reply address before a bad attachment",
       with([](Draft& d) {
         d.replyTo = "x";
         d.attachment = Attachment{"a", "image/gif", "!"};
       }),
       Refused::replyTo},
  };
  for (const Case& c : cases) {
    auto out = checked(c.draft, c.app, details);
    if (c.refused) {
      ASSERT_FALSE(out) << c.meaning;
      EXPECT_EQ(out.error(), *c.refused) << c.meaning << ": " << code(out.error());
    } else {
      ASSERT_TRUE(out) << c.meaning << ": " << code(out.error());
      EXPECT_EQ(out->client, std::string(200, 'd')) << c.meaning;
    }
  }
}

TEST(FeedbackCheck, TheMessageCarriesWhatWasSentTrimmedAndCut) {
  Draft d = draft("  Thanks!\n");
  const std::string name = "  " + std::string(199, 'n') + "ü.png ";
  d.attachment = Attachment{name, "image/png", b64(kPng)};
  d.replyTo = " ann@example.com\t";
  auto out = checked(d, FeedbackApp::orlumo, "Travoline Orlumo 1.5.1, macOS 14.5, English");
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, (Outgoing{"idea", "general", "Thanks!", "Travoline Orlumo 1.5.1, macOS 14.5, English",
                            Attachment{std::string(199, 'n') + "ü", "image/png", b64(kPng)}, "ann@example.com"}));
  EXPECT_EQ(body(*out).dump(),
            R"({"kind":"idea","area":"general","message":"Thanks!","client":"Travoline Orlumo 1.5.1, macOS 14.5, English",)"
            R"("attachment":{"name":")" + std::string(199, 'n') + "ü" + R"(","type":"image/png","data":")" + b64(kPng) +
                R"("}})")
      << "the reply address is not part of the body";
  d.attachment.reset();
  EXPECT_EQ(body(*checked(d, FeedbackApp::orlumo, "x")).dump(),
            R"({"kind":"idea","area":"general","message":"Thanks!","client":"x"})");
}

TEST(FeedbackCheck, PictureTypesComeFromTheirFirstBytes) {
  struct Case {
    std::string bytes;
    std::optional<std::string_view> type;
  };
  for (const Case& c : std::vector<Case>{
           {kPng.substr(0, 8), "image/png"},
           {kPng.substr(0, 7), std::nullopt},
           {"\xff\xd8\xff", "image/jpeg"},
           {"\xff\xd8", std::nullopt},
           {kWebp.substr(0, 13), "image/webp"},
           {kWebp.substr(0, 12), std::nullopt},
           {"RIFF\x10\0\0\0WAVEfmt ", std::nullopt},
           {"", std::nullopt},
       }) {
    EXPECT_EQ(image_type(c.bytes), c.type) << b64(c.bytes);
  }
}

// ---- The details line and the support mail

class FeedbackLines : public ::testing::Test {
 protected:
  void SetUp() override {
    identity::reset_for_tests();
    shell::Context c;
    c.product_name = "Travoline Orlumo";
    c.identifier = "com.example.orlumo";
    c.version = "1.5.1";
    identity::install(c);
    language::IN_USE.reset_for_tests();
    facts_->version = {14, 5, 0};
  }
  void TearDown() override {
    identity::reset_for_tests();
    language::IN_USE.reset_for_tests();
  }
  std::shared_ptr<upload::environment::platform::FakeSystemFacts> facts_ =
      std::make_shared<upload::environment::platform::FakeSystemFacts>();
  base::Seam<upload::environment::platform::SystemFacts>::Scoped scoped_ =
      upload::environment::platform::facts_seam().scoped(facts_);
};

TEST_F(FeedbackLines, TheDetailsNameTheAppTheSystemAndTheLanguage) {
  EXPECT_EQ(details(), "Travoline Orlumo 1.5.1, macOS 14.5, English") << "English before a language is settled";
  facts_->version = {15, 0, 2};
  language::IN_USE.set(language::Language::de);
  EXPECT_EQ(details(), "Travoline Orlumo 1.5.1, macOS 15.0.2, German");
}

TEST_F(FeedbackLines, TheMailLinkEscapesEveryByteButTheUnreservedOnes) {
  const std::string tail = "%0D%0A%0D%0ATravoline%20Orlumo%201.5.1%2C%20macOS%2014.5%2C%20English";
  const std::string head = "mailto:" + CONTRACT().supportEmail + "?subject=Feedback%20about%20Travoline%20Orlumo&body=";
  struct Case {
    const char* meaning;
    std::optional<std::string_view> message;
    std::string body;
  };
  for (const Case& c : std::vector<Case>{
           {"no message", std::nullopt, tail},
           {"an empty message", "  \n", tail},
           {"lone line feeds", "one\ntwo", "one%0D%0Atwo" + tail},
           {"CR LF kept as one break", "one\r\ntwo", "one%0D%0Atwo" + tail},
           {"a space and the unreserved", "a b-c._~!", "a%20b-c._~%21" + tail},
           {"UTF-8 byte by byte", "Grüße", "Gr%C3%BC%C3%9Fe" + tail},
       }) {
    EXPECT_EQ(mail_link(c.message), head + c.body) << c.meaning;
  }
  EXPECT_EQ(mail_escaped("é/+?&="), "%C3%A9%2F%2B%3F%26%3D");
}

// ---- The commands

// A sender that answers as told, records what it was handed, or throws.
class ScriptedSender : public host::Feedback {
 public:
  FeedbackApp edition = FeedbackApp::orlumo;
  Sender says{Availability::ready, "ann@example.com", false};
  std::expected<void, Refused> answer{};
  bool throws = false;
  std::vector<Outgoing> sent;

  FeedbackApp app() override { return edition; }
  Sender sender(shell::App&) override {
    if (throws) throw std::runtime_error("no sender");
    return says;
  }
  std::expected<void, Refused> send(shell::App&, Outgoing outgoing) override {
    if (throws) throw std::runtime_error("no sender");
    sent.push_back(std::move(outgoing));
    return answer;
  }
};

class FeedbackApp_ : public ::testing::Test {
 protected:
  // The tray's tests, in the same process, may leave an ask behind.
  void SetUp() override {
    ASKED = false;
    start(sender_);
  }
  void TearDown() override {
    ASKED = false;
    settings::sections::reset_for_tests();
    (void)settings::take_settings_section();
  }
  void start(std::shared_ptr<ScriptedSender> sender) {
    host::Host h = host::Host::none();
    h.feedback = std::move(sender);
    h.settings_sections = R"({"$comment": "", "sections": {"general": "", "help": ""}})";
    scoped_host_.reset();
    scoped_host_.emplace(host::host_seam().scoped(std::make_shared<const host::Host>(std::move(h))));
    settings::sections::reset_for_tests();
    headless_ = Headless::make({});
    shell::Context c;
    shell::WindowConfig w;
    w.label = "settings";
    w.visible = false;
    c.windows.push_back(w);
    shell::Builder b;
    b.plugin(shell::opener::plugin());
    b.invoke_handler(commands::core_handler());
    app_ = *b.build(std::move(c), headless_);
    shell::run(*app_, [](shell::App&, const shell::RunEvent&) {});
  }
  Json call(std::string command, Json args = Json::object()) {
    auto answer = headless_->invoke("settings", std::move(command), std::move(args))->answer();
    headless_->pump();
    if (!answer) return "<no answer>";
    if (auto* r = std::get_if<shell::Rejection>(&*answer)) return Json{{"refused", r->value}};
    if (auto* o = std::get_if<shell::OrderedJson>(&*answer)) return Json::parse(o->dump());
    if (auto* j = std::get_if<Json>(&*answer)) return *j;
    return "<other>";
  }

  std::shared_ptr<ScriptedSender> sender_ = std::make_shared<ScriptedSender>();
  std::shared_ptr<shell::platform::HeadlessOpener> opener_ = std::make_shared<shell::platform::HeadlessOpener>();
  base::Seam<shell::opener::Opener>::Scoped scoped_opener_ = shell::opener::opener_seam().scoped(opener_);
  base::tasks::Runtime runtime_{base::tasks::Mode::inline_};
  base::Seam<base::tasks::Runtime>::Scoped scoped_runtime_ = base::tasks::runtime_seam().scoped(runtime_);
  std::optional<base::Seam<const host::Host>::Scoped> scoped_host_;
  std::shared_ptr<Headless> headless_;
  std::optional<shell::App> app_;
};

const Json kDraft = {{"kind", "bug"}, {"area", "recording"}, {"message", " It stopped. "}};

TEST_F(FeedbackApp_, SendingHandsTheCheckedMessageToTheSenderAndAnswersItsWord) {
  EXPECT_EQ(call("send_feedback", {{"draft", kDraft}}), Json(nullptr));
  ASSERT_EQ(sender_->sent.size(), 1u);
  EXPECT_EQ(sender_->sent[0].message, "It stopped.");
  EXPECT_EQ(sender_->sent[0].client, details());

  for (Refused r : {Refused::tooMany, Refused::notConnected, Refused::notSent, Refused::unavailable}) {
    sender_->answer = std::unexpected(r);
    EXPECT_EQ(call("send_feedback", {{"draft", kDraft}}), Json({{"refused", std::string(code(r))}}));
  }
  sender_->answer = {};
  const std::size_t handed = sender_->sent.size();
  EXPECT_EQ(call("send_feedback", {{"draft", {{"kind", "bug"}, {"area", "upload"}, {"message", "x"}}}}),
            Json({{"refused", "invalid"}}))
      << "the check refuses before the sender hears of it";
  EXPECT_EQ(sender_->sent.size(), handed);
  EXPECT_EQ(call("send_feedback", {{"draft", {{"kind", "bug"}, {"area", "recording"}, {"message", "x"},
                                              {"attachment", nullptr}, {"replyTo", nullptr}}}}),
            Json(nullptr))
      << "null attachment and reply address";

  sender_->throws = true;
  EXPECT_EQ(call("send_feedback", {{"draft", kDraft}}), Json({{"refused", "notSent"}})) << "a failed task";
  Json view = call("help_view");
  EXPECT_EQ(view["app"], "orlumo") << "the app is kept";
  EXPECT_EQ(view["sender"], Json({{"availability", "unavailable"}, {"replyTo", nullptr}, {"asksReplyTo", false}}));
}

TEST_F(FeedbackApp_, HelpDataNameTheSenderTheAddressAndTheDetails) {
  Json view = call("help_view");
  EXPECT_EQ(view, Json({{"app", "orlumo"},
                        {"sender", {{"availability", "ready"}, {"replyTo", "ann@example.com"}, {"asksReplyTo", false}}},
                        {"supportEmail", CONTRACT().supportEmail},
                        {"details", details()}}));
  std::vector<std::string> keys;
  const base::json::Ordered ordered = to_json(help_view(*app_));
  for (auto& [k, _] : ordered.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"app", "sender", "supportEmail", "details"}));
}

TEST_F(FeedbackApp_, WithoutASenderNothingIsCheckedOrSent) {
  host::Host h = host::Host::none();
  scoped_host_.reset();
  scoped_host_.emplace(host::host_seam().scoped(std::make_shared<const host::Host>(std::move(h))));
  EXPECT_EQ(call("send_feedback", {{"draft", {{"kind", "nonsense"}, {"area", ""}, {"message", ""}}}}),
            Json({{"refused", "unavailable"}}));
  Json view = call("help_view");
  EXPECT_EQ(view["app"], nullptr);
  EXPECT_EQ(view["sender"], Json({{"availability", "unavailable"}, {"replyTo", nullptr}, {"asksReplyTo", false}}));
}

TEST_F(FeedbackApp_, TheTraysAskIsTakenOnceAndOpensHelp) {
  EXPECT_EQ(call("take_feedback_ask"), false);
  open_from_menu(*app_);
  headless_->pump();
  EXPECT_EQ(settings::take_settings_section(), settings::Section::named("help"));
  EXPECT_EQ(call("take_feedback_ask"), true);
  EXPECT_EQ(call("take_feedback_ask"), false);
}

TEST_F(FeedbackApp_, TheSupportMailGoesToTheOpenerAsOneAddress) {
  EXPECT_EQ(call("email_support", {{"message", "Hi there"}}), true);
  EXPECT_EQ(call("email_support"), true);
  EXPECT_EQ(call("email_support", {{"message", nullptr}}), true);
  headless_->pump();
  using Request = shell::platform::HeadlessOpener::Request;
  using Kind = shell::platform::HeadlessOpener::Kind;
  EXPECT_EQ(opener_->requests(), (std::vector<Request>{{Kind::url, mail_link("Hi there")},
                                                       {Kind::url, mail_link(std::nullopt)},
                                                       {Kind::url, mail_link(std::nullopt)}}));
  opener_->fail_with("no mail application");
  EXPECT_EQ(call("email_support"), true) << "a link that does not open is dropped";
  EXPECT_EQ(call("email_support", {{"message", 5}}).contains("refused"), true) << "a number is no message";
}

}  // namespace
}  // namespace recorder_core::feedback
