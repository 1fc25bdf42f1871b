// "set_kind_blurred" through the core's command handler, over a headless shell whose data
// folder is a fresh temporary one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/files.hpp"
#include "base/ids.hpp"
#include "base/tasks.hpp"
#include "recorder_core/capture/unblurred/commands.hpp"
#include "recorder_core/commands/core.hpp"
#include "recorder_core/preferences/preferences.hpp"
#include "shell/platform/headless.hpp"

namespace recorder_core::capture::unblurred {
namespace {

using shell::Json;

struct Settings {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("blur-" + base::ids::random_id());
  std::filesystem::path file = dir / "preferences.json";
  base::tasks::Runtime runtime{base::tasks::Mode::inline_};
  base::Seam<base::tasks::Runtime>::Scoped scoped_runtime = base::tasks::runtime_seam().scoped(runtime);
  std::shared_ptr<shell::platform::Headless> headless;
  std::optional<shell::App> app;

  Settings() {
    preferences::reset_for_tests();
    shell::platform::Headless::Options o;
    o.data_dir = dir;
    headless = shell::platform::Headless::make(o);
    shell::Builder b;
    b.invoke_handler(commands::core_handler());
    shell::Context c;
    c.identifier = "com.example.orlumo";
    shell::WindowConfig w;
    w.label = "settings";
    w.visible = false;
    c.windows = {w};
    app = *b.build(std::move(c), headless);
    shell::run(*app, [](shell::App&, const shell::RunEvent&) {});
  }
  ~Settings() {
    preferences::reset_for_tests();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  // The answer as compact JSON text, a refusal as "!" and its JSON.
  std::string call(std::string name, Json args = Json::object()) {
    auto a = headless->invoke("settings", std::move(name), std::move(args))->answer();
    if (!a) return "<no answer>";
    if (auto* r = std::get_if<shell::Rejection>(&*a)) return "!" + r->value.dump();
    if (auto* j = std::get_if<Json>(&*a)) return j->dump();
    return "<other>";
  }
  std::string blur(Json kind, Json blurred) {
    return call("set_kind_blurred", Json{{"kind", std::move(kind)}, {"blurred", std::move(blurred)}});
  }
};

TEST(SetKindBlurred, FlipsOneSwitchAndSavesIt) {
  Settings s;
  EXPECT_EQ(s.blur("phone", false), R"(["phone"])");
  EXPECT_EQ(s.call("unblurred_kinds"), R"(["phone"])");
  EXPECT_EQ(s.blur(Json{{"address", nullptr}}, false), R"(["phone","address"])");
  EXPECT_EQ(s.blur("email", false), R"(["email","phone","address"])");
  EXPECT_EQ(s.blur("phone", true), R"(["email","address"])");
  std::ifstream in(s.file);
  const std::string saved((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(saved.find(R"("unblurred")"), std::string::npos);
  EXPECT_EQ(preferences::with([](const preferences::Preferences& p) { return p.unblurred.names(); }),
            (std::vector<std::string>{"email", "address"}));
  EXPECT_EQ(s.blur("email", true), R"(["address"])");
  EXPECT_EQ(s.blur("address", true), "[]");
}

TEST(SetKindBlurred, AKindWithoutASwitchStillRewritesTheFile) {
  Settings s;
  EXPECT_EQ(s.blur("password", false), "[]");
  ASSERT_TRUE(std::filesystem::exists(s.file));
  std::filesystem::remove(s.file);
  EXPECT_EQ(s.blur("secret", false), "[]");
  EXPECT_TRUE(std::filesystem::exists(s.file));
}

TEST(SetKindBlurred, AFailedWriteKeepsThePreferences) {
  Settings s;
  EXPECT_EQ(s.blur("card", false), R"(["card"])");
  {
    base::files::HookedFs fs{[](base::files::Op op, std::string_view) { return op == base::files::Op::rename ? EIO : 0; }};
    auto scope = base::files::fs_seam().scoped(fs);
    EXPECT_EQ(s.blur("iban", false), R"(!"notWritten")");
  }
  EXPECT_EQ(s.call("unblurred_kinds"), R"(["card"])");
}

TEST(SetKindBlurred, ArgumentsThatDoNotReadAreRefusedBeforeTheBody) {
  Settings s;
  for (auto [kind, blurred] : std::vector<std::pair<Json, Json>>{
           {Json(3), Json(false)}, {Json{{"phone", 1}}, Json(false)}, {Json("phone"), Json("no")}}) {
    const std::string answer = s.blur(kind, blurred);
    EXPECT_EQ(answer.substr(0, 1), "!") << kind.dump();
    EXPECT_NE(answer, R"(!"notWritten")");
  }
  EXPECT_FALSE(std::filesystem::exists(s.file));
  EXPECT_EQ(s.call("set_kind_blurred", Json{{"blurred", false}}).substr(0, 1), "!");
}

TEST(KindsLeft, ReadsBackAsTheStringsTheyAre) {
  struct Case {
    const char* json;
    std::optional<KindsLeft> kinds;
  };
  for (const Case& c : std::vector<Case>{{R"(["email", "fax"])", KindsLeft{"email", "fax"}},
                                         {"[]", KindsLeft{}},
                                         {R"("email")", std::nullopt},
                                         {R"({"email": null})", std::nullopt},
                                         {R"(["email", 3])", std::nullopt},
                                         {"null", std::nullopt}}) {
    auto v = base::json::parse(c.json);
    ASSERT_TRUE(v) << c.json;
    auto got = read_kinds_left(*v);
    ASSERT_EQ(got.has_value(), c.kinds.has_value()) << c.json;
    if (got) {
      EXPECT_EQ(*got, *c.kinds) << c.json;
    }
  }
  EXPECT_EQ(Unblurred::of({redact::MarkKind::address, redact::MarkKind::email}).names(),
            (KindsLeft{"email", "address"}));
}

}  // namespace
}  // namespace recorder_core::capture::unblurred
