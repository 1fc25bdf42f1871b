#pragma once
// Test-only: the application's commands on a headless shell with a fresh data folder and the
// keychain in memory.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "base/ids.hpp"
#include "recorder_core/commands/policy.hpp"
#include "shell/platform/headless.hpp"
#include "travoline_orlumo/commands.hpp"
#include "travoline_orlumo/keychain/platform/memory.hpp"

namespace travoline_orlumo::ai::testing {

using keychain::platform::MemoryKeys;
using shell::Json;
using shell::Rejection;
using shell::platform::Headless;

struct Settings {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("ai-" + base::ids::random_id());
  std::filesystem::path file = dir / "ai.json";
  std::shared_ptr<MemoryKeys> keys = std::make_shared<MemoryKeys>();
  base::Seam<keychain::Keys>::Scoped scoped_keys = keychain::keys_seam().scoped(keys);
  std::shared_ptr<Headless> headless;
  std::optional<shell::App> app;

  explicit Settings(bool data_folder = true) {
    Headless::Options o;
    if (data_folder) o.data_dir = dir;
    headless = Headless::make(o);
    auto table = commands::commands();
    shell::Builder b;
    b.permissions(recorder_core::commands::policy({table.rows}));
    b.invoke_handler(std::move(table.handler));
    shell::Context c;
    for (std::string label : {"settings", "library", "main"}) {
      shell::WindowConfig w;
      w.label = label;
      w.visible = false;
      c.windows.push_back(w);
    }
    app = *b.build(std::move(c), headless);
    shell::run(*app, [](shell::App&, const shell::RunEvent&) {});
  }
  ~Settings() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  // The answer as compact JSON text, a rejection as "!" and its JSON.
  std::string call(std::string name, Json args = Json::object(), std::string window = "settings") {
    auto a = headless->invoke(window, std::move(name), std::move(args))->answer();
    if (!a) return "<no answer>";
    if (auto* r = std::get_if<Rejection>(&*a)) return "!" + r->value.dump();
    if (auto* j = std::get_if<Json>(&*a)) return j->dump();
    if (auto* o = std::get_if<shell::OrderedJson>(&*a)) return o->dump();
    return "<bytes>";
  }
  std::string set_ai(std::string provider, std::string model, std::optional<std::string> address = {}) {
    Json args = {{"provider", provider}, {"model", model}};
    if (address) args["baseUrl"] = *address;
    return call("set_ai", args);
  }
  std::string set_key(std::string key) { return call("set_ai_key", {{"key", key}}); }
};

}  // namespace travoline_orlumo::ai::testing
