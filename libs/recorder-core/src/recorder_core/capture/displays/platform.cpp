#include "recorder_core/capture/displays/platform.hpp"

#include <algorithm>

#include "recorder_core/capture/displays/platform/fake.hpp"

namespace recorder_core::capture::displays::platform {
namespace {

// The system is asked for room for this many displays.
constexpr std::size_t kMostDisplays = 16;

std::optional<std::vector<std::uint32_t>> at_most_sixteen(std::optional<std::vector<std::uint32_t>> numbers) {
  if (numbers && numbers->size() > kMostDisplays) numbers->resize(kMostDisplays);
  return numbers;
}

}  // namespace

base::Seam<DisplayReport>& report_seam() {
  static base::Seam<DisplayReport> seam([] { return std::make_shared<FakeDisplayReport>(); });
  return seam;
}

std::shared_ptr<DisplayReport> report() { return report_seam().get(); }

std::vector<std::pair<std::uint32_t, std::string>> Names::copy() const {
  std::lock_guard lock(mutex_);
  return names_;
}

void Names::replace(std::vector<std::pair<std::uint32_t, std::string>> names) {
  std::lock_guard lock(mutex_);
  names_ = std::move(names);
}

void Following::hold(std::shared_ptr<void> token) {
  std::shared_ptr<void> released;
  std::lock_guard lock(mutex_);
  released = std::exchange(token_, std::move(token));
}

bool Following::holds() const {
  std::lock_guard lock(mutex_);
  return token_ != nullptr;
}

std::optional<std::vector<std::pair<std::uint32_t, std::string>>> reported() {
  auto system = report();
  auto online = at_most_sixteen(system->online());
  if (!online) return std::nullopt;
  std::vector<std::pair<std::uint32_t, std::string>> out;
  for (std::uint32_t number : *online)
    if (auto uuid = system->uuid(number)) out.emplace_back(number, uuid_text(*uuid));
  return out;
}

std::optional<std::vector<Attached>> read() {
  const auto names = NAMES.copy();
  auto system = report();
  auto listed = reported();
  auto active = at_most_sixteen(system->active());
  return attached_on_a_mac(
      listed, active,
      [&](std::uint32_t number) -> std::optional<std::string> {
        auto at = std::ranges::find_if(names, [&](const auto& n) { return n.first == number; });
        if (at == names.end()) return std::nullopt;
        return at->second;
      },
      [&](std::uint32_t number) { return system->bounds(number); },
      [&](std::uint32_t number) { return system->mirrors(number); });
}

std::optional<std::uint32_t> key_of_number(std::uint32_t number) {
  auto listed = reported();
  if (!listed) return std::nullopt;
  auto no_names = [](std::uint32_t) -> std::optional<std::string> { return std::nullopt; };
  auto anywhere = [](std::uint32_t) { return DisplayBounds{}; };
  auto alone = [](std::uint32_t) { return std::uint32_t{0}; };
  // The identity as `read` makes it, so a shared UUID gets its "#number" form here too.
  auto attached = attached_on_a_mac(listed, std::vector<std::uint32_t>{}, no_names, anywhere, alone);
  auto at = std::ranges::find_if(*attached, [&](const Attached& a) { return a.number == number; });
  if (at == attached->end()) return std::nullopt;
  return key_of(at->identity);
}

void read_names() { NAMES.replace(report()->names()); }

void follow() {
  auto system = report();
  if (!system->on_main_thread()) return;
  read_names();
  FOLLOWING.hold(system->on_change([] {
    if (report()->on_main_thread()) read_names();
  }));
}

void reset_for_tests() {
  FOLLOWING.hold(nullptr);
  NAMES.replace({});
}

}  // namespace recorder_core::capture::displays::platform
