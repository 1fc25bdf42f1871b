#include "recorder_core/capture/typing/platform.hpp"

#include <memory>

#include "recorder_core/capture/element/probes.hpp"
#include "recorder_core/capture/element/reading.hpp"
#include "recorder_core/capture/typing.hpp"
#include "recorder_core/capture/typing/platform/linux_atspi.hpp"

namespace recorder_core::capture::typing::platform {

void on_notification(Notes& notes, const Ax& element, std::string_view name) {
  if (notes.reading) return;
  if (name == kFocusChanged) {
    notes.list.push_back(Noted{element, true});
  } else if (name == kValueChanged) {
    notes.list.push_back(Noted{element, false});
  }
}

std::optional<Field> as_field(const Ax& element) {
  if (!element::is_typing_target(element)) return std::nullopt;
  auto first = std::make_shared<FirstRead>();
  first->read = element::platform::read_field(element);
  first->place = element::place_of(element);
  return Field{.since = std::nullopt, .element = element, .first_read = std::move(first), .stack = nullptr};
}

namespace {
class LoneToken final : public element::platform::AxToken {
 public:
  bool same(const AxToken& other) const override { return &other == this; }
};
}  // namespace

Ax lone_element() { return Ax(std::make_shared<LoneToken>()); }

base::Seam<Observers>& observers_seam() {
  static base::Seam<Observers> seam([] { return host_observers(); });
  return seam;
}

}  // namespace recorder_core::capture::typing::platform
