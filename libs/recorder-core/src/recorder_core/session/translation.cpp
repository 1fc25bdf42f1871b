#include "recorder_core/session/translation.hpp"

#include <variant>

#include "base/unicode.hpp"
#include "recorder_core/capture/element.hpp"
#include "recorder_core/session/library.hpp"
#include "recorder_core/session/store/filing.hpp"
#include "recorder_core/session/store/holds.hpp"

namespace recorder_core::session::translation {

namespace {

using capture::element::clean_to;

constexpr std::size_t kGuideTitleMost = 200;
constexpr std::size_t kTitleMost = 120;
constexpr std::size_t kTextMost = 2000;
constexpr std::size_t kLabelMost = 200;
constexpr std::size_t kLanguageMost = 64;

std::string key_of(char place, std::uint64_t seq, std::string_view what) {
  return std::string(1, place) + std::to_string(seq) + "." + std::string(what);
}

std::string numbered(char place, std::uint64_t seq, std::string_view what, std::size_t i) {
  return key_of(place, seq, what) + std::to_string(i);
}

const std::string& label_of(const extras::Annotation& a) {
  return std::visit([](const auto& shape) -> const std::string& { return shape.label; }, a);
}

std::string& label_of(extras::Annotation& a) {
  return std::visit([](auto& shape) -> std::string& { return shape.label; }, a);
}

struct Collected {
  std::vector<std::pair<std::string, std::string>>& into;
  // Blank texts give no pair; the text itself goes as it is.
  void add(std::string key, const std::string& text) {
    if (!base::unicode::trim(text).empty()) into.emplace_back(std::move(key), text);
  }
  void notes(char place, std::uint64_t seq, const std::vector<extras::Note>& notes) {
    for (std::size_t i = 0; i < notes.size(); ++i) add(numbered(place, seq, "note", i), notes[i].text);
  }
};

// The translation at `key` cleaned to `most`; none when there is none or nothing is left.
std::optional<std::string> cleaned_at(const Texts& texts, const std::string& key, std::size_t most) {
  auto it = texts.find(key);
  if (it == texts.end()) return std::nullopt;
  return clean_to(it->second, most);
}

// Each note takes its translation, as it comes; the list is then cleaned, so a blank one is
// dropped. More notes than a step may hold stay as they are.
void notes_back(std::vector<extras::Note>& notes, const Texts& texts, char place, std::uint64_t seq) {
  if (notes.size() > extras::kMaxNotes) return;
  std::vector<extras::Note> changed = notes;
  for (std::size_t i = 0; i < changed.size(); ++i)
    if (auto it = texts.find(numbered(place, seq, "note", i)); it != texts.end()) changed[i].text = it->second;
  if (auto cleaned = extras::cleaned_notes(changed)) notes = std::move(*cleaned);
}

void annotations_back(std::vector<extras::Annotation>& annotations, const Texts& texts, std::uint64_t seq) {
  std::vector<extras::Annotation> changed = annotations;
  for (std::size_t j = 0; j < changed.size(); ++j)
    if (auto label = cleaned_at(texts, numbered('s', seq, "mark", j), kLabelMost)) label_of(changed[j]) = *label;
  if (auto cleaned = extras::cleaned_annotations(changed)) annotations = std::move(*cleaned);
}

std::optional<std::string> shown_title(const std::filesystem::path& root, std::string_view id,
                                       std::optional<store::FolderState>& held) {
  held = store::guide_held(root, id);
  if (!held) return std::nullopt;
  const auto* readable = std::get_if<store::Readable>(&*held);
  if (!readable) return std::nullopt;
  return library::title_of(readable->manifest);
}

}  // namespace

std::optional<Words> words_of(const std::filesystem::path& root, std::string_view id) {
  std::optional<store::FolderState> held;
  auto title = shown_title(root, id, held);
  if (!title) return std::nullopt;
  const manifest::Manifest& m = std::get<store::Readable>(*held).manifest;
  Words w{*title, {{"title", *title}}};
  Collected c{w.texts};
  for (const manifest::Step& step : m.steps) {
    const std::uint64_t seq = step.seq;
    c.add(key_of('s', seq, "title"), step.rename ? *step.rename : step.title);
    // A bubble, even a blank one, is what the step shows instead of its description.
    if (step.bubble) c.add(key_of('s', seq, "text"), *step.bubble);
    else if (step.description) c.add(key_of('s', seq, "text"), *step.description);
    c.notes('s', seq, step.notes);
    for (std::size_t j = 0; j < step.annotations.size(); ++j)
      c.add(numbered('s', seq, "mark", j), label_of(step.annotations[j]));
    for (const extras::TextStep& t : step.after) {
      c.add(key_of('x', t.seq, "title"), t.title);
      if (t.description) c.add(key_of('x', t.seq, "text"), *t.description);
      if (t.link) c.add(key_of('x', t.seq, "link"), t.link->label);
      c.notes('x', t.seq, t.notes);
    }
  }
  return w;
}

void put_back(manifest::Manifest& m, const Texts& texts) {
  if (auto it = texts.find("title"); it != texts.end()) m.recording.title = clean_to(it->second, kGuideTitleMost);
  for (manifest::Step& step : m.steps) {
    const std::uint64_t seq = step.seq;
    if (auto title = cleaned_at(texts, key_of('s', seq, "title"), kTitleMost)) step.rename = std::move(title);
    if (auto text = cleaned_at(texts, key_of('s', seq, "text"), kTextMost)) step.bubble = std::move(text);
    notes_back(step.notes, texts, 's', seq);
    annotations_back(step.annotations, texts, seq);
    for (extras::TextStep& t : step.after) {
      if (auto title = cleaned_at(texts, key_of('x', t.seq, "title"), kTitleMost)) t.title = std::move(*title);
      if (auto text = cleaned_at(texts, key_of('x', t.seq, "text"), kTextMost)) t.description = std::move(text);
      if (t.link)
        if (auto label = cleaned_at(texts, key_of('x', t.seq, "link"), kTitleMost)) t.link->label = std::move(*label);
      notes_back(t.notes, texts, 'x', t.seq);
    }
  }
}

std::expected<std::string, store::StoreError> file_translated_copy(const std::filesystem::path& root,
                                                                   std::string_view id, const Texts& texts,
                                                                   std::string_view language) {
  std::optional<store::FolderState> held;
  manifest::Translated marker{clean_to(language, kLanguageMost).value_or(std::string()),
                              shown_title(root, id, held).value_or(std::string())};
  held.reset();
  return store::file_translated_copy(
      root, id, [&](manifest::Manifest& m) { put_back(m, texts); }, marker);
}

}  // namespace recorder_core::session::translation
