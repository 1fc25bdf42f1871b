#include "travoline_orlumo/ai_commands.hpp"

#include "base/expected.hpp"
#include "base/unicode.hpp"
#include "orlumo_ai/base_url.hpp"
#include "travoline_orlumo/ai.hpp"

namespace travoline_orlumo::ai {

recorder_core::commands::Result refused(AiRefusal r) {
  return std::unexpected(recorder_core::commands::refusal(r));
}

namespace {

using recorder_core::commands::arg;
using recorder_core::commands::Call;
using recorder_core::commands::reads;
using recorder_core::commands::Result;


// The record as written, answered as its view; notSaved when it cannot be written.
Result written(const std::filesystem::path& path, const Stored& record) {
  if (!write_stored(path, record)) return refused(AiRefusal::notSaved);
  return base::json::to_ordered(record.view());
}

Stored current(const shell::App& app) {
  auto path = settings_path(app);
  return path ? read_stored(*path) : Stored{};
}

Result set_ai(const shell::App& app, Provider p, std::string_view model, const std::optional<std::string>& address) {
  auto path = settings_path(app);
  if (!path) return refused(AiRefusal::notSaved);
  Stored s = read_stored(*path);
  const std::optional<Provider> old = s.provider;
  // The address in use with "local" before addresses were remembered per provider.
  if (old == Provider::local && s.baseUrl && !s.baseUrls.contains(Provider::local))
    s.baseUrls[Provider::local] = *s.baseUrl;
  s.provider = p;
  // Sending the previous provider's model unchanged with a new provider asks for the default.
  const std::string_view asked = base::unicode::trim(model);
  if (!asked.empty() && (old == p || asked != s.model))
    s.model = std::string(asked);
  else
    s.model = std::string(default_model(p));

  if (hosted(p)) {
    s.baseUrl.reset();
    return written(*path, s);
  }
  std::optional<std::string> chosen;
  if (address && !base::unicode::trim(*address).empty())
    chosen = std::string(base::unicode::trim(*address));
  else if (auto it = s.baseUrls.find(p); it != s.baseUrls.end())
    chosen = it->second;
  else if (p == Provider::local)
    chosen = std::string(kLocalAddress);
  if (!chosen) {
    s.baseUrl.reset();  // the page asks for an address next
    return written(*path, s);
  }
  if (!orlumo_ai::base_url::check_base_url(*chosen)) return refused(AiRefusal::badBaseUrl);
  s.baseUrls[p] = *chosen;
  s.baseUrl = *chosen;
  return written(*path, s);
}

Result set_ai_key(const shell::App& app, std::string_view key) {
  auto path = settings_path(app);
  if (!path) return refused(AiRefusal::notSaved);
  Stored s = read_stored(*path);
  if (!s.provider) return refused(AiRefusal::notSetUp);
  const Provider p = *s.provider;
  const std::string_view trimmed = base::unicode::trim(key);
  // The keychain changes first: a failed write then leaves the key changed and the old hint.
  if (!trimmed.empty()) {
    if (!keychain::keys()->set(account_name(p), trimmed)) return refused(AiRefusal::keychain);
    s.keyHints[p] = key_hint(trimmed);
  } else {
    if (!keychain::keys()->remove(account_name(p))) return refused(AiRefusal::keychain);
    s.keyHints.erase(p);
  }
  return written(*path, s);
}

Result turn_off_ai(const shell::App& app) {
  auto path = settings_path(app);
  if (!path) return refused(AiRefusal::notSaved);
  Stored s = read_stored(*path);
  s.provider.reset();
  s.baseUrl.reset();
  return written(*path, s);
}

Result translation_target(const shell::App& app) {
  const Stored s = current(app);
  const bool set_up = account_of(s, *keychain::keys()).has_value();
  return base::json::to_ordered(TargetView{s.provider, s.baseUrl, set_up});
}

}  // namespace

void register_commands(recorder_core::commands::Bodies& b) {
  b.add_type<Provider>("Provider", read_provider);
  b.add("ai_settings", [](Call& c) -> Result { return base::json::to_ordered(current(c.app).view()); });
  b.add("set_ai",
        reads(arg<Provider>("provider"), arg<std::string>("model"), arg<std::optional<std::string>>("baseUrl")),
        [](Call& c, Provider p, const std::string& model, const std::optional<std::string>& address) -> Result {
          return set_ai(c.app, p, model, address);
        });
  b.add("set_ai_key", reads(arg<std::string>("key")),
        [](Call& c, const std::string& key) -> Result { return set_ai_key(c.app, key); });
  b.add("turn_off_ai", [](Call& c) -> Result { return turn_off_ai(c.app); });
  b.add("translation_target", [](Call& c) -> Result { return translation_target(c.app); });
  register_requests(b);
}

}  // namespace travoline_orlumo::ai
