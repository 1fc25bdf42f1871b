#include "recorder_core/commands/dispatch.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <stdexcept>
#include <thread>

#include <fmt/format.h>

#include "base/tasks.hpp"
#include "base/threads.hpp"
#include "recorder_core/capture/geometry.hpp"
#include "recorder_core/capture/permissions.hpp"
#include "recorder_core/commands/core.hpp"
#include "shell/platform/headless.hpp"

namespace recorder_core::commands {

enum class Why { recordingUnderWay };
constexpr auto names_of(Why) { return base::names<Why>({{Why::recordingUnderWay, "recordingUnderWay"}}); }
std::string_view code(Why w) { return base::code_of(w); }

namespace {

using capture::geometry::PctRect;
using shell::Answer;
using shell::Bytes;
using shell::Json;
using shell::Rejection;
using shell::platform::Headless;

const std::vector<Command>& test_table() {
  static const std::vector<Command> kRows = {
      {.name = "take_index",
       .args = {{.key = "index", .kind = ArgKind::unsigned_}},
       .runs = Runs::main,
       .windows = {"main"}},
      {.name = "maybe",
       .args = {{.key = "after", .kind = ArgKind::unsigned_, .optional = true},
                {.key = "area", .kind = ArgKind::value, .type = "PctRect", .optional = true}},
       .runs = Runs::main,
       .windows = {"main"}},
      {.name = "two",
       .args = {{.key = "first", .kind = ArgKind::string}, {.key = "second", .kind = ArgKind::boolean}},
       .runs = Runs::main,
       .windows = {"main"}},
      {.name = "write_bytes",
       .args = {{.key = "body", .kind = ArgKind::raw}},
       .runs = Runs::main,
       .windows = {"main"}},
      {.name = "previews",
       .args = {{.key = "windows", .kind = ArgKind::u32, .list = true},
                {.key = "onPicture", .kind = ArgKind::channel, .type = "Preview"}},
       .runs = Runs::main,
       .windows = {"home"}},
      {.name = "later", .runs = Runs::task, .windows = {"main"}},
      {.name = "refuses", .runs = Runs::main, .windows = {"main"}},
      {.name = "throws", .runs = Runs::main, .windows = {"main"}},
      {.name = "throws_later", .runs = Runs::task, .windows = {"main"}},
      {.name = "unbuilt", .runs = Runs::main, .windows = {"main"}},
      {.name = "waits", .runs = Runs::blocking, .windows = {"main"}},
  };
  return kRows;
}

shell::WindowConfig window(std::string label) {
  shell::WindowConfig c;
  c.label = std::move(label);
  c.visible = false;
  return c;
}

struct Dispatch {
  std::shared_ptr<Headless> headless = Headless::make({});
  std::shared_ptr<Bodies> bodies = std::make_shared<Bodies>(test_table());
  std::atomic<int> ran{0};
  std::optional<shell::App> app;

