// The bodies of the pqz export commands; each runs on the blocking pool, where the save panel
// may be waited for.
#include "recorder_core/identity.hpp"
#include "recorder_core/words/words.hpp"
#include "travoline_orlumo/files.hpp"
#include "travoline_orlumo/pqz_export.hpp"

namespace travoline_orlumo::files {

namespace {

using recorder_core::commands::arg;
using recorder_core::commands::Call;
using recorder_core::commands::reads;
using recorder_core::commands::Result;
namespace pe = pqz_export;

Result refused(ExportError e) { return std::unexpected(recorder_core::commands::refusal(e)); }
Result refused(const pe::Refused& r) { return std::unexpected(recorder_core::commands::Refusal{r.to_json()}); }

Result export_guide(Call& c, libraries::Library library, const std::string& id) {
  auto root = libraries::root(c.app, library);
  if (!root) return refused(ExportError::noSuchGuide);
  auto title = pe::title_of(*root, id);
  if (!title) return refused(ExportError::noSuchGuide);
  auto path = save_panel(c.app, file_name_with(*title, "pqz"), FILTER_NAME(), "pqz");
  if (!path) return refused(path.error());
  if (!*path) return base::json::Value(nullptr);
  if (auto done = pe::export_one(*root, id, **path); !done) return refused(done.error());
  auto out = saved(**path);
  if (!out) return refused(out.error());
  return out->to_json();
}

Result export_guides(Call& c, const std::vector<Picked>& guides) {
  std::vector<pe::Pair> pairs;
  for (std::size_t i = 0; i < guides.size(); ++i) {
    auto root = libraries::root(c.app, guides[i].library);
    if (!root) return refused(pe::Refused{ExportError::noSuchGuide, i});
    pairs.push_back({*root, guides[i].id});
  }
  if (auto checked = pe::check_these(pairs); !checked) return refused(checked.error());
  const std::string name = file_name_with(recorder_core::words::tn("native.guidesFile", guides.size()), "pqz");
  auto path = save_panel(c.app, name, FILTER_NAME(), "pqz");
  if (!path) return refused(pe::Refused{path.error(), std::nullopt});
  if (!*path) return base::json::Value(nullptr);
  if (auto done = pe::export_these(pairs, **path); !done) return refused(done.error());
  auto out = saved(**path);
  if (!out) return refused(pe::Refused{out.error(), std::nullopt});
  return out->to_json();
}

Result export_source(Call& c, libraries::Library library, const std::string& id) {
  auto root = libraries::root(c.app, library);
  if (!root) return refused(ExportError::noSuchGuide);
  auto guide = pe::guide_of(*root, id);
  if (!guide) return refused(guide.error());
  auto bytes = pe::bytes_of_input(guide->input);
  if (!bytes) return refused(bytes.error());
  return shell::Bytes(bytes->begin(), bytes->end());
}

Result back_up_library(Call& c) {
  std::vector<std::filesystem::path> roots;
  for (auto& [library, root] : libraries::readable(libraries::shown(c.app))) roots.push_back(std::move(root));
  const std::string name = recorder_core::identity::identity().name + " library.pqz";
  auto path = save_panel_over(c.app, name, FILTER_NAME(), "pqz", "settings");
  if (!path) return refused(path.error());
  if (!*path) return base::json::Value(false);
  if (auto done = pe::export_all(roots, **path); !done) return refused(done.error());
  return base::json::Value(true);
}

}  // namespace

void register_commands(recorder_core::commands::Bodies& b) {
  b.add_type<libraries::Library>("Library", libraries::read_library);
  b.add_type<Picked>("Picked", read_picked);
  b.add("export_guide", reads(arg<libraries::Library>("library"), arg<std::string>("id")), export_guide);
  b.add("export_guides", reads(arg<std::vector<Picked>>("guides")), export_guides);
  b.add("export_source", reads(arg<libraries::Library>("library"), arg<std::string>("id")), export_source);
  b.add("back_up_library", back_up_library);
}

}  // namespace travoline_orlumo::files
