#include "recorder_core/capture/naming.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/unicode.hpp"
#include "recorder_core/capture/title/subject.hpp"

namespace recorder_core::capture::naming {

namespace {

double right(const Rect& r) { return r.x + r.width; }
double bottom(const Rect& r) { return r.y + r.height; }
double centre_x(const Rect& r) { return r.x + r.width / 2; }
double centre_y(const Rect& r) { return r.y + r.height / 2; }

bool contains(const Rect& r, double x, double y) { return x >= r.x && x < right(r) && y >= r.y && y < bottom(r); }
bool contains(const frame::DisplayBounds& b, double x, double y) {
  return contains(Rect{b.x, b.y, b.width, b.height}, x, y);
}

// Overlapping by more than one point each way.
bool covers(const Rect& a, const Rect& b) {
  return std::min(right(a), right(b)) - std::max(a.x, b.x) > 1 && std::min(bottom(a), bottom(b)) - std::max(a.y, b.y) > 1;
}

Rect grown(const Rect& r, double by) { return {r.x - by, r.y - by, r.width + 2 * by, r.height + 2 * by}; }
bool inside(const Rect& box, const Rect& limit) {
  return box.x >= limit.x && box.y >= limit.y && right(box) <= right(limit) && bottom(box) <= bottom(limit);
}
double slack(const Rect& box) { return std::max(0.25 * box.height, 1.0); }

double scale_of(const redact::Text& text) {
  return std::isfinite(text.scale) && text.scale > 0 ? text.scale : 1;
}
Rect in_points(const redact::Text& text, double x, double y, double w, double h) {
  const double s = scale_of(text);
  return {text.bounds.x + x / s, text.bounds.y + y / s, w / s, h / s};
}

std::optional<std::int32_t> pid_of(const Around& around) {
  return std::visit(
      [](const auto& p) -> std::optional<std::int32_t> {
        if constexpr (requires { p.pid; }) return p.pid;
        return std::nullopt;
      },
      around.place);
}

// The first window, front to back, of the owner (or of a regular app) that holds the point.
const windows::Listed* window_at(const redact::Text& text, std::optional<std::int32_t> owner, double x, double y) {
  for (const auto& w : text.shown) {
    const bool ours = (owner && w.pid == *owner) || (text.regular && text.regular(w.pid));
    if (ours && contains(w.bounds, x, y)) return &w;
  }
  return nullptr;
}

// The pressed window at the anchor: none when it is not found or is another app's.
const windows::Listed* pressed_window(const Seen& seen, std::optional<std::int32_t> pid, double x, double y) {
  const auto* w = window_at(seen.text, pid, x, y);
  if (w == nullptr || (pid && w->pid != *pid)) return nullptr;
  return w;
}

struct Homoglyph {
  char32_t latin, cyrillic;
};
constexpr std::array<Homoglyph, 28> kHomoglyphs{{
    {U'a', 0x0430}, {U'c', 0x0441}, {U'e', 0x0435}, {U'h', 0x04BB}, {U'i', 0x0456}, {U'j', 0x0458},
    {U'k', 0x043A}, {U'm', 0x0442}, {U'n', 0x043F}, {U'o', 0x043E}, {U'p', 0x0440}, {U's', 0x0455},
    {U'x', 0x0445}, {U'y', 0x0443}, {U'A', 0x0410}, {U'B', 0x0412}, {U'C', 0x0421}, {U'E', 0x0415},
    {U'H', 0x041D}, {U'I', 0x0406}, {U'J', 0x0408}, {U'K', 0x041A}, {U'M', 0x041C}, {U'O', 0x041E},
    {U'P', 0x0420}, {U'S', 0x0405}, {U'T', 0x0422}, {U'X', 0x0425},
}};

bool is_homoglyph(char32_t c) {
  return std::ranges::any_of(kHomoglyphs, [c](const Homoglyph& h) { return h.latin == c || h.cyrillic == c; });
}
bool is_ascii_letter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }
bool is_letter(char32_t c) { return is_ascii_letter(c) || (c >= 0xAA && base::unicode::is_alphabetic(c)); }
bool is_cyrillic(char32_t c) { return c >= 0x0400 && c <= 0x052F; }

enum class Alphabet { latin, cyrillic };

char32_t written_in(char32_t c, Alphabet alphabet) {
  for (const auto& h : kHomoglyphs) {
    if (alphabet == Alphabet::latin && c == h.cyrillic) return h.latin;
    if (alphabet == Alphabet::cyrillic && c == h.latin) return h.cyrillic;
  }
  return c;
}

// White space runs as one space, trimmed, then trailing spaces, asterisks and colons gone.
std::string tidied(std::string_view text) {
  std::string out;
  for (auto word : base::unicode::split_white_space(text)) {
    if (!out.empty()) out += ' ';
    out += word;
  }
  auto chars = base::unicode::decode_lossy(out);
  while (!chars.empty() && (chars.back() == U'*' || chars.back() == U':' || base::unicode::is_white_space(chars.back())))
    chars.pop_back();
  return base::unicode::encode(chars);
}

bool has_letter(std::string_view text) {
  auto chars = base::unicode::decode_lossy(text);
  return std::ranges::any_of(chars, is_letter);
}

bool nearest_passes(const Rect& box, double x, double y, const std::optional<Rect>& element, double& gap) {
  const double h = box.height;
  if (element && !inside(box, grown(*element, slack(box)))) return false;
  if (y < box.y - 0.5 * h || y > box.y + 1.5 * h) return false;
  gap = box.x > x ? box.x - x : x > right(box) ? x - right(box) : 0;
  return gap <= 2 * h;
}

std::optional<std::size_t> nearest(std::span<const Rect> boxes, double x, double y, const std::optional<Rect>& element) {
  std::optional<std::size_t> best;
  double best_gap = 0;
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    double gap = 0;
    if (!nearest_passes(boxes[i], x, y, element, gap)) continue;
    if (!best || gap < best_gap) {
      best = i;
      best_gap = gap;
    }
  }
  return best;
}

