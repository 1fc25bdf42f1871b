#include "recorder_core/capture/target/remembered.hpp"

#include "base/files.hpp"
#include "recorder_core/own_files.hpp"

namespace recorder_core::capture::target::remembered {

namespace json = base::json;

Remembered Remembered::of(const Choice& choice) {
  Remembered out{choice.kind, choice.display, choice.app};
  if (out.app) out.app->pid.reset();
  return out;
}

const json::Fields<Remembered>& json_fields(std::type_identity<Remembered>) {
  static const json::Fields<Remembered> kFields{
      "Remembered",
      {
          json::field("kind", &Remembered::kind, {.presence = json::Presence::defaulted}),
          json::field("display", &Remembered::display,
                      {.presence = json::Presence::omissible, .written = json::Written::unless_default}),
          json::field("app", &Remembered::app,
                      {.presence = json::Presence::omissible, .written = json::Written::unless_default}),
      }};
  return kFields;
}

std::string written(const Choice& choice) {
  // Names and identities are valid text, so the writer has nothing to refuse.
  return json::write(json::to_ordered(Remembered::of(choice))).value_or("{}");
}

namespace {

std::optional<Choice> read_choice(std::string_view bytes) {
  auto read = json::decode<Remembered>(bytes);
  if (!read) return std::nullopt;
  Choice out;
  out.display = read->display;
  out.app = read->app;
  // No window survives a restart.
  out.kind = read->kind == Kind::window ? Kind::screen : read->kind;
  return out;
}

constexpr std::string_view kInstead = "the whole screen is the recording target";

}  // namespace

Choice loaded(std::string_view bytes) { return read_choice(bytes).value_or(Choice{}); }

std::optional<std::filesystem::path> remembered_path(const shell::App& app) {
  auto dir = app.data_dir();
  if (!dir) return std::nullopt;
  return *dir / "target.json";
}

std::expected<void, std::error_code> write_remembered(const std::filesystem::path& path,
                                                      const Choice& choice) {
  if (auto e = base::files::make_folders(path.parent_path())) return std::unexpected(e);
  return base::files::write_whole(path, written(choice),
                                  base::files::WriteOptions{.temp_suffix = ".partial"});
}

void load(const shell::App& app) {
  auto path = remembered_path(app);
  if (!path) return;
  Choice choice;
  auto bytes = own_files::read(*path, {.follow = base::files::Follow::yes, .at_most = kMostBytes}, kInstead);
  if (bytes) {
    auto read = read_choice(*bytes);
    if (read)
      choice = std::move(*read);
    else
      own_files::not_used(*path, "not a recording target", kInstead);
  }
  std::lock_guard lock(CHOSEN.mutex);
  CHOSEN.choice = std::move(choice);
}

}  // namespace recorder_core::capture::target::remembered
