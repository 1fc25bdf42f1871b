#pragma once
// Test-only: working copies of a library server's guides, each with a device of its own on a
// test library server, and guides sketched as titled steps with one of a few screenshots each,
// saved by the store's own filing and read back through the archive mapping.
#include <chrono>
#include <filesystem>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "library_client/client.hpp"
#include "library_client/testing/library_server.hpp"
#include "pqz/read.hpp"
#include "recorder_core/capture/frame.hpp"
#include "recorder_core/session/exchange.hpp"
#include "recorder_core/session/store/holds.hpp"
#include "travoline_orlumo/merge.hpp"
#include "travoline_orlumo/pqz_export.hpp"
#include "travoline_orlumo/pqz_import.hpp"
#include "travoline_orlumo/server.hpp"

namespace travoline_orlumo::testing::sync {

namespace lc = library_client;

inline constexpr std::uint32_t kFrameWidth = 64, kFrameHeight = 40;

// Screenshots far apart as pictures, one per shade; each encoded once.
inline std::string screenshot(int shade) {
  static std::mutex mutex;
  static std::map<int, std::string> made;
  {
    std::lock_guard lock(mutex);
    if (auto it = made.find(shade); it != made.end()) return it->second;
  }
  std::vector<std::uint8_t> rgba(std::size_t(kFrameWidth) * kFrameHeight * 4);
  for (std::uint32_t y = 0; y < kFrameHeight; ++y)
    for (std::uint32_t x = 0; x < kFrameWidth; ++x) {
      std::uint8_t* p = &rgba[(std::size_t(y) * kFrameWidth + x) * 4];
      const bool band = ((x / 8 + y / 8 + std::uint32_t(shade)) % 4) == 0;
      p[0] = std::uint8_t(band ? 230 : (shade * 53) % 200);
      p[1] = std::uint8_t(band ? 20 : (shade * 97) % 200);
      p[2] = std::uint8_t(band ? 120 : (shade * 31) % 200);
      p[3] = 255;
    }
  auto webp = recorder_core::capture::frame::encode_frame(rgba, kFrameWidth, kFrameHeight);
  if (!webp) throw std::runtime_error("the frame encoder refused a screenshot");
  std::lock_guard lock(mutex);
  return made.emplace(shade, std::string(webp->begin(), webp->end())).first->second;
}

struct SketchStep {
  std::string uid;
  std::string title;
  int shade = 0;
  std::string note;  // the step's description; none when empty
  bool operator==(const SketchStep&) const = default;
};
struct Sketch {
  std::string title;
  std::vector<SketchStep> steps;
  bool operator==(const Sketch&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Sketch& s) {
  out << '"' << s.title << "\" [";
  for (const SketchStep& st : s.steps)
    out << " " << st.uid << ":" << st.title << "#" << st.shade << (st.note.empty() ? "" : "+" + st.note);
  return out << " ]";
}

// Saved as the program files a guide: a new folder in place of the old one.
inline bool save(const std::filesystem::path& root, const std::string& id, const Sketch& sketch) {
  recorder_core::session::exchange::Incoming in;
  in.title = sketch.title;
  in.id = id;
  for (const SketchStep& s : sketch.steps) {
    recorder_core::session::exchange::IncomingStep step;
    step.title = s.title;
    step.uid = s.uid;
    if (!s.note.empty()) step.description = s.note;
    step.frame = {std::make_shared<const std::string>(screenshot(s.shade)), kFrameWidth, kFrameHeight};
    in.steps.push_back(std::move(step));
  }
  auto now = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
  return recorder_core::session::exchange::file_incoming(root, std::move(in), now.count(), true).has_value();
}

// The shade a frame shows, -1 for none below `shades`; each frame's bytes looked at once.
inline int shade_of(const std::string& frame, int shades) {
  static std::mutex mutex;
  static std::map<std::string, int> known;
  {
    std::lock_guard lock(mutex);
    if (auto it = known.find(frame); it != known.end()) return it->second;
  }
  int found = -1;
  for (int shade = 0; shade < shades && found < 0; ++shade)
    if (merge::same_picture(frame, screenshot(shade)).value_or(false)) found = shade;
  std::lock_guard lock(mutex);
  known.emplace(frame, found);
  return found;
}

// The guide as the archive mapping shows it, each frame named by the shade it shows; none when
// it does not read, -1 for a frame that shows none of `shades`.
inline std::optional<Sketch> read(const std::filesystem::path& root, const std::string& id, int shades = 24) {
  auto exported = pqz_export::guide_of(root, id);
  if (!exported) return std::nullopt;
  Sketch out;
  out.title = exported->input.doc.guide.title;
  const auto& steps = exported->input.doc.guide.steps;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SketchStep s;
    if (steps[i].metadata && steps[i].metadata->contains("stepUid")) s.uid = steps[i].metadata->at("stepUid");
    s.title = steps[i].title;
    if (steps[i].body_richtext) s.note = pqz_import::plain_text(*steps[i].body_richtext);
    s.shade = -1;
    if (exported->input.frames[i]) {
      std::string held;
      auto bytes = exported->input.frames[i]->bytes(held);
      if (!bytes) return std::nullopt;
      const std::string frame(reinterpret_cast<const char*>(bytes->data()), bytes->size());
      s.shade = shade_of(frame, shades);
    }
    out.steps.push_back(std::move(s));
  }
  return out;
}

// The archive of a sketched guide, as another device would upload it.
inline std::vector<std::uint8_t> archive(const std::filesystem::path& scratch, const std::string& id,
                                         const Sketch& sketch) {
  if (!save(scratch, id, sketch)) throw std::runtime_error("not saved");
  auto exported = pqz_export::guide_of(scratch, id);
  if (!exported) throw std::runtime_error("not mapped");
  auto bytes = pqz_export::bytes_of_input(exported->input);
  if (!bytes) throw std::runtime_error("not archived");
  return std::move(*bytes);
}

// One working copy: its folder, its device's client and its records.
struct Copy {
  std::filesystem::path root;
  std::string device;
  std::optional<lc::client::Client> client;
  std::map<std::string, server::InStep> guides;
  std::function<bool(std::string_view)> editing;

