#include "recorder_core/capture/element/platform.hpp"

#include <cmath>

#include "recorder_core/capture/element.hpp"
#include "recorder_core/capture/element/platform/atspi.hpp"

namespace recorder_core::capture::element::platform {

base::Seam<Desk>& desk_seam() {
  static base::Seam<Desk> seam([] { return host_desk(); });
  return seam;
}

std::shared_ptr<Desk> desk() { return desk_seam().get(); }

namespace {
thread_local const std::vector<windows::Listed>* pressed_listing = nullptr;
}  // namespace

AsPressed::AsPressed(std::vector<windows::Listed> listing) : listing_(std::move(listing)), outer_(pressed_listing) {
  pressed_listing = &listing_;
}
AsPressed::~AsPressed() { pressed_listing = outer_; }
const std::vector<windows::Listed>* AsPressed::listing() { return pressed_listing; }

Answer decode(std::optional<Raw> value) {
  if (!value) return Missing{};
  struct Decode {
    Answer operator()(RawError) const { return Missing{}; }
    Answer operator()(std::string& s) const { return std::move(s); }
    Answer operator()(bool b) const { return b ? 1.0 : 0.0; }
    Answer operator()(const RawNumber& n) const {
      if (!n.value) return Missing{};
      return *n.value;
    }
    Answer operator()(const RawPoint& p) const { return Point{p.x, p.y}; }
    Answer operator()(const RawSize& s) const { return Size{s.width, s.height}; }
    Answer operator()(const RawRect&) const { return Missing{}; }
    Answer operator()(const RawRange&) const { return Missing{}; }
    Answer operator()(RawList& list) const {
      // The cut is on positions, not on the elements kept.
      std::vector<Ax> kept;
      for (std::size_t i = 0; i < list.items.size() && i < kListCut; ++i) {
        if (list.items[i]) kept.push_back(std::move(*list.items[i]));
      }
      return kept;
    }
    Answer operator()(Ax& ax) const { return std::move(ax); }
    Answer operator()(RawOther) const { return Missing{}; }
  };
  return std::visit(Decode{}, *value);
}

std::optional<Raw> copy_attribute(const Ax& element, std::string_view name) {
  return desk()->copy_one(element, name);
}

std::vector<Answer> read(const Ax& element, std::span<const std::string_view> names) {
  auto backend = desk();
  std::vector<Answer> out;
  out.reserve(names.size());
  auto values = backend->copy_many(element, names);
  if (values && values->size() == names.size()) {
    for (auto& v : *values) out.push_back(decode(std::move(v)));
    return out;
  }
  for (auto name : names) out.push_back(decode(backend->copy_one(element, name)));
  return out;
}

std::optional<Ax> hit_at(double x, double y) {
  auto backend = desk();
  return one_hit_test_at_a_time(
      [&] { return backend->element_at_point(static_cast<float>(x), static_cast<float>(y)); });
}

std::optional<std::int32_t> pid_of(const Ax& element) { return desk()->pid_of(element); }

std::optional<std::string> running_name(std::int32_t pid) {
  auto name = desk()->app_name(pid);
  if (!name) return std::nullopt;
  return clean_to(*name, 120);
}

std::optional<Ax> application(std::int32_t pid) { return desk()->application(pid); }

}  // namespace recorder_core::capture::element::platform
