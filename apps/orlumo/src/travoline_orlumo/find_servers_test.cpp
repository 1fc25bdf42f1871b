#include <gtest/gtest.h>

#include <filesystem>

#include "base/ids.hpp"
#include "base/tasks.hpp"
#include "library_client/discover/platform/fake.hpp"
#include "recorder_core/commands/core.hpp"
#include "recorder_core/commands/policy.hpp"
#include "shell/platform/headless.hpp"
#include "travoline_orlumo/commands.hpp"
#include "travoline_orlumo/testing/app.hpp"
#include "travoline_orlumo/server.hpp"

namespace travoline_orlumo::server {
namespace {

namespace platform = library_client::discover::platform;

// The settings window over both command tables, with discovery on an in-memory network.
struct Settings {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("find-" + base::ids::random_id());
  base::tasks::Runtime runtime{base::tasks::Mode::inline_};
  base::Seam<base::tasks::Runtime>::Scoped scoped_runtime = base::tasks::runtime_seam().scoped(runtime);
  std::shared_ptr<platform::FakeHost> network = std::make_shared<platform::FakeHost>();
  base::Seam<platform::Host>::Scoped scoped_network = platform::host_seam().scoped(network);
  std::shared_ptr<shell::platform::Headless> headless;
  std::optional<shell::App> app;

  Settings() {
    shell::platform::Headless::Options o;
    o.data_dir = dir;
    headless = shell::platform::Headless::make(o);
    app = travoline_orlumo::testing::app_over_both_tables(headless, {"settings"});
  }
  ~Settings() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string find() {
    auto a = headless->invoke("settings", "find_servers", shell::Json::object())->answer();
    if (!a) return "<no answer>";
    if (auto* j = std::get_if<shell::OrderedJson>(&*a)) return j->dump();
    if (auto* j = std::get_if<shell::Json>(&*a)) return j->dump();
    if (auto* r = std::get_if<shell::Rejection>(&*a)) return "!" + r->value.dump();
    return "<other>";
  }
};

platform::FakeHost::Timed announced(std::string full, const char* ip, std::string name) {
  platform::Event e;
  e.kind = platform::Event::Kind::resolved;
  e.full_name = std::move(full);
  e.addresses = {*library_client::net::IpAddress::parse(ip)};
  e.port = 7443;
  e.txt = {"name=" + name};
  return {std::chrono::milliseconds(100), std::move(e)};
}

TEST(FindServers, AnswersTheServersFoundInOrderWithNameThenAddress) {
  Settings s;
  s.network->events = {announced("b", "2001:db8::7", "beta"), announced("a", "10.1.2.3", "Alpha")};
  EXPECT_EQ(s.find(), R"([{"name":"Alpha","address":"10.1.2.3:7443"},{"name":"beta","address":"[2001:db8::7]:7443"}])");
}

TEST(FindServers, AnswersNoServerWhenDiscoveryFails) {
  Settings s;
  s.network->start_fails = true;
  s.network->events = {announced("a", "10.1.2.3", "Alpha")};
  EXPECT_EQ(s.find(), "[]");
  Settings quiet;
  EXPECT_EQ(quiet.find(), "[]");
}

}  // namespace
}  // namespace travoline_orlumo::server
