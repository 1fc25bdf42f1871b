// Renaming a library guide and copying it under a new id.
#include <variant>

#include "recorder_core/capture/element.hpp"
#include "recorder_core/language/language.hpp"
#include "recorder_core/session/library.hpp"
#include "recorder_core/session/store/filing.hpp"
#include "recorder_core/session/store/holds.hpp"
#include "recorder_core/session/store/layout.hpp"
#include "recorder_core/words/words.hpp"

namespace recorder_core::session::library {

namespace {

std::string cleaned_title(std::string_view text) {
  return capture::element::clean_to(text, kTitleMost).value_or(std::string());
}

std::unexpected<store::StoreError> no_such_guide() {
  return std::unexpected(store::StoreError(store::StoreError::Kind::StepsNotSaved,
                                           store::Cause{store::CauseKind::not_found, "no such guide"}));
}

// A copy of a readable guide titled from its shown title.
template <class Title>
std::expected<std::string, store::StoreError> copied(const Path& root, std::string_view id, Title title) {
  auto folder = store::guide_folder(root, id);
  if (!folder) return no_such_guide();
  const store::FolderState held = store::held_in(*folder);
  const auto* readable = std::get_if<store::Readable>(&held);
  if (!readable) return no_such_guide();
  std::string named = title(title_of(readable->manifest));
  return store::duplicate_guide(root, id, named.empty() ? std::nullopt : std::optional(std::move(named)));
}

}  // namespace

std::string copy_title(std::string_view title) {
  return cleaned_title(words::t_in("native.copyOf", language::IN_USE.get(), {{"title", title}}));
}

std::string changes_title(std::string_view title, std::string_view device) {
  return cleaned_title(
      words::t_in("native.changesFrom", language::IN_USE.get(), {{"title", title}, {"device", device}}));
}

std::expected<void, store::StoreError> rename(const Path& root, std::string_view id, std::string_view title) {
  return store::rename_guide(root, id, capture::element::clean_to(title, kTitleMost));
}

std::expected<std::string, store::StoreError> duplicate(const Path& root, std::string_view id) {
  return copied(root, id, [](const std::string& title) { return copy_title(title); });
}

std::expected<std::string, store::StoreError> duplicate_as_changes(const Path& root, std::string_view id,
                                                                   std::string_view device) {
  return copied(root, id, [&](const std::string& title) { return changes_title(title, device); });
}

}  // namespace recorder_core::session::library
