#include "travoline_orlumo/feedback_sender.hpp"

#include "base/log.hpp"
#include "base/url.hpp"
#include "recorder_core/feedback.hpp"

namespace travoline_orlumo::feedback_sender {

namespace fb = recorder_core::feedback;

FeedbackSender::FeedbackSender(Options options) : options_(std::move(options)) {
  auto url = base::url::parse(options_.address);
  usable_ = url && url->scheme == "https" && url->host && !url->host->empty();
}

fb::FeedbackApp FeedbackSender::app() { return fb::FeedbackApp::orlumo; }

fb::Sender FeedbackSender::sender(shell::App&) {
  if (!usable_) return fb::Sender{fb::Availability::unavailable, std::nullopt, false};
  return fb::Sender{fb::Availability::ready, std::nullopt, true};
}

std::string request_body(const fb::Outgoing& outgoing) {
  base::json::Ordered body = fb::body(outgoing);
  if (outgoing.replyTo) body["replyTo"] = *outgoing.replyTo;
  // The message was read as UTF-8 text, so the writer has nothing it cannot write.
  return base::json::write(body).value_or("{}");
}

std::expected<void, fb::Refused> FeedbackSender::send(shell::App&, fb::Outgoing outgoing) {
  if (!usable_) return std::unexpected(fb::Refused::unavailable);
  auto client = base::http::Client::make(options_.http);
  if (!client) return std::unexpected(fb::Refused::notSent);
  auto sent = client->send({.method = base::http::Method::post,
                            .url = options_.address,
                            .headers = {{"content-type", "application/json"}},
                            .body = request_body(outgoing),
                            .time_limit = options_.time_limit,
                            .body_cap = 64 * 1024,
                            .cut_at_cap = true});
  if (!sent) {
    base::log::info("feedback was not sent: {}", base::http::code(sent.error()));
    return std::unexpected(fb::Refused::notSent);
  }
  if (sent->status >= 200 && sent->status <= 299) return {};
  if (sent->status == 429) return std::unexpected(fb::Refused::tooMany);
  base::log::info("feedback was not taken: {}", sent->status);
  return std::unexpected(fb::Refused::notSent);
}

}  // namespace travoline_orlumo::feedback_sender
