#include "recorder_core/session/extras.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "base/ascii.hpp"
#include "base/expected.hpp"
#include "base/unicode.hpp"
#include "recorder_core/capture/element.hpp"
#include "recorder_core/session/store/layout.hpp"

namespace recorder_core::session::extras {

namespace {

using capture::bubble::InfoboxAttrs;
using capture::bubble::Richtext;
using capture::element::clean_to;

constexpr std::size_t kMaxAnnotations = 50;
constexpr std::size_t kIdMax = 64;
constexpr std::size_t kLabelMax = 200;  // characters by the cut, then UTF-16 units
constexpr std::size_t kNoteMax = 2000;
constexpr std::size_t kLinkLabelMax = 120;
constexpr std::size_t kTitleMax = 120;
constexpr std::size_t kDescriptionMax = 2000;
constexpr std::size_t kUrlMax = 2048;

double pct(double v) {
  if (!std::isfinite(v)) return 0;
  if (v < 0) return 0;
  if (v > 100) return 100;
  return v;
}

bool well_formed_id(std::string_view id) {
  if (id.empty() || id.size() > kIdMax) return false;
  return std::all_of(id.begin(), id.end(), [](char c) { return base::ascii::is_alnum(c) || c == '-' || c == '_'; });
}

void settle_id(std::string& id, std::set<std::string>& taken) {
  if (!well_formed_id(id) || taken.contains(id)) id = store::random_id();
  taken.insert(id);
}

void settle_label(std::string& label) {
  std::string cut = clean_to(label, kLabelMax).value_or(std::string());
  // Pages count UTF-16 units: a character above U+FFFF weighs two.
  cut = std::string(base::unicode::cut_utf16(cut, kLabelMax));
  label = std::string(base::unicode::trim_end(cut));
}

// A scalar the url may not hold: white space or a C0 or C1 control.
bool refused_in_url(char32_t c) {
  return base::unicode::is_white_space(c) || c <= 0x1F || (c >= 0x7F && c <= 0x9F);
}

}  // namespace

Cleaned<std::vector<Annotation>> cleaned_annotations(const std::vector<Annotation>& annotations) {
  if (annotations.size() > kMaxAnnotations) return std::unexpected(ExtrasError::TooMany);
  std::uint32_t callouts = 0;
  std::set<std::string> taken;
  std::vector<Annotation> out;
  out.reserve(annotations.size());
  for (const Annotation& a : annotations) {
    if (const auto* c = std::get_if<Callout>(&a)) {
      Callout k = *c;
      k.number = ++callouts;
      settle_id(k.id, taken);
      k.x = pct(k.x);
      k.y = pct(k.y);
      settle_label(k.label);
      out.emplace_back(std::move(k));
    } else if (const auto* r = std::get_if<Rectangle>(&a)) {
      Rectangle k = *r;
      k.x = pct(k.x);
      k.y = pct(k.y);
      k.width = std::fmin(pct(k.width), 100 - k.x);
      k.height = std::fmin(pct(k.height), 100 - k.y);
      // Dropped before its id is settled, so its id stays free for a later entry.
      if (!(k.width > 0 && k.height > 0)) continue;
      settle_id(k.id, taken);
      settle_label(k.label);
      out.emplace_back(std::move(k));
    } else {
      Arrow k = std::get<Arrow>(a);
      k.x1 = pct(k.x1);
      k.y1 = pct(k.y1);
      k.x2 = pct(k.x2);
      k.y2 = pct(k.y2);
      if (k.x1 == k.x2 && k.y1 == k.y2) continue;
      settle_id(k.id, taken);
      settle_label(k.label);
      out.emplace_back(std::move(k));
    }
  }
  return out;
}

Cleaned<std::vector<Note>> cleaned_notes(const std::vector<Note>& notes) {
  if (notes.size() > kMaxNotes) return std::unexpected(ExtrasError::TooMany);
  std::vector<Note> out;
  for (const Note& n : notes) {
    auto text = clean_to(n.text, kNoteMax);
    if (!text) continue;
    out.push_back(Note{n.kind, std::move(*text)});
  }
  return out;
}

bool opens_web_or_mail(std::string_view url) {
  if (!base::ascii::starts_with_ignoring_case(url, "http://") && !base::ascii::starts_with_ignoring_case(url, "https://") &&
      !base::ascii::starts_with_ignoring_case(url, "mailto:")) {
    return false;
  }
  if (!base::unicode::is_valid_utf8(url)) return false;
  std::size_t characters = 0;
  for (std::size_t i = 0; i < url.size();) {
    const auto d = base::unicode::decode_at(url, i);
    if (!d || refused_in_url(d->scalar)) return false;
    if (++characters > kUrlMax) return false;
    i += d->length;
  }
  return true;
}

Cleaned<std::optional<Link>> cleaned_link(const std::optional<Link>& link) {
  if (!link) return std::optional<Link>{};
  const std::string url(base::unicode::trim(link->url));
  if (url.empty()) return std::optional<Link>{};
  if (!opens_web_or_mail(url)) return std::unexpected(ExtrasError::LinkNotAllowed);
  std::string label = clean_to(link->label, kLinkLabelMax).value_or(url);
  return std::optional<Link>{Link{std::move(label), url}};
}

Cleaned<TextStep> text_step(std::uint64_t seq, const TextEdit& edit) {
  auto title = clean_to(edit.title, kTitleMax);
  if (!title) return std::unexpected(ExtrasError::NoTitle);
  std::optional<std::string> description;
  if (edit.description) description = clean_to(*edit.description, kDescriptionMax);
  BASE_TAKE(link, cleaned_link(edit.link));
  BASE_TAKE(notes, cleaned_notes(edit.notes));
  return TextStep{seq, std::move(*title), std::move(description), std::move(link), std::move(notes), std::nullopt};
}

std::optional<Richtext> richtext(const Note& note) {
  auto paragraph = Richtext::paragraph(note.text);
  if (!paragraph) return std::nullopt;
  const InfoboxAttrs attrs = note.kind == NoteKind::tip ? InfoboxAttrs::tip() : InfoboxAttrs::warning();
  std::vector<Richtext> box;
  box.push_back(std::move(*paragraph));
  std::vector<Richtext> group;
  group.push_back(Richtext::infobox(attrs, std::move(box)));
  return Richtext::infobox_group(std::move(group));
}

std::optional<Richtext> body(const std::optional<std::string>& description, const std::vector<Note>& notes) {
  std::vector<Richtext> content;
  if (description) {
    if (auto p = Richtext::paragraph(*description)) content.push_back(std::move(*p));
  }
  for (const Note& n : notes) {
    if (auto box = richtext(n)) content.push_back(std::move(*box));
  }
  if (content.empty()) return std::nullopt;
  return Richtext::doc(std::move(content));
}

}  // namespace recorder_core::session::extras
