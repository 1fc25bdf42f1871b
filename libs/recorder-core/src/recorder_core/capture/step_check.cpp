#include "recorder_core/capture/step_check.hpp"

#include "base/log.hpp"
#include "base/unicode.hpp"
#include "recorder_core/host.hpp"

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

void recorded(bool app_target, std::int32_t pid, std::optional<std::string> app, std::uint64_t captured_at_ms,
              double x, double y) {
  (void)x, (void)y;
  if (!host::host_seam().get()->step_checks) return;
  // Stand-in until the guided runs' checker lands: the check is only logged.
  base::log::debug("capture::step_check::recorded {} {} {} {}", app_target, pid, app.has_value(), captured_at_ms);
}

}  // namespace recorder_core::capture::step_check
