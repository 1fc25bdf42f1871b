#pragma once
// Library guides as guided runs: which guides can run on this computer and their listing, one
// guide turned into a run payload and read back, and the two services a run asks of its guide
// while under way (a step's screenshot, keeping a fix).
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "recorder_core/capture/element.hpp"
#include "recorder_core/host.hpp"
#include "recorder_core/journey/payload.hpp"
#include "recorder_core/session/draft.hpp"
#include "recorder_core/session/extras.hpp"
#include "recorder_core/session/manifest/records.hpp"
#include "recorder_core/upload/environment.hpp"

namespace recorder_core::session::library_run {

using Path = std::filesystem::path;
using journey::payload::Problem;
using Way = std::vector<std::pair<capture::element::ElementInfo, std::string>>;

// The system an app key belongs to: "windows" for a window class or a path-like key, "macos"
// for a bundle identifier (a desktop-file id here); none for any other key.
std::optional<std::string> app_key_system(std::string_view key);
// The system the manifest names, else the one its steps' app keys agree on; none otherwise.
std::optional<std::string> recorded_on(const manifest::Manifest& manifest);
// True when the guide names no system, "macos", or the system this computer says it is.
bool runs_here(const manifest::Manifest& manifest);

// One step object of the payload, from the draft step's wire metadata; `repair` is the step's
// stored fix, copied as it is.
base::json::Value step_of(const draft::DraftStep& step, const std::optional<upload::environment::System>& system,
                          const base::json::Value* repair);
// A text step's object; none when it has neither title nor description to name it by.
std::optional<base::json::Value> text_step_of(const extras::TextStep& step);
// The app's icon as a data URL; none when there is none or it does not fit an icon's size.
std::optional<std::string> drawn_icon(std::string_view key);

// A running library guide's services. Immutable; shared by the run's threads.
class InLibrary : public host::RunGuide {
 public:
  InLibrary(Path root, std::string id, std::vector<std::string> screenshots)
      : root_(std::move(root)), id_(std::move(id)), screenshots_(std::move(screenshots)) {}
  // Only the guide's own listed screenshots, read as the store reads frames.
  std::optional<journey::payload::Shot> screenshot(std::string_view name) const override;
  void repair(std::string_view guide_id, const journey::payload::Step& step,
              const capture::element::ElementInfo& control, const Way& way,
              std::string_view control_id) const override;

 private:
  Path root_;
  std::string id_;
  std::vector<std::string> screenshots_;
};

using IconDrawer = std::function<std::optional<std::string>(std::string_view key)>;

// A library guide armed for a run, until the run opens it.
class LibraryRun : public host::ArmedRun {
 public:
  LibraryRun(Path root, std::shared_ptr<const journey::payload::Guide> guide)
      : root_(std::move(root)), guide_(std::move(guide)) {}

  // The guide's run, its icons drawn by `draw` once per app; blocking work.
  template <class Draw>
  static std::expected<LibraryRun, Problem> of(const Path& root, std::string_view id, Draw&& draw) {
    return made(root, id, IconDrawer(std::forward<Draw>(draw)));
  }
  static std::expected<LibraryRun, Problem> of(const Path& root, std::string_view id) {
    return made(root, id, drawn_icon);
  }

  std::string title() const override { return guide_->title; }
  std::expected<host::OpenedRun, Problem> open(const shell::App& app) && override;
  const journey::payload::Guide& guide() const { return *guide_; }
  const Path& root() const { return root_; }

 private:
  static std::expected<LibraryRun, Problem> made(const Path& root, std::string_view id, const IconDrawer& draw);
  Path root_;
  std::shared_ptr<const journey::payload::Guide> guide_;
};

// One guide that can run here, as listed.
struct Runnable {
  std::string id;
  std::string title;
  std::vector<std::string> apps;  // first appearance order
  std::uint64_t step_count = 0;   // draft steps and their text steps
  bool operator==(const Runnable&) const = default;
};

// The root's guides that can run here, newest saved first, equal times by id.
std::vector<Runnable> runnable(const Path& root);

// Stores the fix for a pointed-out control on the step whose seq the step's id is; true when
// the store kept it.
bool repair(const Path& root, std::string_view guide_id, const journey::payload::Step& step,
            const capture::element::ElementInfo& control, const Way& path);

}  // namespace recorder_core::session::library_run
