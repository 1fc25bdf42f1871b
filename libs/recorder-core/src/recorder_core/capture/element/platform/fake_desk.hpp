#pragma once
// An in-memory accessibility tree for tests: nodes holding raw attribute values, a hit-test
// list front to back, a process table, failure injection and counters of every read.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/clock.hpp"
#include "recorder_core/capture/element.hpp"
#include "recorder_core/capture/element/platform.hpp"

namespace recorder_core::capture::element::platform {

struct FakeNode {
  std::int32_t pid = 0;
  std::map<std::string, Raw, std::less<>> attributes;
};

class FakeDesk : public Desk {
 public:
  enum class Batch { answers, fails, miscounts };

  explicit FakeDesk(base::clock::Clock& clock = base::clock::system()) : clock_(clock) {}

  Ax add(FakeNode node);
  void set(const Ax& element, std::string name, Raw value);
  // Frames are hit-tested front to back: the first holding the point answers.
  void hit_list(std::vector<std::pair<Rect, Ax>> list) { hits_ = std::move(list); }
  void processes(std::map<std::int32_t, std::string> names) { names_ = std::move(names); }
  void own(std::int32_t pid) { own_ = pid; }
  // The element `application` answers for the process (else one made on first ask).
  void app_element(std::int32_t pid, Ax element);
  void batch(Batch b) { batch_ = b; }
  // Runs inside every hit test (a test may advance its clock there, or check overlap).
  std::function<void()> during_hit;

  // Each process's application element, made on first ask; its switches are its attributes.
  // A refused attribute is never set; `during_set` runs inside every set, before it lands.
  void refuse(std::int32_t pid, std::string name) { refused_.emplace(pid, std::move(name)); }
  std::function<void(std::int32_t pid, std::string_view name, bool value)> during_set;
  void bundles(std::map<std::int32_t, std::string> paths) { bundles_ = std::move(paths); }
  std::size_t sets() const;

  std::size_t reads() const;                                    // batched reads, all nodes
  std::size_t asked(const Ax& element, std::string_view name) const;  // by batch or alone
  std::size_t asked_anywhere(std::string_view name) const;
  std::size_t hit_tests() const;

  std::optional<std::vector<Raw>> copy_many(const Ax& element, std::span<const std::string_view> names) override;
  std::optional<Raw> copy_one(const Ax& element, std::string_view name) override;
  std::optional<Ax> element_at_point(float x, float y) override;
  std::optional<std::int32_t> pid_of(const Ax& element) override;
  std::int32_t own_pid() override { return own_; }
  std::optional<std::string> app_name(std::int32_t pid) override;
  std::optional<Ax> application(std::int32_t pid) override;
  base::clock::Clock& clock() override { return clock_; }
  std::optional<Ax> system_wide() override;
  bool set_bool(const Ax& element, std::string_view name, bool value) override;
  std::optional<std::string> bundle_path(std::int32_t pid) override;

 private:
  std::size_t index_of(const Ax& element) const;
  std::optional<std::size_t> node_of(const Ax& element) const;  // none for another desk's
  std::optional<Raw> value(std::size_t node, std::string_view name);

  base::clock::Clock& clock_;
  mutable std::mutex mutex_;
  std::vector<FakeNode> nodes_;
  std::vector<std::map<std::string, std::size_t, std::less<>>> asked_;
  std::vector<std::pair<Rect, Ax>> hits_;
  std::map<std::int32_t, std::string> names_;
  std::map<std::int32_t, Ax> apps_;
  std::int32_t own_ = 1;
  Batch batch_ = Batch::answers;
  std::size_t reads_ = 0;
  std::size_t hit_tests_ = 0;
  std::optional<Ax> system_wide_;
  std::set<std::pair<std::int32_t, std::string>, std::less<>> refused_;
  std::map<std::int32_t, std::string> bundles_;
  std::size_t sets_ = 0;
};

}  // namespace recorder_core::capture::element::platform
