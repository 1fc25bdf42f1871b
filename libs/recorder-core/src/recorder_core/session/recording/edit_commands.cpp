// The review edits as page commands: each reads its arguments, runs its draft edit through
// `edited` and answers the steps or the refusal.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "recorder_core/capture/geometry.hpp"
#include "recorder_core/session/extras.hpp"
#include "recorder_core/session/recording/edit.hpp"

namespace recorder_core::session::recording {

namespace {

using commands::arg;
using commands::Call;
using commands::reads;
using commands::Result;
using draft::Draft;
using std::uint64_t;

}  // namespace

void register_edit_commands(commands::Bodies& b) {
  b.add("move_step", reads(arg<uint64_t>("from"), arg<uint64_t>("to")),
        [](Call& c, uint64_t from, uint64_t to) {
          return edited(c.app, "move_step", Announce::no, [=](Draft& d) { return d.move_step(from, to); });
        });
  b.add("merge_step", reads(arg<uint64_t>("index")), [](Call& c, uint64_t index) {
    return edited(c.app, "merge_step", Announce::state, [=](Draft& d) { return d.merge(index); });
  });
  b.add("remove_step", reads(arg<uint64_t>("index")), [](Call& c, uint64_t index) {
    return edited(c.app, "remove_step", Announce::state, [=](Draft& d) { return d.remove(index); });
  });
  b.add("rename_step", reads(arg<uint64_t>("index"), arg<std::string>("name")),
        [](Call& c, uint64_t index, const std::string& name) {
          return edited(c.app, "rename_step", Announce::no, [=](Draft& d) { return d.rename(index, name); });
        });
  b.add("describe_step", reads(arg<uint64_t>("index"), arg<std::string>("text")),
        [](Call& c, uint64_t index, const std::string& text) {
          return edited(c.app, "describe_step", Announce::no,
                        [=](Draft& d) { return d.describe(index, text); });
        });
  b.add("zoom_step", reads(arg<std::string>("url"), arg<std::optional<capture::geometry::PctRect>>("area")),
        [](Call& c, const std::string& url, const std::optional<capture::geometry::PctRect>& area) {
          return edited(c.app, "zoom_step", Announce::no, [=](Draft& d) { return d.zoom(url, area); });
        });
  b.add("set_step_annotations",
        reads(arg<uint64_t>("index"), arg<std::vector<extras::Annotation>>("annotations")),
        [](Call& c, uint64_t index, const std::vector<extras::Annotation>& annotations) {
          return edited(c.app, "set_step_annotations", Announce::no,
                        [=](Draft& d) { return d.set_annotations(index, annotations); });
        });
  b.add("set_step_notes", reads(arg<uint64_t>("index"), arg<std::vector<extras::Note>>("notes")),
        [](Call& c, uint64_t index, const std::vector<extras::Note>& notes) {
          return edited(c.app, "set_step_notes", Announce::no,
                        [=](Draft& d) { return d.set_notes(index, notes); });
        });
  b.add("add_text_step", reads(arg<uint64_t>("index"), arg<uint64_t>("at"), arg<extras::TextEdit>("step")),
        [](Call& c, uint64_t index, uint64_t at, const extras::TextEdit& step) {
          return edited(c.app, "add_text_step", Announce::no,
                        [=](Draft& d, const Recording& r) -> draft::Edit {
                          // No seq left above the recording's: refused before anything is inserted.
                          std::optional<uint64_t> seq = d.next_seq(r.session.next_seq);
                          if (!seq) return std::unexpected(draft::DraftError::tooMany);
                          return d.add_text_step(index, at, *seq, step);
                        });
        });
  b.add("edit_text_step", reads(arg<uint64_t>("seq"), arg<extras::TextEdit>("step")),
        [](Call& c, uint64_t seq, const extras::TextEdit& step) {
          return edited(c.app, "edit_text_step", Announce::no,
                        [=](Draft& d) { return d.edit_text_step(seq, step); });
        });
  b.add("remove_text_step", reads(arg<uint64_t>("seq")), [](Call& c, uint64_t seq) {
    return edited(c.app, "remove_text_step", Announce::no, [=](Draft& d) { return d.remove_text_step(seq); });
  });
}

}  // namespace recorder_core::session::recording
