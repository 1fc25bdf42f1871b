#pragma once
// Feedback and the support mail: the compiled-in feedback contract, the check that turns the
// Settings page's draft into a message or a refusal, the line of app details, the support mail
// link and the Help section's data. The host's feedback sender delivers a checked message.
#include <atomic>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "base/names.hpp"
#include "shell/app.hpp"

namespace recorder_core::commands {
class Bodies;
}

namespace recorder_core::feedback {

// The edition whose areas apply.
enum class FeedbackApp : std::uint8_t { sorvane, orlumo };
constexpr auto names_of(FeedbackApp) {
  return base::names<FeedbackApp>({{FeedbackApp::sorvane, "sorvane"}, {FeedbackApp::orlumo, "orlumo"}});
}
inline std::string_view code(FeedbackApp a) { return base::code_of(a); }

enum class Availability : std::uint8_t { ready, notConnected, unavailable };
constexpr auto names_of(Availability) {
  return base::names<Availability>({{Availability::ready, "ready"},
                                    {Availability::notConnected, "notConnected"},
                                    {Availability::unavailable, "unavailable"}});
}
inline std::string_view code(Availability a) { return base::code_of(a); }

struct Sender {
  Availability availability = Availability::unavailable;
  std::optional<std::string> replyTo;  // where replies go, when the sender knows
  bool asksReplyTo = false;            // the form asks for a reply address
};

enum class Refused : std::uint8_t {
  invalid,
  attachmentType,
  attachmentSize,
  attachmentNotImage,
  replyTo,
  tooMany,
  notConnected,
  notSent,
  unavailable,
};
constexpr auto names_of(Refused) {
  return base::names<Refused>({{Refused::invalid, "invalid"},
                               {Refused::attachmentType, "attachmentType"},
                               {Refused::attachmentSize, "attachmentSize"},
                               {Refused::attachmentNotImage, "attachmentNotImage"},
                               {Refused::replyTo, "replyTo"},
                               {Refused::tooMany, "tooMany"},
                               {Refused::notConnected, "notConnected"},
                               {Refused::notSent, "notSent"},
                               {Refused::unavailable, "unavailable"}});
}
inline std::string_view code(Refused r) { return base::code_of(r); }

// ---- The contract

struct Contract {
  std::string supportEmail;
  std::vector<std::string> kinds;                                             // in order
  std::vector<std::pair<std::string, std::vector<std::string>>> areas;       // edition to keys, in order
  std::uint64_t messageMax = 0;
  std::uint64_t clientMax = 0;
  std::uint64_t replyToMax = 0;
  std::uint64_t attachmentMaxBytes = 0;
  std::uint64_t nameMax = 0;
  std::vector<std::string> types;

  const std::vector<std::string>* areas_of(FeedbackApp app) const;
};

// The contract text read; the refusal names the stop's words.
std::expected<Contract, std::string> read_contract(std::string_view text);
// The compiled-in contract, read on first use; a contract that does not read stops the program.
const Contract& CONTRACT();

// ---- The draft and the message

struct Attachment {
  std::string name;
  std::string type;
  std::string data;  // standard base64
  bool operator==(const Attachment&) const = default;
};

struct Draft {
  std::string kind;
  std::string area;
  std::string message;
  std::optional<Attachment> attachment;
  std::optional<std::string> replyTo;
};
// A draft as the page sends it: the last two may be null or left out.
base::json::Result<Draft> read_draft(const base::json::Value& v);

struct Outgoing {
  std::string kind;
  std::string area;
  std::string message;
  std::string client;
  std::optional<Attachment> attachment;
  std::optional<std::string> replyTo;
  bool operator==(const Outgoing&) const = default;
};
// What the receiving service gets: {"kind", "area", "message", "client", "attachment"?}.
base::json::Ordered body(const Outgoing& outgoing);

// The draft checked against the contract for the edition, with the details line as client.
std::expected<Outgoing, Refused> checked(const Draft& draft, FeedbackApp app, std::string_view details,
                                         const Contract& contract = CONTRACT());

// "image/png", "image/jpeg" or "image/webp" when the bytes begin so; none otherwise.
std::optional<std::string_view> image_type(std::string_view bytes);

// Product and version, the system with its version, the language in use.
std::string details();
// Each byte but ASCII letters, digits and "-._~" as "%XX".
std::string mail_escaped(std::string_view text);
// The support mail link with the message (trimmed; none or blank leaves only the details).
std::string mail_link(std::optional<std::string_view> message, const Contract& contract = CONTRACT());
// Hands the support mail link to the main thread's opener; false when the loop cannot take it.
bool email_support(const shell::App& app, std::optional<std::string> message);

// ---- The Help section

struct HelpView {
  std::optional<FeedbackApp> app;
  Sender sender;
  std::string supportEmail;
  std::string details;
};
base::json::Ordered to_json(const HelpView& view);
base::json::Ordered to_json(const Sender& sender);
HelpView help_view(shell::App& app);
// The body of "send_feedback".
std::expected<void, Refused> send_feedback(shell::App& app, const Draft& draft);

// Set by the tray's request for the form, taken by the page.
inline std::atomic<bool> ASKED{false};
// The tray's "Send Feedback…": the form asked for and Settings opened at Help.
void open_from_menu(shell::App& app);
// ASKED's value, cleared in the same step.
bool take_feedback_ask();

// "help_view", "send_feedback", "email_support", "take_feedback_ask" and the "Draft" argument.
void register_commands(commands::Bodies& b);

}  // namespace recorder_core::feedback
