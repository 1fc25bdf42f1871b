#include "recorder_core/capture/bubble.hpp"

#include "base/unicode.hpp"
#include "recorder_core/capture/element.hpp"

namespace recorder_core::capture::bubble {

namespace {

constexpr std::size_t DESCRIPTION_MAX = 160;

bool is_dash(std::string_view word) {
  if (word == "--" || word == "\u2013") return true;
  if (word.empty()) return false;
  for (std::size_t i = 0; i < word.size();) {
    auto d = base::unicode::decode_at(word, i);
    if (!d || (d->scalar != U'\u2014' && d->scalar != U'\u2015')) return false;
    i += d->length;
  }
  return true;
}

bool ends_a_clause(std::string_view word) {
  for (std::string_view end : {",", ".", ":", ";", "!", "?", "\u2026"}) {
    if (word.ends_with(end)) return true;
  }
  return false;
}

std::string dashes_spaced(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    auto d = base::unicode::decode_at(text, i);
    if (!d) {
      out += text[i++];
      continue;
    }
    if (d->scalar == U'\u2014' || d->scalar == U'\u2015') {
      out += " \u2014 ";
    } else {
      out.append(text.substr(i, d->length));
    }
    i += d->length;
  }
  return out;
}

}  // namespace

InfoboxAttrs InfoboxAttrs::tip() { return {"tip", "\U0001F4A1"}; }
InfoboxAttrs InfoboxAttrs::warning() { return {"warning", "\u26A0\uFE0F"}; }

Richtext Richtext::doc(std::vector<Richtext> content) {
  return Richtext{Kind::doc, std::move(content), {}, {}};
}
Richtext Richtext::text_node(std::string text) { return Richtext{Kind::text, {}, std::move(text), {}}; }
Richtext Richtext::infobox_group(std::vector<Richtext> content) {
  return Richtext{Kind::infoboxGroup, std::move(content), {}, {}};
}
Richtext Richtext::infobox(InfoboxAttrs attrs, std::vector<Richtext> content) {
  return Richtext{Kind::infobox, std::move(content), {}, attrs};
}

std::optional<Richtext> Richtext::paragraph(std::string_view text) {
  std::string joined;
  for (std::string_view word : base::unicode::split_white_space(text)) {
    if (!joined.empty()) joined += ' ';
    joined += word;
  }
  if (joined.empty()) return std::nullopt;
  std::vector<Richtext> content;
  content.push_back(text_node(std::move(joined)));
  return Richtext{Kind::paragraph, std::move(content), {}, {}};
}

base::json::Value value_of(const Richtext& node) {
  base::json::Value v = base::json::Value::object();
  v["type"] = std::string(code(node.kind));
  if (node.kind == Richtext::Kind::text) {
    v["text"] = node.text;
    return v;
  }
  base::json::Value content = base::json::Value::array();
  for (const Richtext& child : node.content) content.push_back(value_of(child));
  v["content"] = std::move(content);
  if (node.kind == Richtext::Kind::infobox) {
    v["attrs"] = base::json::Value{{"icon", std::string(node.attrs.icon)},
                                   {"variant", std::string(node.attrs.variant)}};
  }
  return v;
}

std::optional<std::string> described_to(std::optional<std::string_view> text, unblurred::Unblurred switches,
                                        std::size_t max, const unblurred::Detector& detector) {
  if (!text) return std::nullopt;
  const std::string spaced = dashes_spaced(*text);
  std::vector<std::string> kept;
  bool break_pending = false;
  for (std::string_view word : base::unicode::split_white_space(spaced)) {
    if (is_dash(word)) {
      break_pending = true;
      continue;
    }
    if (break_pending && !kept.empty() && !ends_a_clause(kept.back())) kept.back() += ',';
    kept.emplace_back(word);
    break_pending = false;
  }
  std::string joined;
  for (const std::string& word : kept) {
    if (!joined.empty()) joined += ' ';
    joined += word;
  }
  // A description never spells out what the frame hides.
  if (switches.blurs_any_of(joined, detector)) return std::nullopt;
  // With no room left the bubble still shows that something was cut.
  if (max == 0) return element::clean_to(joined, 1).transform([](const std::string&) { return std::string("\u2026"); });
  return element::clean_to(joined, max);
}

std::optional<std::string> describe_after(std::optional<std::string_view> text,
                                          std::optional<std::string_view> sentence,
                                          unblurred::Unblurred switches,
                                          const unblurred::Detector& detector) {
  if (!sentence) return described_to(text, switches, DESCRIPTION_MAX, detector);
  const std::size_t n = base::unicode::count_code_points(*sentence);
  const std::size_t room = n + 1 > DESCRIPTION_MAX ? 0 : DESCRIPTION_MAX - 1 - n;
  auto d = described_to(text, switches, room, detector);
  if (!d) return std::string(*sentence);
  *d += ' ';
  d->append(*sentence);
  return d;
}

}  // namespace recorder_core::capture::bubble
