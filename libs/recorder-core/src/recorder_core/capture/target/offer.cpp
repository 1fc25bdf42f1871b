#include <algorithm>
#include <cmath>
#include <limits>

#include "base/unicode.hpp"
#include "recorder_core/capture/target.hpp"

namespace recorder_core::capture::target {

namespace json = base::json;

namespace {

constexpr double kLeast = 64.0;  // points, each way
constexpr std::size_t kTitleLength = 120;

bool offerable_size(const frame::DisplayBounds& b) {
  // A size that is not a number is not offered either.
  return b.width >= kLeast && b.height >= kLeast;
}

}  // namespace

const json::Fields<OfferedDisplay>& json_fields(std::type_identity<OfferedDisplay>) {
  static const json::Fields<OfferedDisplay> kFields{"OfferedDisplay",
                                                    {
                                                        json::field("key", &OfferedDisplay::key),
                                                        json::field("name", &OfferedDisplay::name),
                                                        json::field("sub", &OfferedDisplay::sub),
                                                        json::field("place", &OfferedDisplay::place),
                                                    }};
  return kFields;
}

const json::Fields<OfferedApp>& json_fields(std::type_identity<OfferedApp>) {
  static const json::Fields<OfferedApp> kFields{"OfferedApp",
                                                {
                                                    json::field("pid", &OfferedApp::pid),
                                                    json::field("name", &OfferedApp::name),
                                                    json::field("icon", &OfferedApp::icon),
                                                }};
  return kFields;
}

const json::Fields<OfferedWindow>& json_fields(std::type_identity<OfferedWindow>) {
  static const json::Fields<OfferedWindow> kFields{"OfferedWindow",
                                                   {
                                                       json::field("id", &OfferedWindow::id),
                                                       json::field("pid", &OfferedWindow::pid),
                                                       json::field("app", &OfferedWindow::app),
                                                       json::field("title", &OfferedWindow::title),
                                                   }};
  return kFields;
}

const json::Fields<Offer>& json_fields(std::type_identity<Offer>) {
  static const json::Fields<Offer> kFields{"Offer",
                                           {
                                               json::field("displays", &Offer::displays),
                                               json::field("apps", &Offer::apps),
                                               json::field("windows", &Offer::windows),
                                           }};
  return kFields;
}

std::pair<Offer, std::vector<Running>> offered() {
  std::vector<Seen> seen;
  for (auto& [window, title] : windows::titled()) seen.push_back({window, std::move(title)});
  // One lookup per owner; an owner not found is asked again at its next window.
  std::vector<Running> running;
  for (const Seen& s : seen) {
    if (std::ranges::find(running, s.window.pid, &Running::pid) != running.end()) continue;
    if (auto app = platform::running(s.window.pid)) running.push_back(std::move(*app));
  }
  Offer out = offer(seen, running, windows::own_pid());
  out.displays = offered_displays(displays::listed());
  return {std::move(out), std::move(running)};
}

Offer offer(const std::vector<Seen>& seen, const std::vector<Running>& running, std::int32_t own_pid) {
  Offer out;
  for (const Seen& s : seen) {
    const windows::Listed& w = s.window;
    if (w.pid == own_pid || w.layer != 0 || !offerable_size(w.bounds)) continue;
    auto app = std::ranges::find_if(running, [&](const Running& r) { return r.pid == w.pid && r.regular; });
    if (app == running.end()) continue;
    if (std::ranges::find(out.apps, w.pid, &OfferedApp::pid) == out.apps.end())
      out.apps.push_back({w.pid, app->name, std::nullopt});
    out.windows.push_back({w.number, w.pid, app->name, shown(s.title)});
  }
  return out;
}

std::vector<OfferedDisplay> offered_displays(const std::vector<displays::Display>& listed) {
  const auto names = displays::shown(listed);
  const auto subs = displays::apart(names);
  std::vector<frame::DisplayBounds> arranged;
  for (const displays::Display& d : listed) arranged.push_back(d.arranged);
  const auto places = displays::placed(arranged, 256.0, 160.0);
  std::vector<OfferedDisplay> out;
  for (std::size_t i = 0; i < listed.size(); ++i)
    out.push_back({displays::key_of(listed[i].identity), names[i], subs[i], places[i], listed[i].identity});
  return out;
}

std::optional<std::string> shown(const std::optional<std::string>& title) {
  if (!title) return std::nullopt;
  std::string joined;
  for (std::string_view word : base::unicode::split_white_space(*title)) {
    if (!joined.empty()) joined += ' ';
    joined += word;
  }
  if (joined.empty()) return std::nullopt;
  return std::string(base::unicode::cut_code_points(joined, kTitleLength));
}

std::vector<std::pair<std::uint32_t, std::int32_t>> offered_windows() {
  std::vector<std::pair<std::uint32_t, std::int32_t>> out;
  for (const OfferedWindow& w : offered().first.windows) out.emplace_back(w.id, w.pid);
  return out;
}

}  // namespace recorder_core::capture::target
