#include <system_error>

#include "base/files.hpp"
#include "base/json.hpp"
#include "recorder_core/own_files.hpp"
#include "travoline_orlumo/ai.hpp"

namespace travoline_orlumo::ai {

namespace json = base::json;

namespace {

bool read_map(const json::Value& v, std::map<Provider, std::string>& into) {
  if (!v.is_object()) return false;
  for (const auto& [name, value] : v.items()) {
    auto p = base::named<Provider>(name);
    if (!p || !value.is_string()) return false;
    into[*p] = value.get<std::string>();
  }
  return true;
}

std::optional<Stored> parsed(std::string_view text) {
  json::ReadOptions options;
  options.duplicates = json::Duplicates::refuse;
  auto v = json::parse(text, options);
  if (!v || !v->is_object()) return std::nullopt;
  Stored s;
  for (const auto& [key, value] : v->items()) {
    if (key == "provider") {
      if (value.is_null()) continue;
      auto p = read_provider(value);
      if (!p) return std::nullopt;
      s.provider = *p;
    } else if (key == "model") {
      if (!value.is_string()) return std::nullopt;
      s.model = value.get<std::string>();
    } else if (key == "baseUrl") {
      if (value.is_null()) continue;
      if (!value.is_string()) return std::nullopt;
      s.baseUrl = value.get<std::string>();
    } else if (key == "baseUrls") {
      if (!read_map(value, s.baseUrls)) return std::nullopt;
    } else if (key == "keyHints") {
      if (!read_map(value, s.keyHints)) return std::nullopt;
    }
  }
  return s;
}

json::Ordered map_of(const std::map<Provider, std::string>& m) {
  json::Ordered out = json::Ordered::object();
  for (const auto& [p, text] : m) out[std::string(code(p))] = text;  // the map keeps provider order
  return out;
}

json::Ordered or_null(const std::optional<std::string>& s) { return s ? json::Ordered(*s) : json::Ordered(nullptr); }

}  // namespace

std::optional<std::filesystem::path> settings_path(const shell::App& app) {
  auto dir = app.data_dir();
  if (!dir) return std::nullopt;
  return *dir / "ai.json";
}

Stored read_stored(const std::filesystem::path& path) {
  constexpr std::string_view kInstead = "no provider is set up";
  auto bytes = recorder_core::own_files::read(path, {.follow = base::files::Follow::yes, .at_most = kStoredMostBytes},
                                              kInstead);
  if (!bytes) return {};
  auto stored = parsed(*bytes);
  if (!stored) {
    recorder_core::own_files::not_used(path, "not provider settings", kInstead);
    return {};
  }
  return std::move(*stored);
}

std::string to_text(const Stored& s) {
  json::Ordered o = json::Ordered::object();
  o["provider"] = s.provider ? json::Ordered(std::string(code(*s.provider))) : json::Ordered(nullptr);
  o["model"] = s.model;
  o["baseUrl"] = or_null(s.baseUrl);
  o["baseUrls"] = map_of(s.baseUrls);
  o["keyHints"] = map_of(s.keyHints);
  // Texts that came from a file read as UTF-8 or from the page's JSON: the writer takes them.
  return json::write(o, json::Style::pretty).value_or("{}");
}

std::expected<void, AiRefusal> write_stored(const std::filesystem::path& path, const Stored& record) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return std::unexpected(AiRefusal::notSaved);
  // write_whole removes its temporary on any failure, so nothing is left beside the file.
  if (!base::files::write_whole(path, to_text(record), {.temp_suffix = ".part"}))
    return std::unexpected(AiRefusal::notSaved);
  return {};
}

}  // namespace travoline_orlumo::ai
