// The redactor: one grabbed frame read, searched, covered, blurred and given its samples.
#include <cmath>
#include <limits>
#include <mutex>
#include <utility>

#include "base/expected.hpp"
#include "recorder_core/capture/redact/across_lines.hpp"
#include "recorder_core/capture/redact/covering.hpp"
#include "recorder_core/capture/redact/fill.hpp"
#include "recorder_core/capture/redact/findings.hpp"
#include "recorder_core/capture/redact/redacted.hpp"
#include "recorder_core/capture/resolution.hpp"
#include "recorder_core/capture/sample/plan.hpp"

namespace recorder_core::capture::redact {

using ocr::Unread;

namespace {

Unread failed(pii::Withheld) { return Unread::Failed; }

// A side at one pixel per point: at least 1, never more than the frame's own.
std::uint32_t at_one_per_point(std::uint32_t side, double scale) {
  const double v = std::round(static_cast<double>(side) / scale);
  if (!(v >= 1)) return 1;
  if (v >= static_cast<double>(side)) return side;
  return static_cast<std::uint32_t>(v);
}

void add_passwords(std::vector<Covering>& coverings, std::span<const element::Rect> passwords,
                   const frame::Grabbed& g) {
  for (const element::Rect& r : passwords) {
    const ocr::PixelRect rect{(r.x - g.bounds.x) * g.scale, (r.y - g.bounds.y) * g.scale, r.width * g.scale,
                              r.height * g.scale};
    if (auto c = Covering::of(MarkKind::password, rect, g.width, g.height, 1.0, 1.0))
      coverings.push_back(std::move(*c));
  }
}

// A covering of a secret's rectangle, margins from its own height.
std::optional<Covering> secret_covering(const ocr::PixelRect& rect, double line_height, const Pixels& pixels) {
  const Margins m = margins_for(line_height);
  return Covering::of(MarkKind::secret, rect, pixels.width, pixels.height, m.x, m.y);
}

}  // namespace

// The lines of the frame in its own pixels, read at one pixel per point where that is smaller.
ocr::Answer read_text(const frame::Grabbed& grabbed, const ocr::TextRecognizer& recognizer) {
  // Nothing reads past the pixels there are.
  if (!detail::holds(grabbed.pixels.size(), grabbed.width, grabbed.height)) return std::unexpected(Unread::Failed);
  const ocr::Image whole{grabbed.pixels, grabbed.width, grabbed.height};
  if (grabbed.width == 0 || grabbed.height == 0 || !(grabbed.scale > 1.0))
    return recognizer.read(whole, pii::ranges);
  const std::uint32_t width = at_one_per_point(grabbed.width, grabbed.scale);
  const std::uint32_t height = at_one_per_point(grabbed.height, grabbed.scale);
  if (width == grabbed.width && height == grabbed.height) return recognizer.read(whole, pii::ranges);
  const auto copy = resolution::shrunk(grabbed.pixels, grabbed.width, grabbed.height, width, height);
  if (!copy) return recognizer.read(whole, pii::ranges);
  BASE_TAKE(lines, recognizer.read({*copy, width, height}, pii::ranges));
  const double sx = static_cast<double>(grabbed.width) / width;
  const double sy = static_cast<double>(grabbed.height) / height;
  for (ocr::Line& line : lines) line = line.scaled(sx, sy);
  return lines;
}

std::expected<Redacted, ocr::Unread> redact(frame::Grabbed grabbed, std::span<const element::Rect> passwords,
                                           unblurred::Unblurred switches, std::optional<sample::Samples> samples,
                                           const ocr::TextRecognizer& recognizer) {
  BASE_TAKE(lines, read_text(grabbed, recognizer));
  return redact(std::move(grabbed), std::move(lines), passwords, switches, std::move(samples));
}

std::expected<Redacted, ocr::Unread> redact(frame::Grabbed grabbed, std::vector<ocr::Line> lines,
                                           std::span<const element::Rect> passwords, unblurred::Unblurred switches,
                                           std::optional<sample::Samples> samples) {
  if (!detail::holds(grabbed.pixels.size(), grabbed.width, grabbed.height)) return std::unexpected(Unread::Failed);
  const Pixels pixels{grabbed.pixels, grabbed.width, grabbed.height};

  std::vector<Covering> coverings;
  add_passwords(coverings, passwords, grabbed);
  BASE_TAKE(findings, pii::find_in_lines(lines), failed);
  BASE_TAKE(found, coverings_leaving(lines, findings, switches, pixels));
  for (Covering& c : found) coverings.push_back(std::move(c));

  BASE_TAKE(tails, continuations(lines, findings, pixels), failed);
  for (const ocr::PixelRect& rect : tails) {
    auto c = secret_covering(rect, rect.height, pixels);
    if (!c) return std::unexpected(Unread::Failed);
    coverings.push_back(std::move(*c));
  }
  BASE_TAKE(blocks, private_keys(lines, grabbed.height), failed);
  for (const KeyBlock& block : blocks)
    if (auto c = secret_covering(block.rect, block.line_height, pixels)) coverings.push_back(std::move(*c));

  merge(coverings);
  separate(coverings);

  std::vector<sample::Patch> patches;
  if (samples && *samples) {
    std::lock_guard lock((*samples)->lock);
    for (Covering& c : coverings)
      if (auto planned = sample::plan(pixels, c.mark, c.reads, (*samples)->book, grabbed.scale)) {
        c.mark = planned->second;
        patches.push_back(std::move(planned->first));
      }
  }

  std::vector<Mark> marks;
  marks.reserve(coverings.size());
  for (const Covering& c : coverings) marks.push_back(c.mark);
  const MutablePixels canvas{grabbed.pixels, grabbed.width, grabbed.height};
  if (fill(canvas, marks, grabbed.scale) == Filled::ShortBuffer) return std::unexpected(Unread::Failed);
  sample::draw(canvas, patches);
  return Redacted{std::move(grabbed), std::move(marks), std::move(lines), switches};
}

}  // namespace recorder_core::capture::redact
