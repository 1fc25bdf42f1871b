#include "recorder_core/capture/step_check.hpp"

#include <deque>

#include "base/unicode.hpp"
#include "recorder_core/capture/element/probes.hpp"
#include "recorder_core/capture/title/subject.hpp"
#include "recorder_core/upload/contract.hpp"
#include "recorder_core/upload/wire.hpp"

namespace recorder_core::capture::step_check {

std::string folded(std::string_view text) {
  const std::string lowered = base::unicode::to_lower(text);
  std::string out;
  for (auto word : base::unicode::split_white_space(lowered)) {
    if (!out.empty()) out += ' ';
    out += word;
  }
  return out;
}

namespace {

std::optional<std::string> given(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  std::string trimmed(base::unicode::trim(*text));
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

}  // namespace

std::optional<By> by_of(std::optional<std::string_view> role, std::optional<std::string_view> identifier,
                        std::optional<std::string_view> label) {
  auto r = given(role);
  auto id = given(identifier);
  if (r && id) return Identifier{std::move(*r), std::move(*id)};
  if (auto l = given(label)) return Label{std::move(r), folded(*l)};
  return std::nullopt;
}

void Flags::matched(std::size_t way, const Ax& element) {
  (void)element;
  if (way < found_.size()) found_[way] = true;
}

void All::matched(std::size_t way, const Ax& element) {
  if (way == 0 && elements_.size() < kMost) elements_.push_back(element);
}

namespace {

using element::Chain;
using element::owned_text;

constexpr std::uint64_t kMostVisited = 3000;
constexpr std::size_t kTextInputChildren = 8;
// The reader answers at most 64 children: one more than this and a list may have been cut.
constexpr std::size_t kWholeList = 63;

// The recorded identifier was cut to the upload's cap; the live one is cut the same way.
std::uint64_t identifier_cap() {
  static const std::uint64_t cap = upload::contract::cap("createStep/request/fields/metadata/caps/targetIdentifier");
  return cap;
}

std::string live_identifier(std::string_view identifier) {
  return upload::wire::capped(base::unicode::trim(identifier), identifier_cap());
}

// The name the element reader gives a clicked control, from what the walk knows of the element.
std::optional<std::string> searched_name(const Waiting& w, const Ax& root, const std::string& role,
                                         const std::optional<std::string>& subrole, const GiveUp& stop) {
  using element::ask;
  if (role == "AXMenuBarItem" || role == "AXMenuItem" || role == "AXDockItem") return std::nullopt;
  const auto sub = element::as_view(subrole);
  if (role == "AXStaticText" && w.under_root &&
      element::is_title_bar_text(role, element::place_of(w.element), root))
    return std::nullopt;
  auto [title_a, description_a] = ask<2>(w.element, {"AXTitle", "AXDescription"});
  element::Sources sources{.title = owned_text(title_a), .description = owned_text(description_a)};
  const auto own = element::title_or_description(title_a, description_a);
  std::optional<Ax> title_element;
  const bool secure = role == "AXSecureTextField" || subrole == "AXSecureTextField";
  if (element::is_editable_container(role, sub)) {
    // A password field is named by its title or description alone.
    if (!secure) {
      auto [placeholder, file_name, te] = ask<3>(w.element, {"AXPlaceholderValue", "AXFilename", "AXTitleUIElement"});
      sources.placeholder = owned_text(placeholder);
      sources.file_name = owned_text(file_name);
      title_element = element::element_of(te);
    }
  } else if (own && title::value_kind(*own)) {
    auto [placeholder] = ask<1>(w.element, {"AXPlaceholderValue"});
    sources.placeholder = owned_text(placeholder);
  }
  element::GatheredAncestry ancestry;
  if (role == "AXStaticText") {
    auto [editable] = ask<1>(w.element, {"AXEditableAncestor"});
    ancestry.editable = element::element_of(editable).has_value();
    if (!ancestry.editable) ancestry.chain = *w.chain;
  }
  sources.window_button = element::window_button(sub);
  auto cleaned = [](const std::optional<std::string>& s) { return s && element::clean_to(*s, 120); };
  if (title_element && !cleaned(sources.placeholder))
    sources.title_element = element::named_by_its_label(*title_element, stop);
  const bool unnamed = !own && !cleaned(sources.placeholder) && !cleaned(sources.title_element) &&
                       !cleaned(sources.file_name) && !sources.window_button;
  if (unnamed && !element::withholds_value(role, sub, ancestry)) sources.value = element::label_value(w.element);
  if (unnamed && !cleaned(sources.value) && (role == "AXRow" || role == "AXCell")) {
    std::size_t reads = 0;
    sources.file_name = element::file_name_under(w.element, role == "AXRow" ? 2 : 1, reads, stop);
  }
  return element::resolve(role, sub, ancestry, sources);
}

}  // namespace

Searched search(const Ax& root, std::span<const std::optional<By>> ways, const GiveUp& stop, Seek& seek) {
  Searched out;
  const auto no_chain = std::make_shared<const Chain>();
  std::deque<Waiting> queue;
  queue.push_back({root, no_chain, false, false});
  bool at_root = true;
  auto any_wanted = [&] {
    for (std::size_t i = 0; i < ways.size(); ++i)
      if (ways[i] && seek.wants(i)) return true;
    return false;
  };
  while (!queue.empty()) {
    Waiting w = std::move(queue.front());
    queue.pop_front();
    const bool is_root = std::exchange(at_root, false);
    if (!any_wanted()) continue;
    if (out.visited >= kMostVisited || stop()) {
      out.complete = false;
      continue;
    }
    ++out.visited;

    std::optional<std::string> role, subrole, identifier;
    element::Answer children;
    if (w.in_text_input) {
      // Inside a text field only its buttons count (a search field's clear button).
      auto [r] = element::ask<1>(w.element, {"AXRole"});
      role = owned_text(r);
      if (role != "AXButton") continue;
      auto [s, id] = element::ask<2>(w.element, {"AXSubrole", "AXIdentifier"});
      subrole = owned_text(s);
      identifier = owned_text(id);
    } else {
      auto [r, s, id, kids] = element::ask<4>(w.element, {"AXRole", "AXSubrole", "AXIdentifier", "AXChildren"});
      role = owned_text(r);
      subrole = owned_text(s);
      identifier = owned_text(id);
      children = std::move(kids);
    }
    if (!role) {
      out.complete = false;
      continue;
    }

    if (identifier) {
      const std::string live = live_identifier(*identifier);
      for (std::size_t i = 0; i < ways.size(); ++i) {
        const auto* way = ways[i] ? std::get_if<Identifier>(&*ways[i]) : nullptr;
        if (way && seek.wants(i) && way->role == *role && way->identifier == live) seek.matched(i, w.element);
      }
    }
    auto label_wanted = [&](std::size_t i) {
      const auto* way = ways[i] ? std::get_if<Label>(&*ways[i]) : nullptr;
      return way && seek.wants(i) && (!way->role || *way->role == *role) ? way : nullptr;
    };
    bool labels = false;
    for (std::size_t i = 0; i < ways.size() && !labels; ++i) labels = label_wanted(i) != nullptr;
    if (labels) {
      ++out.labelled;
      if (auto name = searched_name(w, root, *role, subrole, stop)) {
        const std::string name_folded = folded(*name);
        for (std::size_t i = 0; i < ways.size(); ++i)
          if (const auto* way = label_wanted(i); way && way->label == name_folded) seek.matched(i, w.element);
      }
    }

    if (w.in_text_input || *role == "AXSecureTextField" || subrole == "AXSecureTextField" || *role == "AXTextArea")
      continue;
    const auto* kids = element::elements_of(children);
    if (kids == nullptr) continue;
    std::shared_ptr<const Chain> chain = no_chain;
    if (!is_root) {
      auto longer = std::make_shared<Chain>();
      longer->emplace_back(*role, subrole);
      for (std::size_t i = 0; i < w.chain->size() && i < 3; ++i) longer->push_back((*w.chain)[i]);
      chain = std::move(longer);
    }
    const bool text_input = *role == "AXTextField" || *role == "AXComboBox";
    if (!text_input && kids->size() > kWholeList) out.complete = false;
    const std::size_t most = text_input ? kTextInputChildren : kids->size();
    for (std::size_t i = 0; i < kids->size() && i < most; ++i) queue.push_back({(*kids)[i], chain, is_root, text_input});
  }
  return out;
}

std::vector<Match> find_all(const Ax& window, const By& by, const GiveUp& stop) {
  All all;
  const std::optional<By> ways[] = {by};
  (void)search(window, ways, stop, all);
  std::vector<Match> out;
  for (const auto& element : all.elements()) {
    auto place = element::place_of(element);
    if (!place || !(place->width > 0) || !(place->height > 0)) continue;
    out.push_back({element, {place->x, place->y, place->width, place->height}});
  }
  return out;
}

}  // namespace recorder_core::capture::step_check
