#include "recorder_core/journey/payload.hpp"

#include <algorithm>
#include <map>

#include "base/base64.hpp"
#include "base/unicode.hpp"
#include "recorder_core/upload/app.hpp"
#include "recorder_core/upload/stop.hpp"

namespace recorder_core::journey::payload {

namespace json = base::json;

namespace {

// The member's string, trimmed; none when it is missing, no string or blank.
std::optional<std::string> trimmed_member(const json::Value& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  std::string t(base::unicode::trim(it->get_ref<const std::string&>()));
  if (t.empty()) return std::nullopt;
  return t;
}

// The member's string as written; none when it is missing or no string.
std::optional<std::string_view> string_member(const json::Value& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return std::string_view(it->get_ref<const std::string&>());
}

// Any JSON number as a double.
std::optional<double> number_member(const json::Value& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

const json::Value* member(const json::Value& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::optional<Size> positive_size(const json::Value* value) {
  if (!value) return std::nullopt;
  auto w = number_member(*value, "width");
  auto h = number_member(*value, "height");
  if (!w || !h || !(*w > 0) || !(*h > 0)) return std::nullopt;
  return Size{*w, *h};
}

ControlContext context_from(const json::Value* value) {
  ControlContext c;
  if (!value) return c;
  c.section = trimmed_member(*value, "section");
  c.near = trimmed_member(*value, "near");
  if (const json::Value* siblings = member(*value, "siblings"); siblings && siblings->is_array())
    for (const json::Value& s : *siblings) {
      if (c.siblings.size() == 8) break;
      if (s.is_string() && !s.get_ref<const std::string&>().empty()) c.siblings.push_back(s.get<std::string>());
    }
  return c;
}

struct Ways {
  By by;
  std::optional<By> by_label;
};

// The ways a repair or reveal object names its control by.
std::optional<Ways> found_by(const json::Value& object) {
  const auto role = string_member(object, "role");
  const auto name = string_member(object, "name");
  auto by = capture::step_check::by_of(role, string_member(object, "identifier"), name);
  if (!by) return std::nullopt;
  Ways w{std::move(*by), std::nullopt};
  if (std::holds_alternative<capture::step_check::Identifier>(w.by))
    w.by_label = capture::step_check::by_of(role, std::nullopt, name);
  return w;
}

std::optional<Repair> repair_from(const json::Value& object) {
  auto ways = found_by(object);
  if (!ways) return std::nullopt;
  Repair r{std::move(ways->by), std::move(ways->by_label), context_from(member(object, "context")),
           positive_size(member(object, "size")), {}};
  if (const json::Value* reveal = member(object, "reveal"); reveal && reveal->is_array())
    for (const json::Value& entry : *reveal) {
      if (r.reveal.size() >= REVEAL_CONTRACT->max_steps) break;
      auto found = found_by(entry);
      if (!found) continue;
      r.reveal.push_back(Reveal{std::move(found->by), std::move(found->by_label),
                                context_from(member(entry, "context")), trimmed_member(entry, "name")});
    }
  return r;
}

std::shared_ptr<const Shot> icon_from(const json::Value& app) {
  const auto url = string_member(app, "icon");
  const upload::app::Contract& contract = upload::app::contract();
  if (!url || url->size() > contract.icon_max_chars) return nullptr;
  for (const std::string& prefix : contract.icon_prefixes) {
    if (!url->starts_with(prefix)) continue;
    auto bytes = base::base64::decode(url->substr(prefix.size()));
    if (!bytes) return nullptr;
    auto type = picture_type(*bytes);
    if (!type) return nullptr;
    return std::make_shared<const Shot>(Shot{std::move(*bytes), *type});
  }
  return nullptr;
}

bool is_text_input_role(std::string_view role) {
  return role == "AXTextField" || role == "AXTextArea" || role == "AXComboBox";
}

std::optional<Step> payload_step_of(const json::Value& value) {
  if (!value.is_object()) return std::nullopt;
  Step s;
  const json::Value* told_value = member(value, "told");
  const bool told = told_value && told_value->is_boolean() && told_value->get<bool>();
  const auto action = string_member(value, "action");
  if (!action) return std::nullopt;
  if (told)
    s.kind = StepKind::told;
  else if (*action == "click")
    s.kind = StepKind::click;
  else if (*action == "type")
    s.kind = StepKind::typing;
  else if (*action == "key")
    s.kind = StepKind::told;
  else
    return std::nullopt;
  const bool strict = s.kind != StepKind::told;

  const json::Value* app = member(value, "app");
  if (!app || app->is_null()) {
    if (strict) return std::nullopt;
  } else {
    auto key = trimmed_member(*app, "key");
    auto name = trimmed_member(*app, "name");
    if (key && name) {
      s.app_key = std::move(*key);
      s.app_name = std::move(*name);
    } else if (strict) {
      return std::nullopt;
    }
  }

  auto title = trimmed_member(value, "title");
  if (!title) return std::nullopt;
  s.title = std::move(*title);
  if (auto shortcut = string_member(value, "shortcutTitle")) s.wanted = keys::Wanted::of(*shortcut);
  if (!s.wanted) s.wanted = keys::Wanted::of(s.title);
  auto id = trimmed_member(value, "id");
  if (!id) return std::nullopt;
  s.id = std::move(*id);
  if (auto description = string_member(value, "description")) s.description = base::unicode::trim(*description);

  if (app && app->is_object()) s.icon = icon_from(*app);

  const auto role = string_member(value, "targetRole");
  const auto label = string_member(value, "targetLabel");
  s.by = capture::step_check::by_of(role, string_member(value, "targetIdentifier"), label);
  if (s.by && std::holds_alternative<capture::step_check::Identifier>(*s.by))
    s.by_label = capture::step_check::by_of(role, std::nullopt, label);
  if (!s.by && role && is_text_input_role(*role)) s.typing_role = std::string(*role);

  if (auto surface = string_member(value, "surface")) {
    if (*surface == "dialog") s.surface = Surface::dialog;
    else if (*surface == "menu") s.surface = Surface::menu;
  }
  if (auto outcome = string_member(value, "outcome")) s.outcome = base::named<capture::outcome::Outcome>(*outcome);
  if (auto state = string_member(value, "targetState")) {
    if (*state == "off") s.target_state = TargetState::off;
    else if (*state == "on") s.target_state = TargetState::on;
  }
  s.screenshot = trimmed_member(value, "screenshotUrl");
  s.context = context_from(member(value, "context"));
  s.target_size = positive_size(member(value, "targetSize"));
  if (const json::Value* rect = member(value, "targetRect")) {
    auto x = number_member(*rect, "x");
    auto y = number_member(*rect, "y");
    auto w = number_member(*rect, "width");
    auto h = number_member(*rect, "height");
    if (x && y && w && h) s.target_rect = capture::element::Rect{*x, *y, *w, *h};
  }
  auto cx = number_member(value, "clickX");
  auto cy = number_member(value, "clickY");
  if (cx && cy) s.click = Point{*cx, *cy};
  if (const json::Value* repair = member(value, "repair")) s.repair = repair_from(*repair);
  return s;
}

// An app's icon travels once, on its first step; its other steps share it.
void share_icons(std::vector<Step>& steps) {
  std::map<std::string, std::shared_ptr<const Shot>, std::less<>> first;
  for (const Step& s : steps)
    if (s.icon) first.try_emplace(s.app_key, s.icon);
  for (Step& s : steps)
    if (!s.icon)
      if (auto it = first.find(s.app_key); it != first.end()) s.icon = it->second;
}

}  // namespace

std::optional<std::string_view> contract_fault(std::string_view text, RevealContract* into) {
  auto value = json::parse(text);
  if (!value || !value->is_object()) return "the contract of a fix's clicks on the way reads";
  const json::Value* max = member(*value, "maxSteps");
  std::optional<std::uint64_t> steps;
  if (max)
    if (auto read = json::as_u64(*max)) steps = *read;
  if (!steps) return "the contract says how many clicks a fix keeps";
  const json::Value* opens = member(*value, "opens");
  if (!opens || !opens->is_array()) return "the contract lists what a click opens";
  if (into) {
    into->max_steps = *steps;
    for (const json::Value& word : *opens)
      if (word.is_string()) into->opens.push_back(word.get<std::string>());
  }
  return std::nullopt;
}

const RevealContract& reveal_contract() {
  static const RevealContract kContract = [] {
    RevealContract c;
    if (auto fault = contract_fault(upload::embedded_text("fix-reveal.json"), &c)) upload::stop(*fault);
    return c;
  }();
  return kContract;
}

std::optional<std::string_view> picture_type(std::string_view b) {
  if (b.size() >= 8 && b.starts_with("\x89PNG\r\n\x1a\n")) return "image/png";
  if (b.size() >= 3 && b.starts_with("\xff\xd8\xff")) return "image/jpeg";
  if (b.size() >= 13 && b.starts_with("RIFF") && b.substr(8, 4) == "WEBP") return "image/webp";
  if (b.size() >= 4 && b.starts_with("GIF8")) return "image/gif";
  return std::nullopt;
}

std::expected<std::shared_ptr<const Guide>, Problem> read_body(std::string_view body, std::string_view expected_id) {
  const auto unreadable = std::unexpected(Problem::unreadable);
  // The strict reader: a repeated key makes the body unreadable.
  auto parsed = json::parse(body);
  if (!parsed) return unreadable;
  const json::Value* data = member(*parsed, "data");
  if (!data) return unreadable;
  auto id = trimmed_member(*data, "guideId");
  if (!id || *id != expected_id) return unreadable;
  auto title = trimmed_member(*data, "title");
  if (!title) return unreadable;
  const json::Value* steps = member(*data, "steps");
  if (!steps || !steps->is_array()) return unreadable;
  auto guide = std::make_shared<Guide>();
  guide->steps.reserve(steps->size());
  for (const json::Value& value : *steps) {
    auto step = payload_step_of(value);
    if (!step) return unreadable;
    guide->steps.push_back(std::move(*step));
  }
  if (guide->steps.empty()) return std::unexpected(Problem::notRunnable);
  share_icons(guide->steps);
  guide->id = std::move(*id);
  guide->title = std::move(*title);
  return std::shared_ptr<const Guide>(std::move(guide));
}

std::optional<json::Value> control_of(const ElementInfo& element) {
  if (element.secure) return std::nullopt;
  const std::string role(base::unicode::trim(element.role));
  const std::string name(element.name ? base::unicode::trim(*element.name) : std::string_view());
  const std::string identifier(element.identifier ? base::unicode::trim(*element.identifier) : std::string_view());
  if (role.empty() || (name.empty() && identifier.empty())) return std::nullopt;
  json::Value o = json::Value::object();
  o["role"] = role;
  if (!name.empty()) o["name"] = name;
  if (!identifier.empty()) o["identifier"] = identifier;
  const ControlContext& c = element.context;
  if (c.section || !c.siblings.empty() || c.near) {
    json::Value context = json::Value::object();
    if (c.section) context["section"] = *c.section;
    if (!c.siblings.empty()) context["siblings"] = c.siblings;
    if (c.near) context["near"] = *c.near;
    o["context"] = std::move(context);
  }
  return o;
}

std::optional<json::Value> fix_of(const ElementInfo& control,
                                  const std::vector<std::pair<ElementInfo, std::string>>& path) {
  auto fix = control_of(control);
  if (!fix) return std::nullopt;
  if (control.bounds) (*fix)["size"] = {{"width", control.bounds->width}, {"height", control.bounds->height}};
  const RevealContract& contract = *REVEAL_CONTRACT;
  json::Value entries = json::Value::array();
  for (const auto& [element, word] : path) {
    auto entry = control_of(element);
    if (!entry) continue;
    if (std::ranges::find(contract.opens, word) != contract.opens.end()) (*entry)["opens"] = word;
    entries.push_back(std::move(*entry));
  }
  if (!entries.empty()) {
    const std::size_t keep = std::min<std::size_t>(entries.size(), contract.max_steps);
    json::Value kept = json::Value::array();
    for (std::size_t i = entries.size() - keep; i < entries.size(); ++i) kept.push_back(std::move(entries[i]));
    (*fix)["reveal"] = std::move(kept);
  }
  return fix;
}

}  // namespace recorder_core::journey::payload
