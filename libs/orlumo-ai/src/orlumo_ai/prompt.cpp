#include "orlumo_ai/prompt.hpp"

#include "base/ascii.hpp"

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

}  // namespace orlumo_ai::prompt
