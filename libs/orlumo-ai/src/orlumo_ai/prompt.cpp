#include "orlumo_ai/prompt.hpp"

#include <fmt/format.h>

#include "base/ascii.hpp"
#include "orlumo_ai/contract.hpp"
#include "orlumo_ai/text.hpp"

namespace orlumo_ai::prompt {

namespace {

bool is_name_char(char c) { return base::ascii::is_alnum(c) || c == '_'; }

}  // namespace

std::string fill(std::string_view text, std::span<const Value> values) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  for (;;) {
    std::size_t open = text.find('{', at);
    if (open == std::string_view::npos) {
      out.append(text.substr(at));
      return out;
    }
    out.append(text.substr(at, open - at));
    std::size_t end = open + 1;
    while (end < text.size() && is_name_char(text[end])) ++end;
    std::string_view name = text.substr(open + 1, end - open - 1);
    const Value* given = nullptr;
    if (!name.empty() && end < text.size() && text[end] == '}') {
      for (const Value& v : values)
        if (v.first == name) {
          given = &v;
          break;
        }
    }
    if (given) {
      out.append(given->second);
      at = end + 1;
    } else {
      out += '{';
      at = open + 1;
    }
  }
}

std::string fill(std::string_view text, std::initializer_list<Value> values) {
  return fill(text, std::span<const Value>(values.begin(), values.size()));
}

std::vector<StepText> sent(std::span<const StepText> steps) {
  const auto& caps = contract::CAPS();
  std::vector<StepText> out;
  for (const StepText& step : steps.first(std::min<std::size_t>(steps.size(), caps.steps)))
    out.push_back({text::capped(step.title, caps.title), text::capped(step.description, caps.description)});
  return out;
}

std::vector<std::string> context() {
  const auto& c = contract::PROMPTS().draft_polish.context;
  std::vector<std::string> out;
  for (const std::string& line : c.lines) out.push_back(fill(line, {{"guideKind", c.guide_kind}}));
  return out;
}

Messages prompt_for(std::span<const StepText> sent) {
  const auto& p = contract::PROMPTS();
  const auto& c = p.draft_polish.context;
  std::string numbers;
  std::vector<std::string> pieces = context();
  for (std::size_t i = 0; i < sent.size(); ++i) {
    const std::string number = fmt::format("{}", i + 1);
    if (i > 0) numbers += p.builder_user.step_number_separator;
    numbers += number;
    const std::string step = fill(c.step, {{"number", number},
                                           {"title", sent[i].title},
                                           {"stepType", c.step_type},
                                           {"description", sent[i].description}});
    pieces.emplace_back(text::js_trim_end(step));
  }
  std::string guide;
  for (const std::string& piece : pieces) {
    if (&piece != &pieces.front()) guide += '\n';
    guide += piece;
  }
  return {fill(p.draft_polish.system, {{"improveStepsSystem", p.improve_steps_system}, {"rules", p.draft_polish.rules}}),
          fill(p.builder_user.focused, {{"stepNumbers", numbers}, {"guideContext", guide}})};
}

}  // namespace orlumo_ai::prompt