std::optional<std::string> near_point(const Seen& seen, double x, double y, std::optional<Rect> element,
                                      const windows::Listed& window) {
  auto candidates = seen.at_press(x, y);
  if (!candidates.empty()) return seen.take(candidates, element, window.number, window.pid);
  const auto boxes = seen.boxes();
  if (boxes.empty()) return std::nullopt;
  auto i = nearest(boxes, x, y, element);
  if (!i) return std::nullopt;
  return seen.take(twins(boxes, *i), element, window.number, window.pid);
}

bool matches(const Rect& a, const Rect& b) {
  return std::abs(a.x - b.x) <= 1 && std::abs(a.y - b.y) <= 1 && std::abs(right(a) - right(b)) <= 1 &&
         std::abs(bottom(a) - bottom(b)) <= 1;
}

}  // namespace

Around Around::press(std::optional<std::int32_t> pid, const std::optional<element::Found>& control, double x,
                     double y) {
  if (!control) return {Point{pid, x, y}};
  const auto& role = control->info.role;
  const std::string_view subrole = control->subrole ? std::string_view(*control->subrole) : std::string_view();
  const bool secure_role = role == "AXSecureTextField" || subrole == "AXSecureTextField";
  auto field_test = [&]() -> Around {
    if (!control->info.bounds) return {Nothing{}};
    if (secure_role || role == "AXTextField" || role == "AXComboBox") return {Field{pid, *control->info.bounds}};
    return {Nothing{}};
  };
  if (control->info.secure || secure_role) return field_test();
  static constexpr std::array<std::string_view, 22> kContainers{
      "AXSheet",      "AXTable",       "AXWindow",     "AXDrawer",     "AXPopover", "AXWebArea",
      "AXBrowser",    "AXOutline",     "AXTabGroup",   "AXSystemWide", "AXScrollArea", "AXSplitGroup",
      "AXLayoutArea", "AXApplication", "AXList",       "AXGrid",       "AXToolbar", "AXMenuBar",
      "AXMenu",       "AXUnknown",     "AXGroup",      "AXColumn"};
  if (std::ranges::find(kContainers, role) != kContainers.end()) return {Point{pid, x, y}};
  if (role == "AXTextArea" || role == "AXComboBox" || role == "AXTextField") return field_test();
  if (control->info.bounds && control->boxed) return {Boxed{pid, x, y, *control->info.bounds}};
  return {Nothing{}};
}

Seen Seen::of(redact::Text text, const secure::Fields& walk, std::span<const Rect> typed_into) {
  Seen seen{.text = std::move(text), .passwords = walk.secure, .fields = walk.fields, .complete = walk.complete};
  for (const auto& m : seen.text.marks)
    seen.marks.push_back(in_points(seen.text, m.x, m.y, m.width, m.height));
  seen.inputs = walk.fields;
  seen.inputs.insert(seen.inputs.end(), typed_into.begin(), typed_into.end());
  return seen;
}

std::vector<Rect> Seen::boxes() const {
  std::vector<Rect> out;
  out.reserve(text.lines.size());
  for (const auto& line : text.lines) {
    const auto& b = line.bounds;
    out.push_back(in_points(text, b.x, b.y, b.width, b.height));
  }
  return out;
}

