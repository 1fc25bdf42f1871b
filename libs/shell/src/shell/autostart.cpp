#include "shell/autostart.hpp"

#include <algorithm>
#include <cstdlib>

#include "base/unicode.hpp"
#include "shell/platform/headless_autostart.hpp"

namespace shell::autostart {

namespace {

struct Registered {
  Item item;
  std::vector<std::string> windows;
};

constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";

// The quoting rules of the Exec key for one argument.
std::string quote_exec_arg(std::string_view arg) {
  std::string out;
  bool quote = arg.find_first_of(kReserved) != std::string_view::npos;
  if (quote) out += '"';
  for (char c : arg) {
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
    if (c == '%') out += '%';
    out += c;
  }
  if (quote) out += '"';
  return out;
}

// The escapes of a string value: the backslash and the control characters it names.
std::string escape_entry_value(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

void answer_switch(Invocation& call, std::expected<void, std::string> done) {
  if (done) {
    call.responder.resolve(Json(nullptr));
  } else {
    call.responder.reject(Json(done.error()));
  }
}

}  // namespace

base::Seam<Autostart>& autostart_seam() {
  static base::Seam<Autostart> seam([] { return std::make_shared<platform::HeadlessAutostart>(); });
  return seam;
}

Plugin plugin(Item item, std::vector<std::string> windows) {
  auto registered = std::make_shared<Registered>(Registered{std::move(item), std::move(windows)});
  Plugin p{"autostart",
           std::nullopt,
           [registered](App& app) -> std::expected<void, BuildError> {
             app.manage(registered);
             return {};
           },
           {}};
  p.on_invoke = [registered](App&, Invocation& call) {
    const bool enable = call.command == "plugin:autostart|enable";
    if (!enable && call.command != "plugin:autostart|disable") return false;
    const auto& w = registered->windows;
    if (std::find(w.begin(), w.end(), call.window) == w.end()) {
      call.responder.reject(Json("Command " + call.command + " not allowed by ACL"));
      return true;
    }
    auto service = autostart_seam().get();
    answer_switch(call, enable ? service->enable(registered->item) : service->disable(registered->item));
    return true;
  };
  return p;
}

std::shared_ptr<Autostart> of(const App& app) {
  if (!app.state<Registered>()) return nullptr;
  return autostart_seam().get();
}

std::optional<Item> item_of(const App& app) {
  auto registered = app.state<Registered>();
  if (!registered) return std::nullopt;
  return registered->item;
}

std::expected<std::string, std::string> exec_value(const std::vector<std::string>& args) {
  std::string joined;
  for (const auto& a : args) {
    if (a.empty()) return std::unexpected(std::string("an empty argument cannot start at login"));
    if (!base::unicode::is_valid_utf8(a)) return std::unexpected("not UTF-8: an argument cannot start at login");
    if (!joined.empty()) joined += ' ';
    joined += quote_exec_arg(a);
  }
  return escape_entry_value(joined);
}

std::expected<std::string, std::string> desktop_entry(std::string_view product,
                                                      const std::vector<std::string>& args) {
  auto exec = exec_value(args);
  if (!exec) return std::unexpected(exec.error());
  std::string out = "[Desktop Entry]\nType=Application\nName=";
  out += escape_entry_value(product);
  out += "\nExec=";
  out += *exec;
  out += '\n';
  return out;
}

std::optional<std::filesystem::path> entry_path(std::string_view name, const paths::Getenv& getenv) {
  paths::Getenv env = getenv ? getenv : paths::Getenv([](const char* n) { return std::getenv(n); });
  if (name.empty()) return std::nullopt;
  const std::string file = std::string(name) + ".desktop";
  if (const char* x = env("XDG_CONFIG_HOME"); x && *x) {
    std::filesystem::path p(x);
    if (p.is_absolute()) return p / "autostart" / file;
  }
  auto h = paths::home_dir(env);
  if (!h || !h->is_absolute()) return std::nullopt;
  return *h / ".config" / "autostart" / file;
}

}  // namespace shell::autostart
