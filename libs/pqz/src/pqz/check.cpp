#include "pqz/check.hpp"

#include <algorithm>
#include <set>
#include <string>

#include "base/unicode.hpp"
#include "pqz/contract.hpp"
#include "pqz/entry.hpp"
#include "pqz/time.hpp"

namespace pqz::check {
namespace {

using contract::contract;

std::uint64_t chars(std::string_view text) { return base::unicode::count_code_points(text); }

bool one_of(const std::vector<std::string>& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

bool within_100(double v) { return v >= 0 && v <= 100; }

bool link_ok(const doc::Link& link) {
  if (link.label.empty()) return false;
  for (const std::string& prefix : contract().link_prefixes) {
    if (link.url.starts_with(prefix) && link.url.size() > prefix.size()) return true;
  }
  return false;
}

bool is_rich_text(const nlohmann::json& body) {
  if (!body.is_object()) return false;
  auto type = body.find("type");
  auto content = body.find("content");
  return type != body.end() && *type == "doc" && content != body.end() && content->is_array();
}

bool is_bidi_or_control(char32_t c) {
  return c <= 0x1F || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool creator_text_ok(std::string_view text) {
  const std::uint64_t n = chars(text);
  if (n < 1 || n > contract().caps.created_by_chars) return false;
  for (std::size_t at = 0; at < text.size();) {
    auto d = base::unicode::decode_at(text, at);
    if (!d) return false;  // broken UTF-8 is no acceptable name either
    if (is_bidi_or_control(d->scalar)) return false;
    at += d->length;
  }
  return true;
}

bool annotation_ok(const doc::Annotation& annotation) {
  if (const auto* c = std::get_if<doc::Callout>(&annotation)) {
    return c->number != 0 && within_100(c->x) && within_100(c->y);
  }
  if (const auto* r = std::get_if<doc::Rectangle>(&annotation)) {
    return within_100(r->x) && within_100(r->y) && r->width > 0 && r->height > 0 && r->x + r->width <= 100 &&
           r->y + r->height <= 100;
  }
  const auto& a = std::get<doc::Arrow>(annotation);
  return within_100(a.x1) && within_100(a.y1) && within_100(a.x2) && within_100(a.y2);
}

const std::string& id_of(const doc::Annotation& a) {
  return std::visit([](const auto& kind) -> const std::string& { return kind.id; }, a);
}

const std::string& label_of(const doc::Annotation& a) {
  return std::visit([](const auto& kind) -> const std::string& { return kind.label; }, a);
}

}  // namespace

std::optional<GuideFault> guide(const doc::GuideDoc& doc) {
  using C = GuideFault::Code;
  const auto& c = contract();
  const doc::Guide& g = doc.guide;
  if (doc.schema_version != c.schema_version) return GuideFault::of(C::schema_version);
  if (!time::is_iso_timestamp(doc.exported_at)) return GuideFault::of(C::exported_at);
  if (!entry::is_guide_id(g.id)) return GuideFault::of(C::id);
  if (const auto n = chars(g.title); n < 1 || n > c.caps.guide_title_chars) return GuideFault::of(C::title);
  if (g.description && chars(*g.description) > c.caps.guide_description_chars) {
    return GuideFault::of(C::description);
  }
  if (g.outcome && chars(*g.outcome) > c.caps.guide_description_chars) return GuideFault::of(C::outcome);
  if (!one_of(c.guide_kinds, g.kind)) return GuideFault::of(C::kind);
  if (!one_of(c.visibilities, g.visibility)) return GuideFault::of(C::visibility);
  if (g.estimated_minutes == 0u) return GuideFault::of(C::estimated_minutes);
  if (!metadata_within(g.metadata, c.caps.guide_metadata_bytes)) return GuideFault::of(C::metadata);
  if (g.steps.size() > c.caps.steps_per_guide) return GuideFault::of(C::step_count);
  for (std::size_t i = 0; i < g.steps.size(); ++i) {
    if (auto fault = step(i, g.steps[i], g.steps.size())) return GuideFault::of_step(i, *fault);
  }
  return std::nullopt;
}

std::optional<StepFault> step(std::size_t index, const doc::Step& s, std::size_t step_count) {
  const auto& c = contract();
  if (s.position != index) return StepFault::position;
  if (!one_of(c.step_types, s.step_type)) return StepFault::step_type;
  if (const auto n = chars(s.title); n < 1 || n > c.caps.step_title_chars) return StepFault::title;
  if (s.body_richtext) {
    if (!is_rich_text(*s.body_richtext)) return StepFault::body;
    if (text_chars(*s.body_richtext) > c.caps.step_description_chars) return StepFault::description;
  }
  for (const doc::Link& link : s.links) {
    if (!link_ok(link)) return StepFault::link;
  }
  if (s.estimated_minutes == 0u) return StepFault::estimated_minutes;
  if (!metadata_within(s.metadata, c.caps.step_metadata_bytes)) return StepFault::metadata;
  for (const doc::DecisionOption& option : s.decision_options) {
    const auto n = chars(option.label);
    if (n < 1 || n > c.caps.step_title_chars || option.position == 0) return StepFault::decision_label;
    if (option.target_step_position && *option.target_step_position >= step_count) {
      return StepFault::decision_target;
    }
  }
  if (s.media) return media(*s.media);
  return std::nullopt;
}

std::optional<StepFault> media(const doc::Media& m) {
  const auto& c = contract();
  if (!one_of(c.media_types, m.mime_type)) return StepFault::media_type;
  auto file = entry::read_entry_name(m.file);
  if (!file || !std::holds_alternative<entry::Entry::Media>(file->kind)) return StepFault::media_file;
  const std::uint64_t width = m.width;
  const std::uint64_t height = m.height;
  if (width < 1 || height < 1 || width > c.caps.frame_side || height > c.caps.frame_side ||
      width * height > c.caps.frame_pixels) {
    return StepFault::frame_size;
  }
  if (m.annotations.size() > c.caps.annotations_per_media) return StepFault::annotation_count;
  std::set<std::string_view> ids;
  for (const doc::Annotation& a : m.annotations) {
    const std::string& id = id_of(a);
    if (id.empty() || !ids.insert(id).second) return StepFault::annotation;
    if (chars(label_of(a)) > c.caps.annotation_label_chars) return StepFault::annotation;
    if (!annotation_ok(a)) return StepFault::annotation;
  }
  return std::nullopt;
}

bool created_by(const doc::CreatedBy& created_by) {
  return creator_text_ok(created_by.app) && creator_text_ok(created_by.version) &&
         creator_text_ok(created_by.system);
}

std::size_t text_chars(const nlohmann::json& value) {
  std::size_t n = 0;
  if (value.is_object()) {
    auto type = value.find("type");
    auto text = value.find("text");
    if (type != value.end() && *type == "text" && text != value.end() && text->is_string()) {
      n += chars(text->get_ref<const std::string&>());
    }
    if (auto content = value.find("content"); content != value.end()) n += text_chars(*content);
  } else if (value.is_array()) {
    for (const auto& element : value) n += text_chars(element);
  }
  return n;
}

bool metadata_within(const std::optional<nlohmann::json>& metadata, std::uint64_t limit) {
  if (!metadata) return true;
  std::string scratch;
  doc::write_free(scratch, *metadata);
  return scratch.size() <= limit;
}

}  // namespace pqz::check
