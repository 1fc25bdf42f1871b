#include "recorder_core/capture/ocr/service.hpp"

#include <exception>
#include <system_error>

#include "base/log.hpp"
#include "base/unicode.hpp"

namespace recorder_core::capture::ocr {

namespace {

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
bool on_boundary(std::string_view text, std::size_t at) { return at == text.size() || !is_continuation(text[at]); }

std::vector<std::optional<PixelRect>> boxes_of(const platform::Candidate& candidate, const PixelRect& tile,
                                               Ranges ranges) {
  std::vector<std::optional<PixelRect>> out;
  if (ranges == nullptr) return out;
  for (const auto& range : ranges(candidate.text)) out.push_back(measured(candidate, range, tile));
  return out;
}

Answer answer_to(platform::Engine* engine, const Question& question) {
  if (engine == nullptr) return std::unexpected(Unread::Failed);
  const auto& picture = *question.picture;
  const auto regions = tiles(picture.width, picture.height);
  std::optional<std::vector<platform::TileRead>> read;
  try {
    read = engine->read(picture, regions);
  } catch (const std::exception&) {
    base::log::warning("capture::ocr: the recogniser failed on a picture");
    return std::unexpected(Unread::Failed);
  }
  if (!read || read->size() != regions.size()) return std::unexpected(Unread::Failed);
  std::vector<Line> lines;
  for (std::size_t i = 0; i < regions.size(); ++i) {
    const auto& tile = (*read)[i];
    if (!tile) return std::unexpected(Unread::Failed);
    auto found = lines_in(*tile, regions[i], question.ranges);
    lines.insert(lines.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
  }
  return lines;
}

void work(Service::MakeEngine make, std::atomic<bool>* warmed, std::shared_ptr<base::threads::Channel<Asked>> inbox,
          std::shared_ptr<std::atomic<bool>> stopping) {
  std::unique_ptr<platform::Engine> engine = make ? make() : nullptr;
  if (!engine) base::log::warning("capture::ocr: the recogniser could not start");
  while (auto asked = inbox->recv()) {
    if (stopping->load()) {
      if (asked->reply) asked->reply->set(std::unexpected(Unread::Unreachable));
      continue;
    }
    if (asked->abandoned && asked->abandoned->load()) continue;
    auto answer = answer_to(engine.get(), asked->question);
    if (answer) warmed->store(true);
    if (asked->reply) asked->reply->set(std::move(answer));
  }
}

}  // namespace

PixelRect in_tile(const platform::Normalised& box, const PixelRect& tile) {
  return {tile.x + box.x * tile.width, tile.y + (1 - box.y - box.height) * tile.height, box.width * tile.width,
          box.height * tile.height};
}

std::optional<std::pair<std::size_t, std::size_t>> utf16_span(std::string_view text, pii::Range range) {
  if (range.start > range.end || range.end > text.size() || !on_boundary(text, range.start) ||
      !on_boundary(text, range.end)) {
    return std::nullopt;
  }
  return std::pair{base::unicode::count_utf16(text.substr(0, range.start)),
                   base::unicode::count_utf16(text.substr(range.start, range.end - range.start))};
}

std::optional<PixelRect> measured(const platform::Candidate& candidate, pii::Range range, const PixelRect& tile) {
  auto span = utf16_span(candidate.text, range);
  if (!span || !candidate.box_of) return std::nullopt;
  auto box = candidate.box_of(span->first, span->second);
  if (!box) return std::nullopt;
  return in_tile(*box, tile);
}

std::vector<Line> lines_in(const std::vector<platform::Observation>& observations, const PixelRect& tile,
                           Ranges ranges) {
  std::vector<Line> out;
  for (const auto& seen : observations) {
    if (seen.candidates.empty()) continue;
    Line line;
    line.text = seen.candidates.front().text;
    line.boxes = boxes_of(seen.candidates.front(), tile, ranges);
    for (std::size_t i = 1; i < std::min(seen.candidates.size(), platform::kCandidates); ++i) {
      auto boxes = boxes_of(seen.candidates[i], tile, ranges);
      if (!boxes.empty()) line.alternatives.emplace_back(seen.candidates[i].text, std::move(boxes));
    }
    line.bounds = in_tile(seen.box, tile);
    line.tile = tile;
    out.push_back(std::move(line));
  }
  return out;
}

Service::Service(Setup setup) : setup_(std::move(setup)) {
  if (!setup_.start) {
    setup_.start = [](std::function<void(std::stop_token)> body) { return std::jthread(std::move(body)); };
  }
}

void Service::stop() {
  std::lock_guard lock(mutex_);
  if (!inbox_) return;
  stopping_->store(true);
  inbox_->close();
  if (worker_.joinable()) worker_.join();
}

std::shared_ptr<Service::Inbox> Service::inbox() {
  std::lock_guard lock(mutex_);
  if (inbox_) return inbox_;
  auto inbox = std::make_shared<Inbox>(1);
  try {
    worker_ = setup_.start([make = setup_.engine, warmed = setup_.warmed, inbox, stopping = stopping_](std::stop_token) {
      work(make, warmed, inbox, stopping);
    });
  } catch (const std::system_error&) {
    // No worker, no queue: the next call tries again.
    base::log::warning("capture::ocr: the recognition worker could not start");
    return nullptr;
  }
  inbox_ = inbox;
  return inbox_;
}

std::size_t Service::waiting() {
  std::lock_guard lock(mutex_);
  return inbox_ ? inbox_->size() : 0;
}

Answer Service::read(Image image, Ranges ranges) {
  auto& clock = *setup_.clock;
  const auto deadline = clock.now() + (setup_.warmed->load() ? kWarmWait : kColdWait);
  auto picture = platform::image_of(image);
  if (!picture) return std::unexpected(Unread::Failed);
  auto queue = inbox();
  if (!queue) return std::unexpected(Unread::Unreachable);
  auto reply = std::make_shared<base::threads::Reply<Answer>>();
  auto abandoned = std::make_shared<std::atomic<bool>>(false);
  Question question{std::make_shared<const platform::Picture>(std::move(*picture)), ranges};
  for (;;) {
    auto sent = queue->try_send(Asked{reply, question, abandoned});
    if (sent) break;
    if (sent.error() == base::threads::SendError::closed) return std::unexpected(Unread::Unreachable);
    refused_.fetch_add(1);
    if (clock.now() >= deadline) return std::unexpected(Unread::Unreachable);
    clock.sleep_for(kRetry);
  }
  auto answer = reply->wait_until(clock, deadline);
  if (!answer) {
    abandoned->store(true);
    return std::unexpected(Unread::TimedOut);
  }
  return std::move(*answer);
}

void Service::warm_up() {
  if (setup_.warmed->load()) return;
  constexpr std::uint32_t kWidth = 64, kHeight = 32;
  platform::Picture blank{std::vector<std::uint8_t>(std::size_t{kWidth} * kHeight * 4, 0xFF), kWidth, kHeight};
  auto queue = inbox();
  if (!queue) return;
  Ranges none = [](std::string_view) { return std::vector<pii::Range>{}; };
  (void)queue->try_send(Asked{nullptr, {std::make_shared<const platform::Picture>(std::move(blank)), none},
                              std::make_shared<std::atomic<bool>>(false)});
}

Service& service() {
  // The engine's statics first, so they are torn down after the worker is joined.
  static const bool engine_first = (platform::tesseract_first(), true);
  (void)engine_first;
  static Service process({.engine = platform::tesseract, .clock = &base::clock::system(), .warmed = &WARMED});
  return process;
}

}  // namespace recorder_core::capture::ocr