  void start() {
    shell::Builder b;
    b.invoke_handler(handler(bodies));
    shell::Context c;
    c.windows = {window("main"), window("home")};
    app = *b.build(std::move(c), headless);
    shell::run(*app, [](shell::App&, const shell::RunEvent&) {});
  }
  std::optional<Answer> call(std::string name, Json args, std::string label = "main") {
    return headless->invoke(label, std::move(name), std::move(args))->answer();
  }
};

TEST(Dispatch, ArgumentsAreReadByKeyBeforeTheBodyRuns) {
  Dispatch d;
  d.bodies->add_type<PctRect>("PctRect", base::json::read<PctRect>);
  d.bodies->add("take_index", reads(arg<std::uint64_t>("index")), [&](Call&, std::uint64_t index) -> Result {
    ++d.ran;
    return Json(index);
  });
  d.bodies->add(
      "maybe", reads(arg<std::optional<std::uint64_t>>("after"), arg<std::optional<PctRect>>("area")),
      [&](Call&, std::optional<std::uint64_t> after, const std::optional<PctRect>& area) -> Result {
        ++d.ran;
        return Json{{"after", after ? Json(*after) : Json()}, {"area", area ? Json(area->width) : Json()}};
      });
  d.bodies->add("two", [&](Call&) -> Result {
    ++d.ran;
    return Json(nullptr);
  });
  d.start();

  struct Case {
    std::string meaning;
    std::string command;
    Json args;
    Answer answer;
  };
  const std::vector<Case> cases = {
      {"an unsigned", "take_index", {{"index", 2u}}, Json(2u)},
      {"a string where an unsigned is expected names the key",
       "take_index",
       {{"index", "2"}},
       Rejection{"invalid args `index` for command `take_index`: invalid type: string \"2\", expected u64"}},
      {"a negative number is no unsigned",
       "take_index",
       {{"index", -1}},
       Rejection{"invalid args `index` for command `take_index`: invalid type: integer `-1`, expected u64"}},
      {"a missing required argument", "take_index", Json::object(),
       Rejection{"invalid args `index` for command `take_index`: missing required key `index`"}},
      {"optional arguments missing", "maybe", Json::object(), Json{{"after", nullptr}, {"area", nullptr}}},
      {"optional arguments null",
       "maybe",
       {{"after", nullptr}, {"area", nullptr}},
       Json{{"after", nullptr}, {"area", nullptr}}},
      {"optional arguments given",
       "maybe",
       {{"after", 3u}, {"area", {1, 2, 30, 4}}},
       Json{{"after", 3u}, {"area", 30.0}}},
      {"a bad rectangle is refused before the body",
       "maybe",
       {{"area", "wide"}},
       Rejection{"invalid args `area` for command `maybe`: invalid type: string \"wide\", expected "
                 "struct PctRect"}},
      {"the first bad argument in the row's order is named",
       "two",
       {{"first", 1}, {"second", 2}},
       Rejection{"invalid args `first` for command `two`: invalid type: integer `1`, expected a string"}},
  };
  for (const auto& c : cases) {
    int before = d.ran;
    auto got = d.call(c.command, c.args);
    ASSERT_TRUE(got) << c.meaning;
    if (auto* r = std::get_if<Rejection>(&*got); r && std::holds_alternative<Rejection>(c.answer)) {
      // Reasons come from the JSON module; the key and command lead the text.
      auto want = std::get<Rejection>(c.answer).value.get<std::string>();
      auto head = want.substr(0, want.find(": ") + 2);
      EXPECT_EQ(r->value.get<std::string>().substr(0, head.size()), head) << c.meaning;
      EXPECT_EQ(d.ran, before) << c.meaning << ": no body ran";
    } else {
      EXPECT_EQ(*got, c.answer) << c.meaning;
    }
  }
}

TEST(Dispatch, ARepeatedKeyIsRefusedNotLastWins) {
  Dispatch d;
  d.bodies->add("take_index", reads(arg<std::uint64_t>("index")), [&](Call&, std::uint64_t index) -> Result {
    ++d.ran;
    return Json(index);
  });
  d.start();
  EXPECT_EQ(d.headless->invoke_text("main", "take_index", R"({"index": 1, "index": 2})")->answer(),
            Answer(Rejection{"invalid args `index` for command `take_index`: duplicate field `index`"}));
  EXPECT_EQ(d.headless->invoke_text("main", "take_index", R"({"index": 1})")->answer(), Answer(Json(1u)));
  EXPECT_EQ(d.ran, 1);
}

TEST(Dispatch, RawBodiesAndChannels) {
  Dispatch d;
  d.bodies->add("write_bytes", reads(arg<Bytes>("body")),
                [](Call&, const Bytes& body) -> Result { return Json(body.size()); });
  d.bodies->add("previews",
                reads(arg<std::vector<std::uint32_t>>("windows"), arg<shell::Channel>("onPicture")),
                [](Call&, const std::vector<std::uint32_t>& windows, const shell::Channel& ch) -> Result {
                  for (auto w : windows) ch.send(Json{{"window", w}});
                  return Bytes("done");
                });
  d.start();
  EXPECT_EQ(d.headless->invoke("main", "write_bytes", Bytes("\x00\x01\x02", 3))->answer(), Answer(Json(3u)));
  EXPECT_EQ(d.call("write_bytes", Json::object()),
            Answer(Rejection{"invalid args `body` for command `write_bytes`: expected a raw body"}));

  EXPECT_EQ(d.call("previews", {{"windows", {4u, 9u}}, {"onPicture", {{"__channel__", 5}}}}, "home"),
            Answer(Bytes("done")));
  EXPECT_EQ(d.headless->channel_messages("home", 5), (std::vector<Json>{{{"window", 4u}}, {{"window", 9u}}}));
  EXPECT_EQ(
      d.call("previews", {{"windows", {4u}}, {"onPicture", 5}}, "home"),
      Answer(Rejection{
          "invalid args `onPicture` for command `previews`: invalid type: integer `5`, expected a channel"}));
  auto wide = d.call("previews", {{"windows", {1ull << 33}}, {"onPicture", {{"__channel__", 5}}}}, "home");
  ASSERT_TRUE(wide && std::holds_alternative<Rejection>(*wide));
  EXPECT_TRUE(std::get<Rejection>(*wide).value.get<std::string>().starts_with(
      "invalid args `windows` for command `previews`: "));
}

TEST(Dispatch, SyncAnswersBeforeReturningTaskAnswersThroughTheResponder) {
  auto runtime = std::make_shared<base::tasks::Runtime>(base::tasks::Mode::threaded, 1, 1);
  std::optional<base::Seam<base::tasks::Runtime>::Scoped> scoped(base::tasks::runtime_seam().scoped(runtime));
  Dispatch d;
  std::latch go(1);
  std::atomic<bool> on_main{true};
  d.bodies->add("take_index", [](Call& c) -> Result { return Json(c.app.is_main_thread()); });
  d.bodies->add("later", [&](Call& c) -> Result {
    go.wait();
    on_main = c.app.is_main_thread();
    return Json("late");
  });
  d.start();
  EXPECT_EQ(d.call("take_index", {{"index", 1u}}), Answer(Json(true)));
  auto later = d.headless->invoke("main", "later", Json::object());
  EXPECT_FALSE(later->answer()) << "a task answers once its body ends";
  go.count_down();
  scoped.reset();
  runtime.reset();  // finishes the queued task and joins
  EXPECT_EQ(later->answer(), Answer(Json("late")));
  EXPECT_FALSE(on_main);
}

// The call's answer once it comes; none if it has not come by the time a hung pool would show.
std::optional<Answer> answer_of(const std::shared_ptr<Headless::Call>& call) {
  for (int i = 0; i < 5000 && !call->answer(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return call->answer();
}

TEST(Dispatch, BodiesThatWaitHoldBlockingThreadsNotTheAsyncOnes) {
  // One async thread: a waiting body on it would hold every other task call.
  auto runtime = std::make_shared<base::tasks::Runtime>(base::tasks::Mode::threaded, 1, 4);
  std::optional<base::Seam<base::tasks::Runtime>::Scoped> scoped(base::tasks::runtime_seam().scoped(runtime));
  Dispatch d;
  std::latch release(1);
  std::atomic<int> waiting{0};
  auto thread_name = [] { return Json(std::string(base::threads::current_name()).substr(0, 5)); };
  d.bodies->add("waits", [&](Call&) -> Result {
    ++waiting;
    release.wait();
    return thread_name();
  });
  d.bodies->add("later", [&](Call&) -> Result { return thread_name(); });
  d.start();
  auto first = d.headless->invoke("main", "waits", Json::object());
  auto second = d.headless->invoke("main", "waits", Json::object());
  EXPECT_EQ(answer_of(d.headless->invoke("main", "later", Json::object())), Answer(Json("async")));
  EXPECT_FALSE(first->answer() || second->answer()) << "both still wait";
  release.count_down();
  EXPECT_EQ(answer_of(first), Answer(Json("block")));
  EXPECT_EQ(answer_of(second), Answer(Json("block")));
  EXPECT_EQ(waiting, 2);
}

TEST(Dispatch, RefusalsAndThrowsAnswerRefusalsAndUnbuiltBodiesAreNotFound) {
  base::tasks::Runtime runtime(base::tasks::Mode::inline_);
  auto scoped = base::tasks::runtime_seam().scoped(runtime);
  Dispatch d;
  d.bodies->add("refuses", [](Call&) -> Result { return std::unexpected(refusal(Why::recordingUnderWay)); });
  d.bodies->add("throws", [](Call&) -> Result { throw std::runtime_error("broken"); });
  d.bodies->add("throws_later", [](Call&) -> Result { throw 7; });
  EXPECT_FALSE(d.bodies->add("not_in_the_table", [](Call&) -> Result { return Json(1); }));
  d.start();
  EXPECT_EQ(d.call("refuses", Json::object()), Answer(Rejection{Json("recordingUnderWay")}));
  EXPECT_EQ(d.call("throws", Json::object()), Answer(Rejection{Json("failed")}));
  EXPECT_EQ(d.call("throws_later", Json::object()), Answer(Rejection{Json("failed")}));
  EXPECT_EQ(d.call("unbuilt", Json::object()), Answer(Rejection{"Command unbuilt not found"}));
  EXPECT_EQ(d.call("not_in_the_table", Json::object()),
            Answer(Rejection{"Command not_in_the_table not found"}));
}

TEST(Dispatch, ABodyThatReadsWhatItsRowDoesNotGiveIsRefusedAtRegistration) {
  using Add = std::function<bool(Bodies&)>;
  auto none = [](Call&, auto&&...) -> Result { return Json(nullptr); };
  struct Case {
    const char* meaning;
    const char* name;
    Add add;
    const char* mismatch;  // none: taken
  };
  const std::vector<Case> cases = {
      {"the row's key and type", "take_index",
       [&](Bodies& b) { return b.add("take_index", reads(arg<std::uint64_t>("index")), none); }, nullptr},
      {"a key the row does not declare", "take_index",
       [&](Bodies& b) { return b.add("take_index", reads(arg<std::uint64_t>("at")), none); },
       "`take_index` reads `at` which its row does not declare"},
      {"another width", "take_index",
       [&](Bodies& b) { return b.add("take_index", reads(arg<std::uint32_t>("index")), none); },
       "`take_index` reads `index` as another C++ type than its row's"},
      {"optional where the row requires it", "take_index",
       [&](Bodies& b) {
         return b.add("take_index", reads(arg<std::optional<std::uint64_t>>("index")), none);
       },
       "`take_index` reads `index` as optional, but its row requires it"},
      {"required where the row has it optional", "maybe",
       [&](Bodies& b) { return b.add("maybe", reads(arg<std::uint64_t>("after")), none); },
       "`maybe` reads `after` as required, but its row has it optional"},
      {"a registered type as its registered C++ type", "maybe",
       [&](Bodies& b) { return b.add("maybe", reads(arg<std::optional<PctRect>>("area")), none); }, nullptr},
      {"a registered type as free JSON", "maybe",
       [&](Bodies& b) { return b.add("maybe", reads(arg<std::optional<Json>>("area")), none); },
       "`maybe` reads `area` as another C++ type than its row's"},
      {"a list as one value", "previews",
       [&](Bodies& b) { return b.add("previews", reads(arg<std::uint32_t>("windows")), none); },
       "`previews` reads `windows` as another C++ type than its row's"},
      {"a channel and a list", "previews",
       [&](Bodies& b) {
         return b.add("previews",
                      reads(arg<shell::Channel>("onPicture"), arg<std::vector<std::uint32_t>>("windows")),
                      none);
       },
       nullptr},
      {"the second read is checked too", "two",
       [&](Bodies& b) {
         return b.add("two", reads(arg<std::string>("first"), arg<std::string>("second")), none);
       },
       "`two` reads `second` as another C++ type than its row's"},
      {"a name without a row", "not_in_the_table",
       [&](Bodies& b) { return b.add("not_in_the_table", [](Call&) -> Result { return Json(1); }); },
       "`not_in_the_table` has no row"},
  };
  for (const auto& c : cases) {
    Bodies bodies(test_table());
    bodies.add_type<PctRect>("PctRect", base::json::read<PctRect>);
    EXPECT_EQ(c.add(bodies), c.mismatch == nullptr) << c.meaning;
    EXPECT_EQ(bodies.body(c.name) != nullptr, c.mismatch == nullptr) << c.meaning << ": nothing kept";
    std::vector<std::string> want;
    if (c.mismatch) want.emplace_back(c.mismatch);
    EXPECT_EQ(bodies.mismatches(), want) << c.meaning;
  }
}

TEST(Dispatch, EveryCoreBodyReadsWhatItsRowGives) {
  EXPECT_EQ(core_bodies()->mismatches(), std::vector<std::string>{});
}

TEST(Dispatch, PermissionStateAnswersBothKeysScreenRecordingFirst) {
  Dispatch d;
  shell::Builder b;
  b.invoke_handler(core_handler());
  shell::Context c;
  c.windows = {window("settings")};
  auto app = *b.build(std::move(c), d.headless);
  shell::run(app, [](shell::App&, const shell::RunEvent&) {});
  for (auto [sr, ax] : {std::pair{true, false}, std::pair{false, true}}) {
    capture::permissions::set_permission_state({sr, ax});
    auto got = d.headless->invoke("settings", "permission_state", Json::object())->answer();
    ASSERT_TRUE(got && std::holds_alternative<shell::OrderedJson>(*got));
    EXPECT_EQ(std::get<shell::OrderedJson>(*got).dump(),
              fmt::format(R"({{"screen_recording":{},"accessibility":{}}})", sr, ax));
  }
  capture::permissions::set_permission_state({true, true});
  EXPECT_EQ(d.headless->invoke("settings", "open_shortcut_steps_pane", Json::object())->answer(),
            Answer(Json(nullptr)));
  EXPECT_EQ(d.headless->invoke("settings", "reveal_session_folder", Json::object())->answer(),
            Answer(Json(false)));
  EXPECT_EQ(d.headless->invoke("settings", "fit_home", Json{{"card", "yes"}})->answer(),
            Answer(Rejection{"invalid args `card` for command `fit_home`: invalid type: string \"yes\", "
                             "expected a boolean"}));
}

}  // namespace
}  // namespace recorder_core::commands
