#include "recorder_core/capture/element/platform/fake_desk.hpp"

namespace recorder_core::capture::element::platform {

namespace {
class FakeToken : public AxToken {
 public:
  FakeToken(const FakeDesk* desk, std::size_t index) : desk_(desk), index_(index) {}
  bool same(const AxToken& other) const override {
    auto* o = dynamic_cast<const FakeToken*>(&other);
    return o != nullptr && o->desk_ == desk_ && o->index_ == index_;
  }
  std::size_t index() const { return index_; }
  const FakeDesk* desk() const { return desk_; }

 private:
  const FakeDesk* desk_;
  std::size_t index_;
};
}  // namespace

Ax FakeDesk::add(FakeNode node) {
  std::lock_guard lock(mutex_);
  nodes_.push_back(std::move(node));
  asked_.emplace_back();
  return Ax(std::make_shared<FakeToken>(this, nodes_.size() - 1));
}

void FakeDesk::set(const Ax& element, std::string name, Raw value) {
  std::lock_guard lock(mutex_);
  nodes_.at(index_of(element)).attributes.insert_or_assign(std::move(name), std::move(value));
}

std::size_t FakeDesk::index_of(const Ax& element) const {
  return dynamic_cast<const FakeToken&>(element.token()).index();
}

std::optional<std::size_t> FakeDesk::node_of(const Ax& element) const {
  const auto* token = dynamic_cast<const FakeToken*>(&element.token());
  if (token == nullptr || token->desk() != this) return std::nullopt;
  return token->index();
}

std::optional<Raw> FakeDesk::value(std::size_t node, std::string_view name) {
  auto& counts = asked_.at(node);
  auto c = counts.find(name);
  if (c == counts.end()) c = counts.emplace(std::string(name), 0).first;
  ++c->second;
  const auto& attrs = nodes_.at(node).attributes;
  auto it = attrs.find(name);
  if (it == attrs.end()) return std::nullopt;
  return it->second;
}

std::optional<std::vector<Raw>> FakeDesk::copy_many(const Ax& element, std::span<const std::string_view> names) {
  std::lock_guard lock(mutex_);
  ++reads_;
  // An element of no node here answers as a gone one.
  const auto found = node_of(element);
  if (batch_ == Batch::fails || !found) return std::nullopt;
  const auto node = *found;
  std::vector<Raw> out;
  for (auto name : names) {
    auto v = value(node, name);
    out.push_back(v ? std::move(*v) : Raw(RawError{}));
  }
  if (batch_ == Batch::miscounts) out.pop_back();
  return out;
}

std::optional<Raw> FakeDesk::copy_one(const Ax& element, std::string_view name) {
  std::lock_guard lock(mutex_);
  const auto node = node_of(element);
  if (!node) return std::nullopt;
  return value(*node, name);
}

std::optional<Ax> FakeDesk::element_at_point(float x, float y) {
  std::optional<Ax> found;
  {
    std::lock_guard lock(mutex_);
    ++hit_tests_;
    for (const auto& [frame, ax] : hits_) {
      if (x >= frame.x && y >= frame.y && x < frame.x + frame.width && y < frame.y + frame.height) {
        found = ax;
        break;
      }
    }
  }
  if (during_hit) during_hit();
  return found;
}

std::optional<std::int32_t> FakeDesk::pid_of(const Ax& element) {
  std::lock_guard lock(mutex_);
  const auto node = node_of(element);
  if (!node) return std::nullopt;
  return nodes_.at(*node).pid;
}

std::optional<std::string> FakeDesk::app_name(std::int32_t pid) {
  std::lock_guard lock(mutex_);
  auto it = names_.find(pid);
  if (it == names_.end()) return std::nullopt;
  return it->second;
}

void FakeDesk::app_element(std::int32_t pid, Ax element) {
  std::lock_guard lock(mutex_);
  apps_.insert_or_assign(pid, std::move(element));
}

std::optional<Ax> FakeDesk::application(std::int32_t pid) {
  {
    std::lock_guard lock(mutex_);
    if (auto it = apps_.find(pid); it != apps_.end()) return it->second;
  }
  auto app = add(FakeNode{.pid = pid, .attributes = {{"AXRole", std::string("AXApplication")}}});
  std::lock_guard lock(mutex_);
  return apps_.emplace(pid, app).first->second;
}

std::optional<Ax> FakeDesk::system_wide() {
  {
    std::lock_guard lock(mutex_);
    if (system_wide_) return system_wide_;
  }
  auto desk = add(FakeNode{.pid = 0, .attributes = {{"AXRole", std::string("AXSystemWide")}}});
  std::lock_guard lock(mutex_);
  if (!system_wide_) system_wide_ = desk;
  return system_wide_;
}

bool FakeDesk::set_bool(const Ax& element, std::string_view name, bool value) {
  std::int32_t pid = 0;
  {
    std::lock_guard lock(mutex_);
    ++sets_;
    pid = nodes_.at(index_of(element)).pid;
  }
  if (during_set) during_set(pid, name, value);
  std::lock_guard lock(mutex_);
  if (refused_.contains(std::pair<std::int32_t, std::string>(pid, name))) return false;
  nodes_.at(index_of(element)).attributes.insert_or_assign(std::string(name), Raw(value));
  return true;
}

std::optional<std::string> FakeDesk::bundle_path(std::int32_t pid) {
  std::lock_guard lock(mutex_);
  auto it = bundles_.find(pid);
  if (it == bundles_.end()) return std::nullopt;
  return it->second;
}

std::size_t FakeDesk::sets() const {
  std::lock_guard lock(mutex_);
  return sets_;
}

std::size_t FakeDesk::reads() const {
  std::lock_guard lock(mutex_);
  return reads_;
}

std::size_t FakeDesk::asked(const Ax& element, std::string_view name) const {
  std::lock_guard lock(mutex_);
  const auto& counts = asked_.at(index_of(element));
  auto it = counts.find(name);
  return it == counts.end() ? 0 : it->second;
}

std::size_t FakeDesk::asked_anywhere(std::string_view name) const {
  std::lock_guard lock(mutex_);
  std::size_t n = 0;
  for (const auto& counts : asked_) {
    auto it = counts.find(name);
    if (it != counts.end()) n += it->second;
  }
  return n;
}

std::size_t FakeDesk::hit_tests() const {
  std::lock_guard lock(mutex_);
  return hit_tests_;
}

}  // namespace recorder_core::capture::element::platform