std::vector<std::size_t> twins(std::span<const Rect> boxes, std::size_t i) {
  std::vector<std::size_t> out;
  const Rect& a = boxes[i];
  for (std::size_t j = 0; j < boxes.size(); ++j) {
    const Rect& b = boxes[j];
    const double across = std::min(right(a), right(b)) - std::max(a.x, b.x);
    const double down = std::min(bottom(a), bottom(b)) - std::max(a.y, b.y);
    if (across > 0 && down >= 0.5 * std::min(a.height, b.height)) out.push_back(j);
  }
  return out;
}

std::vector<std::size_t> Seen::at_press(double x, double y) const {
  const auto all = boxes();
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < all.size(); ++i) {
    const auto& b = all[i];
    if (x >= b.x - 1 && y >= b.y - 1 && x <= right(b) + 1 && y <= bottom(b) + 1) {
      auto with = twins(all, i);
      out.insert(out.end(), with.begin(), with.end());
    }
  }
  std::ranges::sort(out);
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::vector<std::size_t> Seen::at_silent(double x, double y) const { return at_press(x, y); }

std::vector<std::pair<std::size_t, double>> Seen::by_field(const Rect& field) const {
  const auto all = boxes();
  std::optional<std::pair<std::size_t, double>> left, above;
  for (std::size_t i = 0; i < all.size(); ++i) {
    const auto& b = all[i];
    const double h = b.height;
    const double mid = centre_y(b);
    if (mid >= field.y && mid <= bottom(field) && right(b) <= field.x + 1) {
      const double gap = field.x - right(b);
      if (gap <= 6 * h && (!left || gap < left->second)) left = {i, gap};
    }
    if (bottom(b) <= field.y + 1 && b.x >= field.x - 2 * h && b.x < field.x + field.width / 2) {
      const double gap = field.y - bottom(b);
      if (gap <= 1.5 * h && (!above || gap < above->second)) above = {i, gap};
    }
  }
  std::vector<std::pair<std::size_t, double>> out;
  if (left) out.push_back(*left);
  if (above) out.push_back(*above);
  std::ranges::stable_sort(out, {}, &std::pair<std::size_t, double>::second);
  return out;
}

std::optional<std::string> Seen::take(std::span<const std::size_t> candidates, std::optional<Rect> limit,
                                      std::uint32_t window, std::int32_t owner) const {
  if (candidates.empty()) return std::nullopt;
  const auto all = boxes();
  const auto& switches = text.unblurred;
  for (auto i : candidates) {
    for (const auto& reading : text.lines[i].readings())
      if (switches.blurs_any_of(reading.text)) return std::nullopt;
  }
  for (auto i : candidates) {
    for (const auto* hidden : {&passwords, &marks, &inputs})
      for (const auto& r : *hidden)
        if (covers(all[i], r)) return std::nullopt;
  }
  const auto& around = text.shown_around;
  for (std::size_t w = 0; w < around.size(); ++w) {
    const auto& b = around[w].bounds;
    const Rect band{b.x, b.y, b.width, std::min(b.height, 28.0)};
    for (auto i : candidates) {
      if (!covers(all[i], band)) continue;
      if (w == 0) return std::nullopt;
      const double ox = (std::max(all[i].x, band.x) + std::min(right(all[i]), right(band))) / 2;
      const double oy = (std::max(all[i].y, band.y) + std::min(bottom(all[i]), bottom(band))) / 2;
      const bool under_another = std::any_of(around.begin(), around.begin() + static_cast<std::ptrdiff_t>(w),
                                             [&](const windows::Listed& front) {
                                               return front.layer == 0 && contains(front.bounds, ox, oy);
                                             });
      if (!under_another) return std::nullopt;
    }
  }
  auto in_label_window = [&](const Rect& box) {
    const auto* w = window_at(text, owner, centre_x(box), centre_y(box));
    return w != nullptr && w->number == window;
  };
  if (text.shown.empty()) return std::nullopt;
  for (auto i : candidates)
    if (!in_label_window(all[i])) return std::nullopt;
  if (limit) {
    for (auto i : candidates)
      if (!inside(all[i], grown(*limit, slack(all[i])))) return std::nullopt;
  }
  std::size_t widest = candidates.front();
  for (auto i : candidates)
    if (all[i].width >= all[widest].width) widest = i;
  std::string name = text.lines[widest].text;
  auto chars = base::unicode::decode_lossy(name);
  if (std::ranges::any_of(chars, is_cyrillic)) {
    name = in_one_alphabet(name, [&] {
      Letters sum;
      for (std::size_t j = 0; j < all.size(); ++j) {
        if (!in_label_window(all[j])) continue;
        auto l = letters_alone(text.lines[j].text);
        sum.latin += l.latin;
        sum.cyrillic += l.cyrillic;
      }
      return sum;
    });
  }
  if (name.find_first_of("\n\r") != std::string::npos) return std::nullopt;
  name = tidied(name);
  if (name.empty() || title::value_kind(name) || !has_letter(name)) return std::nullopt;
  if (base::unicode::split_white_space(name).size() > 6 || base::unicode::count_code_points(name) > 60)
    return std::nullopt;
  if (switches.blurs_any_of(name)) return std::nullopt;
  return name;
}

