#include "travoline_orlumo/run.hpp"

#include <utility>

#include "base/tasks.hpp"
#include "recorder_core/journey.hpp"
#include "recorder_core/session/store/layout.hpp"

namespace travoline_orlumo::run {

namespace commands = recorder_core::commands;
namespace library_run = recorder_core::session::library_run;
using recorder_core::journey::payload::Problem;
using recorder_core::journey::RunStart;

Slot& ARMED() {
  static Slot slot;
  return slot;
}

const base::json::Fields<Journey>& json_fields(std::type_identity<Journey>) {
  static const base::json::Fields<Journey> kFields{"Journey",
                                                   {
                                                       base::json::field("library", &Journey::library),
                                                       base::json::field("id", &Journey::id),
                                                       base::json::field("title", &Journey::title),
                                                       base::json::field("stepCount", &Journey::stepCount),
                                                       base::json::field("apps", &Journey::apps),
                                                   }};
  return kFields;
}

std::vector<Journey> journeys(const shell::App& app) {
  std::vector<Journey> out;
  for (const auto& [library, root] : libraries::readable(app))
    for (library_run::Runnable& r : library_run::runnable(root))
      out.push_back(Journey{library, std::move(r.id), std::move(r.title), r.step_count, std::move(r.apps)});
  return out;
}

void arm(LibraryRun run) {
  std::optional<LibraryRun> before(std::move(run));
  {
    std::lock_guard lock(ARMED().mutex);
    ARMED().run.swap(before);
  }
}

std::unique_ptr<recorder_core::host::ArmedRun> take_armed() {
  std::optional<LibraryRun> taken;
  {
    std::lock_guard lock(ARMED().mutex);
    taken.swap(ARMED().run);
  }
  if (!taken) return nullptr;
  return std::make_unique<LibraryRun>(std::move(*taken));
}

namespace {

void disarm() { (void)take_armed(); }

commands::Result refused(RunRefusal r) { return std::unexpected(commands::refusal(r)); }

commands::Result run_guide(commands::Call& c, const libraries::Library& library, const std::string& id) {
  auto root = libraries::root(c.app, library);
  // No path is made of an id that is none of the store's.
  if (!root || !recorder_core::session::store::is_id(id)) return refused(RunRefusal::noSuchGuide);
  auto made = base::tasks::runtime()->run_blocking([root = *root, id] { return LibraryRun::of(root, id); });
  if (!made) return refused(RunRefusal::noSuchGuide);
  if (!*made) {
    switch (made->error()) {
      case Problem::notRunnable:
        return refused(RunRefusal::notRunnable);
      case Problem::recordedElsewhere:
        return refused(RunRefusal::recordedElsewhere);
      default:
        return refused(RunRefusal::noSuchGuide);
    }
  }
  arm(std::move(**made));
  const RunStart started = recorder_core::journey::start_run(c.app);
  if (started != RunStart::started) disarm();
  return base::json::Value(std::string(recorder_core::journey::code(started)));
}

}  // namespace

void register_commands(commands::Bodies& b) {
  b.add("library_journeys", [](commands::Call& c) -> commands::Result {
    auto listed = base::tasks::runtime()->run_blocking([app = c.app] { return journeys(app); });
    base::json::Ordered list = base::json::Ordered::array();
    if (listed)
      for (const Journey& j : *listed) list.push_back(base::json::to_ordered(j));
    return list;
  });
  b.add("run_guide",
        commands::reads(commands::arg<libraries::Library>("library"), commands::arg<std::string>("id")),
        run_guide);
}

}  // namespace travoline_orlumo::run
