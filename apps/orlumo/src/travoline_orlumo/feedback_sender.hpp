#pragma once
// The application's feedback sender: a checked message, with the reply address when the user
// gave one, posted as JSON over HTTPS to the feedback address the build names.
#include <chrono>
#include <string>

#include "base/http.hpp"
#include "recorder_core/host.hpp"

namespace travoline_orlumo::feedback_sender {

class FeedbackSender : public recorder_core::host::Feedback {
 public:
  struct Options {
    std::string address;  // an https address; anything else sends nothing
    base::http::Settings http;
    std::chrono::milliseconds time_limit = std::chrono::seconds(30);
  };
  explicit FeedbackSender(Options options);

  recorder_core::feedback::FeedbackApp app() override;
  // Ready, asking for a reply address, with an address to send to; unavailable without one.
  recorder_core::feedback::Sender sender(shell::App& app) override;
  // 2xx: sent; 429: "tooMany"; any other answer or none: "notSent".
  std::expected<void, recorder_core::feedback::Refused> send(shell::App& app,
                                                             recorder_core::feedback::Outgoing outgoing) override;

 private:
  Options options_;
  bool usable_ = false;
};

// What goes out: the message's body and "replyTo" when there is one.
std::string request_body(const recorder_core::feedback::Outgoing& outgoing);

}  // namespace travoline_orlumo::feedback_sender