Letters letters_alone(std::string_view text) {
  Letters out;
  for (char32_t c : base::unicode::decode_lossy(text)) {
    if (!is_letter(c) || is_homoglyph(c)) continue;
    if (is_ascii_letter(c) || (c >= 0xC0 && c <= 0x24F)) ++out.latin;
    else if (is_cyrillic(c)) ++out.cyrillic;
  }
  return out;
}

std::string in_one_alphabet(std::string_view text, const std::function<Letters()>& in_window) {
  // Words keep the white space character that ends them.
  std::vector<std::u32string> words(1);
  for (char32_t c : base::unicode::decode_lossy(text)) {
    words.back() += c;
    if (base::unicode::is_white_space(c)) words.emplace_back();
  }
  if (words.back().empty()) words.pop_back();
  std::vector<Letters> counts;
  Letters whole;
  for (const auto& w : words) {
    counts.push_back(letters_alone(base::unicode::encode(w)));
    whole.latin += counts.back().latin;
    whole.cyrillic += counts.back().cyrillic;
  }
  Alphabet fallback = Alphabet::latin;
  const bool every_word_has_one =
      std::ranges::all_of(counts, [](const Letters& l) { return l.latin > 0 || l.cyrillic > 0; });
  if (!every_word_has_one) {
    if (whole.latin != whole.cyrillic) {
      fallback = whole.latin < whole.cyrillic ? Alphabet::cyrillic : Alphabet::latin;
    } else {
      auto around = in_window ? in_window() : Letters{};
      fallback = around.latin < around.cyrillic ? Alphabet::cyrillic : Alphabet::latin;
    }
  }
  std::u32string out;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const auto& l = counts[i];
    if (l.latin > 0 && l.cyrillic > 0) {
      out += words[i];
      continue;
    }
    const Alphabet to = l.latin > 0 ? Alphabet::latin : l.cyrillic > 0 ? Alphabet::cyrillic : fallback;
    for (char32_t c : words[i]) out += written_in(c, to);
  }
  return base::unicode::encode(out);
}

std::optional<std::string> label(const Seen& seen, const Around& around) {
  const auto pid = pid_of(around);
  if (const auto* boxed = std::get_if<Around::Boxed>(&around.place)) {
    const auto* w = pressed_window(seen, pid, boxed->x, boxed->y);
    if (w == nullptr) return std::nullopt;
    return near_point(seen, boxed->x, boxed->y, boxed->element, *w);
  }
  if (const auto* point = std::get_if<Around::Point>(&around.place)) {
    const auto* w = pressed_window(seen, pid, point->x, point->y);
    if (w == nullptr) return std::nullopt;
    return near_point(seen, point->x, point->y, std::nullopt, *w);
  }
  if (const auto* field = std::get_if<Around::Field>(&around.place)) {
    if (!seen.complete || seen.fields.empty()) return std::nullopt;
    if (std::ranges::none_of(seen.fields, [&](const Rect& f) { return matches(field->field, f); })) return std::nullopt;
    const auto* w = pressed_window(seen, pid, centre_x(field->field), centre_y(field->field));
    if (w == nullptr) return std::nullopt;
    const auto all = seen.boxes();
    for (const auto& [i, gap] : seen.by_field(field->field)) {
      (void)gap;
      if (auto name = seen.take(twins(all, i), std::nullopt, w->number, w->pid)) return name;
    }
  }
  return std::nullopt;
}

std::optional<title::Wording> renamed(const title::Wording& words, const std::optional<Seen>& seen,
                                      const Around& around) {
  if (!words.names_nothing || words.named_text || std::holds_alternative<Around::Nothing>(around.place) || !seen)
    return std::nullopt;
  auto name = label(*seen, around);
  if (!name) return std::nullopt;
  return title::Wording::named(words, *name);
}

}  // namespace recorder_core::capture::naming
