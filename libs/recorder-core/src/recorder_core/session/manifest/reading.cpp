// Checks, reading bytes back, printing over the previous file, and the keys of the JSON form
// only.
#include "recorder_core/session/manifest/reading.hpp"

#include <cmath>
#include <set>

#include "base/unicode.hpp"
#include "recorder_core/capture/element.hpp"
#include "recorder_core/session/store/layout.hpp"

namespace recorder_core::session::manifest {

std::expected<void, Unreadable> Manifest::check() const {
  std::set<std::uint64_t> seen;
  const auto damaged = std::unexpected(Unreadable::damaged);
  for (const auto& s : steps) {
    const bool covered = store::covering_parts(s.frame.file).has_value();
    if (v == 1 ? !store::is_base_frame_name(s.frame.file) : !store::names_a_frame(s.frame.file))
      return damaged;
    if (!seen.insert(s.seq).second) return damaged;
    bool by_hand = false;
    for (const auto& m : s.redactions) by_hand = by_hand || m.kind == capture::redact::MarkKind::byHand;
    if (covered ? !(by_hand && s.redacted) : by_hand) return damaged;
    if (v != 3 && s.action == Verb::key) return damaged;
  }
  for (const auto& s : steps) {
    for (const auto& t : s.after) {
      if (!seen.insert(t.seq).second) return damaged;
    }
  }
  for (auto seq : removed) {
    if (!seen.insert(seq).second) return damaged;
  }
  return {};
}

namespace {

std::optional<Value> json_of(std::string_view bytes) {
  auto v = base::json::parse(bytes, read_options());
  if (!v) return std::nullopt;
  return std::move(*v);
}

std::optional<std::uint64_t> unsigned_of(const Value& v) {
  if (!v.is_number_unsigned()) return std::nullopt;
  return v.get<std::uint64_t>();
}

// Strings and keys made valid UTF-8, numbers that are not finite made 0.
void make_writable(Value& v) {
  if (v.is_string()) {
    auto& s = v.get_ref<std::string&>();
    if (!base::unicode::is_valid_utf8(s)) s = base::unicode::lossy(s);
  } else if (v.is_number_float()) {
    if (!std::isfinite(v.get<double>())) v = 0.0;
  } else if (v.is_array()) {
    for (auto& e : v) make_writable(e);
  } else if (v.is_object()) {
    bool bad_key = false;
    for (auto it = v.begin(); it != v.end(); ++it) {
      make_writable(it.value());
      bad_key = bad_key || !base::unicode::is_valid_utf8(it.key());
    }
    if (bad_key) {
      Value fixed = Value::object();
      for (auto it = v.begin(); it != v.end(); ++it)
        fixed[base::unicode::lossy(it.key())] = std::move(it.value());
      v = std::move(fixed);
    }
  }
}

}  // namespace

base::json::ReadOptions read_options() {
  base::json::ReadOptions options;
  options.duplicates = base::json::Duplicates::last_wins;
  return options;
}

std::optional<std::string> print(Value value) {
  make_writable(value);
  auto written = base::json::write(value, base::json::Style::pretty);
  if (!written) return std::nullopt;
  return std::move(*written);
}

std::expected<Loaded, Unreadable> parse(std::string_view bytes) {
  auto json = json_of(bytes);
  if (!json || !json->is_object()) return std::unexpected(Unreadable::damaged);
  auto v = json->find("v");
  if (v == json->end()) return std::unexpected(Unreadable::damaged);
  auto version = unsigned_of(*v);
  if (!version || *version == 0) return std::unexpected(Unreadable::damaged);
  if (*version > kNewest) return std::unexpected(Unreadable::newer);
  auto manifest = base::json::read<Manifest>(*json);
  if (!manifest || !manifest->check()) return std::unexpected(Unreadable::damaged);
  return Loaded{std::move(*manifest), std::move(*json)};
}

void keep_unknown(Value& into, const Value& previous) {
  if (!into.is_object() || !previous.is_object()) return;
  for (auto it = previous.begin(); it != previous.end(); ++it) {
    auto found = into.find(it.key());
    if (found != into.end()) {
      keep_unknown(*found, it.value());
    } else {
      into[it.key()] = it.value();
    }
  }
}

std::optional<std::string> Manifest::to_bytes(const std::optional<Value>& previous) const {
  Value out = base::json::to_value(*this);
  if (!previous) return print(std::move(out));
  if (recording.end && recording.end->how == End::How::stopped &&
      recording.end->because == recording::EndReason::other) {
    out["recording"].erase("end");
  }
  if (!previous->is_object()) return print(std::move(out));
  for (auto it = previous->begin(); it != previous->end(); ++it) {
    const std::string& key = it.key();
    const Value& old = it.value();
    auto found = out.find(key);
    if (found == out.end()) {
      out[key] = old;
      continue;
    }
    Value& now = *found;
    if (key == "steps" && now.is_array() && old.is_array()) {
      for (auto& step : now) {
        if (!step.is_object()) continue;
        auto seq = step.contains("seq") ? unsigned_of(step["seq"]) : std::nullopt;
        if (!seq) continue;
        for (const auto& before : old) {
          if (!before.is_object() || !before.contains("seq") || unsigned_of(before["seq"]) != seq) continue;
          Value copy = before;
          copy.erase("notes");
          copy.erase("after");
          copy.erase("annotations");
          keep_unknown(step, copy);
          break;
        }
      }
    } else if (key == "recording" && now.is_object() && old.is_object()) {
      for (auto r = old.begin(); r != old.end(); ++r) {
        auto has = now.find(r.key());
        if (has != now.end()) {
          if (r.key() != "end") keep_unknown(*has, r.value());
        } else if (r.key() != "linked") {
          now[r.key()] = r.value();
        }
      }
    } else if (now.is_object() && old.is_object()) {
      for (auto r = old.begin(); r != old.end(); ++r) {
        auto has = now.find(r.key());
        if (has != now.end()) {
          keep_unknown(*has, r.value());
        } else if (!(key == "upload" && r.key() == "addedTo")) {
          now[r.key()] = r.value();
        }
      }
    }
  }
  return print(std::move(out));
}

std::vector<std::pair<std::uint64_t, std::string>> uids(std::string_view bytes) {
  std::vector<std::pair<std::uint64_t, std::string>> out;
  auto json = json_of(bytes);
  if (!json || !json->is_object()) return out;
  auto steps = json->find("steps");
  if (steps == json->end() || !steps->is_array()) return out;
  auto take = [&out](const Value& item) {
    if (!item.is_object()) return;
    auto seq = item.find("seq");
    auto uid = item.find("uid");
    if (seq == item.end() || uid == item.end() || !uid->is_string()) return;
    if (auto n = unsigned_of(*seq)) out.emplace_back(*n, uid->get<std::string>());
  };
  for (const auto& step : *steps) {
    take(step);
    if (!step.is_object()) continue;
    auto after = step.find("after");
    if (after != step.end() && after->is_array()) {
      for (const auto& t : *after) take(t);
    }
  }
  return out;
}

std::optional<std::string> uided(std::string_view bytes,
                                 const std::vector<std::pair<std::uint64_t, std::string>>& known) {
  auto loaded = parse(bytes);
  if (!loaded) return std::nullopt;
  auto written = loaded->manifest.to_bytes(loaded->json);
  if (!written) return std::nullopt;
  auto json = json_of(*written);
  if (!json) return std::nullopt;
  bool added = false;
  auto give = [&](Value& item) {
    if (!item.is_object()) return;
    if (auto uid = item.find("uid"); uid != item.end() && uid->is_string()) return;
    std::optional<std::string> uid;
    if (auto seq = item.find("seq"); seq != item.end()) {
      if (auto n = unsigned_of(*seq)) {
        for (const auto& [k, u] : known) {
          if (k == *n) {
            uid = u;
            break;
          }
        }
      }
    }
    item["uid"] = uid ? *uid : store::random_id();
    added = true;
  };
  if (auto steps = json->find("steps"); steps != json->end() && steps->is_array()) {
    for (auto& step : *steps) {
      give(step);
      if (!step.is_object()) continue;
      if (auto after = step.find("after"); after != step.end() && after->is_array()) {
        for (auto& t : *after) give(t);
      }
    }
  }
  if (!added) return std::nullopt;
  return print(std::move(*json));
}

std::vector<std::pair<std::uint64_t, Value>> repairs(std::string_view bytes) {
  std::vector<std::pair<std::uint64_t, Value>> out;
  auto json = json_of(bytes);
  if (!json || !json->is_object()) return out;
  auto steps = json->find("steps");
  if (steps == json->end() || !steps->is_array()) return out;
  for (const auto& step : *steps) {
    if (!step.is_object()) continue;
    auto seq = step.find("seq");
    auto repair = step.find("repair");
    if (seq == step.end() || repair == step.end() || !repair->is_object()) continue;
    if (auto n = unsigned_of(*seq)) out.emplace_back(*n, *repair);
  }
  return out;
}

std::optional<std::string> collection_name(std::string_view text) {
  return capture::element::clean_to(text, 64);
}

std::optional<std::string> Kept::collection(const Value& manifest) {
  if (!manifest.is_object()) return std::nullopt;
  auto it = manifest.find("collection");
  if (it == manifest.end() || !it->is_string()) return std::nullopt;
  return collection_name(it->get_ref<const std::string&>());
}

std::optional<Translated> Kept::translation(const Value& manifest) {
  if (!manifest.is_object()) return std::nullopt;
  auto it = manifest.find("translation");
  if (it == manifest.end()) return std::nullopt;
  auto read = base::json::read<Translated>(*it);
  if (!read) return std::nullopt;
  return std::move(*read);
}

}  // namespace recorder_core::session::manifest
