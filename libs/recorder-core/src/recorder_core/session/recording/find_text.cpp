#include "recorder_core/session/recording/find_text.hpp"

#include <algorithm>
#include <string>

#include "base/json_fields.hpp"
#include "base/log.hpp"
#include "base/seam.hpp"
#include "base/tasks.hpp"
#include "recorder_core/session/recording.hpp"

namespace recorder_core::session::recording {

using draft::DraftError;

std::expected<std::vector<text_search::FoundBox>, DraftError> text_everywhere(
    std::string_view url, std::uint64_t at, const capture::ocr::TextRecognizer& recognizer) {
  std::uint64_t source_seq = 0;
  capture::redact::Mark box;
  std::vector<text_search::ToSearch> steps;
  std::filesystem::path folder;
  {
    auto r = RECORDING.lock();
    if (r->upload.guideId || r->burning) return std::unexpected(DraftError::uploaded);
    if (r->attempt || !r->store || !r->draft) return std::unexpected(DraftError::nothingToEdit);
    const auto& all = r->draft->steps;
    auto found = std::find_if(all.begin(), all.end(), [&](const draft::DraftStep& s) { return s.frame.url == url; });
    if (found == all.end()) return std::unexpected(DraftError::noSuchStep);
    if (!found->frame.boxes) return std::unexpected(DraftError::noSuchBox);
    std::vector<capture::redact::Mark> hand;
    for (const auto& mark : *found->frame.boxes)
      if (mark.kind == capture::redact::MarkKind::byHand) hand.push_back(mark);
    // Compared this way round, no `at` wraps past the count.
    if (at >= hand.size()) return std::unexpected(DraftError::noSuchBox);
    box = hand[static_cast<std::size_t>(at)];
    steps = r->draft->to_search();
    source_seq = found->seq;
    folder = r->store->folder();
  }
  auto places = text_search::everywhere(source_seq, box, steps, folder, recognizer);
  if (!places) return std::unexpected(DraftError::noText);
  return std::move(*places);
}

base::Seam<const capture::ocr::TextRecognizer>& recognizer_seam() {
  static base::Seam<const capture::ocr::TextRecognizer> seam([] {
    return std::shared_ptr<const capture::ocr::TextRecognizer>(std::shared_ptr<const capture::ocr::TextRecognizer>{},
                                                               &capture::ocr::RECOGNIZER);
  });
  return seam;
}

void register_find_text_command(commands::Bodies& b) {
  using commands::arg;
  using commands::Call;
  using commands::reads;
  b.add("find_text_everywhere", reads(arg<std::string>("url"), arg<std::uint64_t>("at")),
        [](Call&, const std::string& url, std::uint64_t at) -> commands::Result {
          auto done = base::tasks::runtime()->run_blocking([url, at] {
            auto recognizer = recognizer_seam().get();
            return text_everywhere(url, at, *recognizer);
          });
          if (!done) {
            base::log::error("find_text_everywhere failed on the blocking pool: {}", done.error().message);
            return std::unexpected(commands::refusal(DraftError::nothingToEdit));
          }
          if (!*done) return std::unexpected(commands::refusal(done->error()));
          return base::json::to_ordered(**done);
        });
}

}  // namespace recorder_core::session::recording
