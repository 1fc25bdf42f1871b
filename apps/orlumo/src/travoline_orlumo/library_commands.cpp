// The page commands of collections, the library view and the guide edits.
#include "base/log.hpp"
#include "travoline_orlumo/library.hpp"

namespace travoline_orlumo::library {

using libraries::Library;
using recorder_core::commands::arg;
using recorder_core::commands::Call;
using recorder_core::commands::reads;
using recorder_core::commands::Result;

namespace {

// An answer of the command's own: a refusal as its code, null for nothing, else the value.
template <class T, class E>
Result answered(const std::expected<T, E>& done) {
  if (!done) return std::unexpected(recorder_core::commands::refusal(done.error()));
  if constexpr (std::is_void_v<T>) return base::json::Value(nullptr);
  else return base::json::Value(*done);
}

// A body that ends by throwing answers its command's refusal, which the page knows.
template <class E, class F>
Result or_refused(E refusal, F&& work) {
  try {
    return answered(work());
  } catch (const std::exception& e) {
    base::log::warning("a library change failed: {}", e.what());
    return std::unexpected(recorder_core::commands::refusal(refusal));
  }
}

}  // namespace

void register_edit_commands(recorder_core::commands::Bodies& b) {
  constexpr auto kNotSaved = EditRefusal::notSaved;
  b.add("add_collection", reads(arg<Library>("library"), arg<std::string>("name")),
        [=](Call& c, Library library, const std::string& name) -> Result {
          return or_refused(kNotSaved, [&] { return add_collection(c.app, library, name); });
        });
  b.add("rename_collection", reads(arg<Library>("library"), arg<std::string>("from"), arg<std::string>("to")),
        [=](Call& c, Library library, const std::string& from, const std::string& to) -> Result {
          return or_refused(kNotSaved, [&] { return rename_collection(c.app, library, from, to); });
        });
  b.add("delete_collection", reads(arg<Library>("library"), arg<std::string>("name")),
        [=](Call& c, Library library, const std::string& name) -> Result {
          return or_refused(kNotSaved, [&] { return delete_collection(c.app, library, name); });
        });
  b.add("set_guide_collection",
        reads(arg<Library>("library"), arg<std::string>("id"), arg<std::optional<std::string>>("collection")),
        [=](Call& c, Library library, const std::string& id, const std::optional<std::string>& collection) -> Result {
          return or_refused(kNotSaved, [&] { return set_guide_collection(c.app, library, id, collection); });
        });
  b.add("libraries_view", [](Call& c) -> Result {
    base::json::Ordered out = base::json::Ordered::array();
    for (const LibraryView& view : libraries_view(c.app)) out.push_back(base::json::to_ordered(view));
    return out;
  });
  b.add("rename_guide", reads(arg<Library>("library"), arg<std::string>("id"), arg<std::string>("title")),
        [=](Call& c, Library library, const std::string& id, const std::string& title) -> Result {
          return or_refused(kNotSaved, [&] { return rename_guide(c.app, library, id, title); });
        });
  b.add("duplicate_guide", reads(arg<Library>("library"), arg<std::string>("id")),
        [=](Call& c, Library library, const std::string& id) -> Result {
          return or_refused(kNotSaved, [&] { return duplicate_guide(c.app, library, id); });
        });
  b.add("delete_guide", reads(arg<Library>("library"), arg<std::string>("id")),
        [](Call& c, Library library, const std::string& id) -> Result {
          return or_refused(DeleteRefusal::notDeleted, [&] { return delete_guide(c.app, library, id); });
        });
}

}  // namespace travoline_orlumo::library
