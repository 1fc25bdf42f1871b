// The bodies of the pqz export and import commands and the document export commands; those
// that show a panel run on the blocking pool, where it may be waited for.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>

#include "base/files.hpp"
#include "base/tasks.hpp"
#include "base/unicode.hpp"
#include "recorder_core/identity.hpp"
#include "shell/dialog.hpp"
#include "shell/opener.hpp"
#include "recorder_core/words/words.hpp"
#include "travoline_orlumo/files.hpp"
#include "recorder_core/session/library.hpp"
#include "travoline_orlumo/library.hpp"
#include "travoline_orlumo/pqz_export.hpp"
#include "travoline_orlumo/pqz_import.hpp"

namespace travoline_orlumo::files {

namespace {

using recorder_core::commands::arg;
using recorder_core::commands::Call;
using recorder_core::commands::reads;
using recorder_core::commands::Result;
namespace pe = pqz_export;

using pqz_import::ImportError;
Result refused(ExportError e) { return std::unexpected(recorder_core::commands::refusal(e)); }
Result refused(const pe::Refused& r) { return std::unexpected(recorder_core::commands::Refusal{r.to_json()}); }
Result refused(ImportError e) { return std::unexpected(recorder_core::commands::refusal(e)); }

// Work that ends by throwing answers as the command's own failure, which the page knows.
template <class Failure, class F>
Result or_else(const Failure& failure, F&& work) {
  try {
    return work();
  } catch (...) {
    return refused(failure);
  }
}

const pe::Refused kGuidesNotWritten{ExportError::notWritten, std::nullopt};

Result export_guide(Call& c, libraries::Library library, const std::string& id) {
  return or_else(ExportError::notWritten, [&]() -> Result {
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
  });
}

Result export_guides(Call& c, const std::vector<Picked>& guides) {
  return or_else(kGuidesNotWritten, [&]() -> Result {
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
  });
}

Result export_source(Call& c, libraries::Library library, const std::string& id) {
  return or_else(ExportError::notWritten, [&]() -> Result {
    auto root = libraries::root(c.app, library);
    if (!root) return refused(ExportError::noSuchGuide);
    auto guide = pe::guide_of(*root, id);
    if (!guide) return refused(guide.error());
    auto bytes = pe::bytes_of_input(guide->input);
    if (!bytes) return refused(bytes.error());
    return shell::Bytes(bytes->begin(), bytes->end());
  });
}

Result back_up_library(Call& c) {
  return or_else(ExportError::notWritten, [&]() -> Result {
    // Without panels nothing can be chosen; asked first, so no library is read for nothing.
    if (!shell::dialog::of(c.app)) return refused(ExportError::notWritten);
    std::vector<std::filesystem::path> roots;
    for (auto& [library, root] : libraries::readable(c.app)) roots.push_back(std::move(root));
    const std::string name = recorder_core::identity::identity().name + " library.pqz";
    auto path = save_panel_over(c.app, name, FILTER_NAME(), "pqz", "settings");
    if (!path) return refused(path.error());
    if (!*path) return base::json::Value(false);
    if (auto done = pe::export_all(roots, **path); !done) return refused(done.error());
    return base::json::Value(true);
  });
}

Result choose_export(Call& c, libraries::Library library, const std::string& id, Made format) {
  return or_else(ExportError::notWritten, [&]() -> Result {
    auto root = libraries::root(c.app, library);
    if (!root) return refused(ExportError::noSuchGuide);
    auto title = pe::exportable_title(*root, id);
    if (!title) return refused(title.error());
    const std::string name = file_name_with(*title, extension_of(format));
    auto path = save_panel(c.app, name, recorder_core::words::t(filter_word_of(format)), extension_of(format));
    if (!path) return refused(path.error());
    if (!*path) return base::json::Value(nullptr);
    std::string shown = base::unicode::lossy((*path)->filename().native());
    if (shown.empty()) shown = name;
    CHOSEN().set(Chosen{id, **path, library});
    return base::json::Value(shown);
  });
}

Result write_export(Call& c, const std::optional<shell::Bytes>& body) {
  // A JSON body, or an empty one, keeps the choice for the page's next try.
  if (!body || body->empty()) return refused(ExportError::notWritten);
  const std::string bytes = *body;
  auto chosen = CHOSEN().take();
  if (!chosen) return refused(ExportError::notWritten);
  return or_else(ExportError::notWritten, [&]() -> Result {
    auto root = libraries::root(c.app, chosen->library);
    if (!root) return refused(ExportError::noSuchGuide);
    if (auto title = pe::exportable_title(*root, chosen->id); !title) return refused(title.error());
    if (!write_whole(chosen->path, bytes)) return refused(ExportError::notWritten);
    auto out = saved(chosen->path);
    if (!out) return refused(out.error());
    return out->to_json();
  });
}

Result cancel_export(Call&) {
  CHOSEN().take();
  return base::json::Value(nullptr);
}

Result reveal_export(Call& c) {
  auto last = LAST_EXPORT().get();
  if (!last) return base::json::Value(false);
  struct stat st {};
  if (base::files::fs()->stat(last->c_str(), &st) != 0) return base::json::Value(false);
  auto opener = shell::opener::of(c.app);
  if (!opener) return base::json::Value(false);
  // The file manager may take seconds to answer: it is asked off the main thread, and the
  // answer does not wait for it.
  (void)base::tasks::runtime()->spawn_blocking([opener, path = last->string()] { (void)opener->reveal(path); });
  return base::json::Value(true);
}

Result read_import(Call& c) {
  return or_else(ImportError::unreadable, [&]() -> Result {
    shell::dialog::Panel panel;
    panel.kind = shell::dialog::Kind::open;
    panel.filter = shell::dialog::Filter{FILTER_NAME(), "pqz"};
    auto chosen = shown_panel(c.app, std::move(panel), "library");
    if (!chosen) return refused(ImportError::unreadable);
    if (!*chosen) return base::json::Value(nullptr);
    auto path = path_of(**chosen);
    if (!path) return refused(ImportError::unreadable);
    auto view = pqz_import::read(*path, libraries::readable(c.app));
    if (!view) return refused(view.error());
    return view->to_json();
  });
}

// Milliseconds since the Unix epoch; 0 before it.
std::int64_t now_ms() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  return std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

Result confirm_import(Call& c, libraries::Library library, bool as_in_file, const std::optional<std::string>& collection,
                      const std::vector<std::uint64_t>& replace, const std::vector<std::uint64_t>& skip) {
  auto root = libraries::root(c.app, library);
  if (!root) return refused(ImportError::notFiled);
  using Kind = pqz_import::CollectionChoice::Kind;
  pqz_import::CollectionChoice choice;
  if (as_in_file) choice.kind = Kind::keep;
  else if (!collection) choice.kind = Kind::none;
  else choice = {Kind::named, *collection};
  auto filed = or_else(ImportError::notFiled, [&]() -> Result {
    auto n = pqz_import::file_waiting(*root, now_ms(), replace, skip, choice);
    if (!n) return refused(n.error());
    return base::json::Value(*n);
  });
  if (filed && choice.kind == Kind::named) {
    // The name now held by guides is no longer only a made one; a failure here changes nothing.
    (void)libraries::change_made_collections(c.app, library, libraries::drop_edit(choice.name));
  }
  recorder_core::session::library::forget_issued();
  travoline_orlumo::library::changed(c.app);
  return filed;
}

Result cancel_import(Call&) {
  pqz_import::forget_waiting();
  return base::json::Value(nullptr);
}

}  // namespace

void register_commands(recorder_core::commands::Bodies& b) {
  b.add_type<Picked>("Picked", read_picked);
  b.add("export_guide", reads(arg<libraries::Library>("library"), arg<std::string>("id")), export_guide);
  b.add("export_guides", reads(arg<std::vector<Picked>>("guides")), export_guides);
  b.add("export_source", reads(arg<libraries::Library>("library"), arg<std::string>("id")), export_source);
  b.add("back_up_library", back_up_library);
  b.add_type<Made>("Made", read_made);
  b.add("choose_export", reads(arg<libraries::Library>("library"), arg<std::string>("id"), arg<Made>("format")),
        choose_export);
  b.add("write_export", reads(arg<std::optional<shell::Bytes>>("body")), write_export);
  b.add("cancel_export", cancel_export);
  b.add("reveal_export", reveal_export);
  b.add("read_import", read_import);
  b.add("confirm_import",
        reads(arg<libraries::Library>("library"), arg<bool>("asInFile"), arg<std::optional<std::string>>("collection"),
              arg<std::vector<std::uint64_t>>("replace"), arg<std::vector<std::uint64_t>>("skip")),
        confirm_import);
  b.add("cancel_import", cancel_import);
}

}  // namespace travoline_orlumo::files
