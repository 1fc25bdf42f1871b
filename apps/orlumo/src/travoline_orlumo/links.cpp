#include "travoline_orlumo/links.hpp"

#include <chrono>
#include <condition_variable>
#include <system_error>
#include <thread>
#include <utility>

#include "base/ascii.hpp"
#include "base/log.hpp"
#include "base/unicode.hpp"
#include "recorder_core/app_window.hpp"
#include "recorder_core/session/recording.hpp"
#include "travoline_orlumo/files.hpp"
#include "travoline_orlumo/libraries.hpp"
#include "travoline_orlumo/run.hpp"
#include "travoline_orlumo/server_join.hpp"

namespace travoline_orlumo::links {

namespace {

constexpr std::uint8_t kOwnWindow = 2;
constexpr auto kRecordingAsked = std::chrono::milliseconds(500);

bool is_guide_file(const std::filesystem::path& path) {
  return base::ascii::equals_ignoring_case(path.extension().string(), ".pqz");
}

// The readers still running, so a test can wait for them to end.
struct Readers {
  std::mutex mutex;
  std::condition_variable ended;
  std::size_t running = 0;
};
Readers& READERS() {
  static Readers r;
  return r;
}

void read_newest(shell::WeakApp weak, std::filesystem::path path) {
  auto clock = clock_seam().get();
  while (recorder_core::session::recording::under_way()) clock->sleep_for(kRecordingAsked);
  auto app = weak.lock();
  if (!app) return;
  ReadResult result = pqz_import::read(path, libraries::readable(*app));
  {
    std::lock_guard lock(READ().mutex);
    READ().result = std::move(result);
  }
  (void)app->post([](shell::App& a) {
    (void)recorder_core::app_window::show(a, "library");
    a.emit_to("library", "library://import", nullptr);
  });
}

}  // namespace

Waiting& WAITING() {
  static Waiting w;
  return w;
}

Read& READ() {
  static Read r;
  return r;
}

std::atomic<bool>& READY() {
  static std::atomic<bool> ready{false};
  return ready;
}

LaunchLink& LAUNCH_LINK() {
  static LaunchLink l;
  return l;
}

std::atomic<bool>& LAUNCHED_WITH_A_FILE() {
  static std::atomic<bool> launched{false};
  return launched;
}

base::json::Ordered Opened::to_json() const {
  base::json::Ordered o = base::json::Ordered::object();
  if (read) {
    o["kind"] = "read";
    o["view"] = read->to_json();
  } else {
    o["kind"] = "refused";
    o["why"] = std::string(pqz_import::code(read.error()));
  }
  return o;
}

std::vector<JoinLink> join_links(const std::vector<std::string>& args) {
  std::vector<JoinLink> out;
  for (std::size_t i = 1; i < args.size(); ++i)
    if (auto link = JoinLink::parse(base::unicode::lossy(args[i]))) out.push_back(std::move(*link));
  return out;
}

std::vector<std::filesystem::path> guide_files(const std::vector<std::string>& args,
                                               const std::optional<std::filesystem::path>& working_folder) {
  std::vector<std::filesystem::path> out;
  for (std::size_t i = 1; i < args.size(); ++i) {
    std::filesystem::path path(args[i]);
    if (!is_guide_file(path)) continue;
    if (path.is_relative() && working_folder) path = *working_folder / path;
    out.push_back(std::move(path));
  }
  return out;
}

void keep(const std::optional<shell::App>& app, std::vector<std::filesystem::path> files) {
  if (files.empty()) return;
  if (!READY().load()) LAUNCHED_WITH_A_FILE().store(true);
  {
    std::lock_guard lock(WAITING().mutex);
    for (auto& f : files) WAITING().paths.push_back(std::move(f));
  }
  if (app && READY().load()) read_waiting(*app);
}

void keep_link(const std::optional<shell::App>& app, std::vector<JoinLink> links) {
  if (links.empty()) return;
  JoinLink last = std::move(links.back());
  if (app && READY().load()) {
    server::open_join_link(*app, std::move(last));
    return;
  }
  LAUNCHED_WITH_A_FILE().store(true);
  std::lock_guard lock(LAUNCH_LINK().mutex);
  LAUNCH_LINK().link = std::move(last);
}

void read_waiting(const shell::App& app) {
  std::vector<std::filesystem::path> taken;
  {
    std::lock_guard lock(WAITING().mutex);
    taken.swap(WAITING().paths);
  }
  if (taken.empty()) return;
  // Only the file opened last is read; the earlier ones are dropped unread.
  std::filesystem::path newest = std::move(taken.back());
  {
    std::lock_guard lock(READERS().mutex);
    ++READERS().running;
  }
  try {
    std::thread([weak = app.weak(), path = std::move(newest)]() mutable {
      try {
        read_newest(std::move(weak), std::move(path));
      } catch (const std::exception& e) {
        base::log::warning("an opened guide file was not read: {}", e.what());
      }
      std::lock_guard lock(READERS().mutex);
      --READERS().running;
      READERS().ended.notify_all();
    }).detach();
  } catch (const std::system_error& e) {
    // Without a thread the file stays unread; opening it again tries again.
    base::log::warning("the opened guide file could not be read: {}", e.what());
    std::lock_guard lock(READERS().mutex);
    --READERS().running;
  }
}

std::optional<Opened> opened_import() {
  std::lock_guard lock(READ().mutex);
  auto taken = std::exchange(READ().result, std::nullopt);
  if (!taken) return std::nullopt;
  return Opened{std::move(*taken)};
}

base::Seam<base::clock::Clock>& clock_seam() {
  static base::Seam<base::clock::Clock> seam(base::clock::shared_system);
  return seam;
}

void reset_for_tests() {
  {
    std::unique_lock lock(READERS().mutex);
    READERS().ended.wait(lock, [] { return READERS().running == 0; });
  }
  {
    std::lock_guard lock(WAITING().mutex);
    WAITING().paths.clear();
  }
  {
    std::lock_guard lock(READ().mutex);
    READ().result.reset();
  }
  {
    std::lock_guard lock(LAUNCH_LINK().mutex);
    LAUNCH_LINK().link.reset();
  }
  READY().store(false);
  LAUNCHED_WITH_A_FILE().store(false);
}

void OrlumoLinks::launch_args(std::vector<std::string> args) {
  std::optional<std::filesystem::path> working;
  std::error_code ec;
  if (auto here = std::filesystem::current_path(ec); !ec) working = std::move(here);
  keep_link(std::nullopt, join_links(args));
  keep(std::nullopt, guide_files(args, working));
}

void OrlumoLinks::opened(shell::App& app, std::vector<std::string> urls) {
  std::vector<JoinLink> links;
  std::vector<std::filesystem::path> guides;
  for (const std::string& url : urls) {
    if (auto link = JoinLink::parse(url)) {
      links.push_back(std::move(*link));
      continue;
    }
    auto path = files::local_path_of(url);
    if (path && is_guide_file(*path)) guides.push_back(std::move(*path));
  }
  keep_link(app, std::move(links));
  keep(app, std::move(guides));
}

bool OrlumoLinks::second_launch(shell::App& app, std::vector<std::string> args) {
  auto links = join_links(args);
  auto files = guide_files(args, std::nullopt);
  const bool any = !links.empty() || !files.empty();
  keep_link(app, std::move(links));
  keep(app, std::move(files));
  return any;
}

void OrlumoLinks::ready(shell::App& app) {
  READY().store(true);
  read_waiting(app);
  std::optional<JoinLink> link;
  {
    std::lock_guard lock(LAUNCH_LINK().mutex);
    link = std::exchange(LAUNCH_LINK().link, std::nullopt);
  }
  if (link) server::open_join_link(app, std::move(*link));
}

std::uint8_t OrlumoLinks::chooses_surface() {
  return LAUNCHED_WITH_A_FILE().load() ? kOwnWindow : recorder_core::host::kNoChoice;
}

std::uint8_t OrlumoLinks::close_launch() {
  return LAUNCHED_WITH_A_FILE().exchange(false) ? kOwnWindow : recorder_core::host::kNoChoice;
}

std::unique_ptr<recorder_core::host::ArmedRun> OrlumoLinks::take_for_run() { return run::take_armed(); }

void register_commands(recorder_core::commands::Bodies& b) {
  b.add("opened_import", [](recorder_core::commands::Call&) -> recorder_core::commands::Result {
    auto opened = opened_import();
    if (!opened) return base::json::Value(nullptr);
    return opened->to_json();
  });
}

}  // namespace travoline_orlumo::links
