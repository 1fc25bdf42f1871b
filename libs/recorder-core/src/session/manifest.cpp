#include "session/manifest.hpp"

namespace recorder_core::session::manifest {

namespace {

using base::json::Value;

// The end reasons a stop may give; any other reads as "other".
constexpr std::string_view kEndReasons[] = {
    "stepCeiling",      "sizeCeiling",         "diskFull",           "captureLost",       "fellBehind",
    "appNotResponding", "saveFailed",          "screenshotsFailing", "captureNotAllowed", "windowClosed",
    "appQuit",          "displayDisconnected", "recaptured",         "interrupted",       "other"};

std::string known_reason(const std::string& because) {
  for (std::string_view reason : kEndReasons) {
    if (because == reason) return because;
  }
  return "other";
}

// An end in its object form or its array form; null reads as none.
std::expected<std::optional<End>, Unreadable> read_end(const Value& value) {
  if (value.is_null()) return std::optional<End>();
  const Value* how = nullptr;
  const Value* because = nullptr;
  if (value.is_object()) {
    if (auto it = value.find("how"); it != value.end()) how = &*it;
    if (auto it = value.find("because"); it != value.end() && !it->is_null()) because = &*it;
  } else if (value.is_array() && !value.empty() && value.size() <= 2) {
    how = &value[0];
    if (value.size() == 2) because = &value[1];
  } else {
    return std::unexpected(Unreadable::damaged);
  }
  if (how == nullptr || !how->is_string()) return std::unexpected(Unreadable::damaged);
  const std::string& tag = how->get_ref<const std::string&>();
  End end;
  if (tag == "finished") {
    end.how = End::How::finished;
  } else if (tag == "discarded") {
    end.how = End::How::discarded;
  } else if (tag == "stopped") {
    if (because == nullptr || !because->is_string()) return std::unexpected(Unreadable::damaged);
    end.how = End::How::stopped;
    end.because = known_reason(because->get_ref<const std::string&>());
  } else {
    return std::unexpected(Unreadable::damaged);
  }
  return end;
}

}  // namespace

std::string_view code(Unreadable reason) {
  switch (reason) {
    case Unreadable::damaged:
      return "damaged";
    case Unreadable::newer:
      return "newer";
  }
  return "damaged";
}

std::expected<Loaded, Unreadable> parse(std::string_view bytes) {
  auto json = base::json::parse(bytes);
  if (!json) return std::unexpected(Unreadable::damaged);
  if (!json->is_object()) return std::unexpected(Unreadable::damaged);
  auto v = json->find("v");
  if (v == json->end() || !v->is_number_unsigned()) return std::unexpected(Unreadable::damaged);
  Manifest manifest;
  manifest.v = v->get<std::uint64_t>();
  if (manifest.v > kNewest) return std::unexpected(Unreadable::newer);
  if (manifest.v == 0) return std::unexpected(Unreadable::damaged);

  auto recording = json->find("recording");
  if (recording == json->end() || !recording->is_object()) return std::unexpected(Unreadable::damaged);
  if (auto end = recording->find("end"); end != recording->end()) {
    auto read = read_end(*end);
    if (!read) return std::unexpected(read.error());
    manifest.end = *read;
  }
  return Loaded{std::move(manifest), std::move(*json)};
}

std::optional<std::string> discarded(std::string_view bytes) {
  auto loaded = parse(bytes);
  if (!loaded) return std::nullopt;
  loaded->json["recording"]["end"] = Value{{"how", "discarded"}};
  auto written = base::json::write(loaded->json, base::json::Style::pretty);
  if (!written) return std::nullopt;
  return *written;
}

}  // namespace recorder_core::session::manifest
