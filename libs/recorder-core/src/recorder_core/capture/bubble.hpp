#pragma once
// Description rich text: the tree of a step body (description paragraph and note call-outs),
// and the putting together of a description from generated words.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/names.hpp"
#include "recorder_core/capture/unblurred.hpp"

namespace recorder_core::capture::bubble {

// The look of a call-out box; only ever one of the program's own two.
struct InfoboxAttrs {
  std::string_view variant;
  std::string_view icon;

  static InfoboxAttrs tip();
  static InfoboxAttrs warning();
  bool operator==(const InfoboxAttrs&) const = default;
};

// One node of the tree; which fields it carries depends on its kind.
struct Richtext {
  enum class Kind { doc, paragraph, text, infoboxGroup, infobox };

  Kind kind = Kind::doc;
  std::vector<Richtext> content;  // every kind but text
  std::string text;               // text only
  InfoboxAttrs attrs;             // infobox only

  static Richtext doc(std::vector<Richtext> content);
  static Richtext text_node(std::string text);
  static Richtext infobox_group(std::vector<Richtext> content);
  static Richtext infobox(InfoboxAttrs attrs, std::vector<Richtext> content);
  // One paragraph of the text, its white space collapsed; none when nothing is left.
  static std::optional<Richtext> paragraph(std::string_view text);

  bool operator==(const Richtext&) const = default;
};

constexpr auto names_of(Richtext::Kind) {
  using Kind = Richtext::Kind;
  return base::names<Kind>({{Kind::doc, "doc"},
                            {Kind::paragraph, "paragraph"},
                            {Kind::text, "text"},
                            {Kind::infoboxGroup, "infoboxGroup"},
                            {Kind::infobox, "infobox"}});
}
inline std::string_view code(Richtext::Kind kind) { return base::code_of(kind); }

// The node and its children, keys sorted ("attrs", "content", "text", "type"); never a null.
base::json::Value value_of(const Richtext& node);

// The description with its dashes made commas, or none when it would spell out something the
// frame blurs; cut to `max` characters.
std::optional<std::string> described_to(std::optional<std::string_view> text, unblurred::Unblurred switches,
                                        std::size_t max,
                                        const unblurred::Detector& detector = unblurred::detectors());

// The description, cut to leave room, then a space and the sentence; the description alone
// (at most 160 characters) without a sentence.
std::optional<std::string> describe_after(std::optional<std::string_view> text,
                                          std::optional<std::string_view> sentence,
                                          unblurred::Unblurred switches,
                                          const unblurred::Detector& detector = unblurred::detectors());

}  // namespace recorder_core::capture::bubble
