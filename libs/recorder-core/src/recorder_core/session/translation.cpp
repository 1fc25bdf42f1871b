#include "recorder_core/session/translation.hpp"

#include <mutex>

#include "base/ids.hpp"

namespace recorder_core::session::translation {

namespace {

struct Held {
  std::mutex mutex;
  std::map<std::pair<std::filesystem::path, std::string>, Words> guides;
  std::vector<Filed> filed;
  std::optional<store::StoreError> failure;
};

Held& held() {
  static Held h;
  return h;
}

}  // namespace

std::optional<Words> words_of(const std::filesystem::path& root, std::string_view id) {
  std::lock_guard lock(held().mutex);
  auto it = held().guides.find({root, std::string(id)});
  if (it == held().guides.end()) return std::nullopt;
  return it->second;
}

std::expected<std::string, store::StoreError> file_translated_copy(const std::filesystem::path& root,
                                                                   std::string_view id, const Texts& texts,
                                                                   std::string_view language) {
  std::lock_guard lock(held().mutex);
  if (held().failure) return std::unexpected(*held().failure);
  if (!held().guides.contains({root, std::string(id)}))
    return std::unexpected(store::StoreError(store::StoreError::Kind::StepsNotSaved,
                                             store::Cause{store::CauseKind::not_found, "no such guide"}));
  Filed f{root, std::string(id), texts, std::string(language), base::ids::random_id()};
  held().filed.push_back(f);
  return f.id;
}

void put_words(const std::filesystem::path& root, std::string_view id, Words words) {
  std::lock_guard lock(held().mutex);
  held().guides.insert_or_assign({root, std::string(id)}, std::move(words));
}

std::vector<Filed> filed() {
  std::lock_guard lock(held().mutex);
  return held().filed;
}

void fail_filing(std::optional<store::StoreError> error) {
  std::lock_guard lock(held().mutex);
  held().failure = std::move(error);
}

void clear_for_tests() {
  std::lock_guard lock(held().mutex);
  held().guides.clear();
  held().filed.clear();
  held().failure.reset();
}

}  // namespace recorder_core::session::translation