  Copy(lc::testing::LibraryServer& library, std::filesystem::path folder, std::string name,
       lc::client::Options options = {})
      : root(std::move(folder)), device(std::move(name)) {
    std::filesystem::create_directories(root);
    auto token = lc::token::DeviceToken::make(library.add_device(device));
    client = lc::client::Client::make(library.address(),
                                      lc::tls::Trust{lc::tls::Trust::Pinned{library.fingerprint()}}, *token, options);
  }

  server::Passed sync() {
    server::Sync s;
    s.client = &*client;
    s.root = root;
    s.editing = editing;
    s.device = device;
    s.guides = &guides;
    return server::pass(s);
  }
  // Passes until one changes nothing here; false when one failed or it never settled.
  bool settle(int at_most = 6) {
    for (int i = 0; i < at_most; ++i) {
      auto r = sync();
      if (!r) return false;
      if (!*r) return true;
    }
    return false;
  }
  // A save here that the next pass sees as one: its saved time moved off the recorded one even
  // when the file system's clock gave it the same millisecond.
  bool edit(const std::string& id, const Sketch& sketch) {
    if (!save(root, id, sketch)) return false;
    auto record = guides.find(id);
    const auto saved = recorder_core::session::store::guide_saved_at(root, id);
    if (record == guides.end() || !saved || record->second.savedAt != saved) return true;
    const std::filesystem::path manifest = root / id / "manifest.json";
    std::error_code ec;
    std::filesystem::last_write_time(manifest, std::filesystem::last_write_time(manifest) + std::chrono::milliseconds(2),
                                     ec);
    return !ec;
  }
  std::vector<std::string> ids() const {
    std::vector<std::string> out;
    for (const std::string& id : recorder_core::session::store::guide_folders(root)) out.push_back(id);
    return out;
  }
};

}  // namespace travoline_orlumo::testing::sync
