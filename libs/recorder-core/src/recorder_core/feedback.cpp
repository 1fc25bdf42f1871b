#include "recorder_core/feedback.hpp"

#include <algorithm>

#include "base/base64.hpp"
#include "base/log.hpp"
#include "base/unicode.hpp"
#include "base/url.hpp"
#include "recorder_core/commands/dispatch.hpp"
#include "recorder_core/feedback_files.hpp"
#include "recorder_core/host.hpp"
#include "recorder_core/identity.hpp"
#include "recorder_core/language/language.hpp"
#include "recorder_core/os_words/os_words.hpp"
#include "recorder_core/settings.hpp"
#include "recorder_core/upload/environment.hpp"
#include "recorder_core/upload/stop.hpp"
#include "recorder_core/words/words.hpp"
#include "shell/opener.hpp"

namespace recorder_core::feedback {

namespace {

using base::json::Value;

using base::json::Ordered;

std::optional<std::uint64_t> limit_at(const Ordered& object, std::string_view key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_number_unsigned()) return std::nullopt;
  return it->get<std::uint64_t>();
}

std::string_view english_name(language::Language l) {
  switch (l) {
    case language::Language::en:
      return "English";
    case language::Language::de:
      return "German";
    case language::Language::fr:
      return "French";
    case language::Language::es:
      return "Spanish";
    case language::Language::it:
      return "Italian";
  }
  return "English";
}

bool is_listed(const std::vector<std::string>& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// Present, at most `max` characters, an "@" past the first character with a "." somewhere after
// it, and no space.
bool is_reply_address(std::string_view address, std::uint64_t max) {
  const std::size_t at = address.find('@');
  if (at == std::string_view::npos || at == 0) return false;
  if (address.find('.', at + 1) == std::string_view::npos) return false;
  if (base::unicode::count_code_points(address) > max) return false;
  return address.find(' ') == std::string_view::npos;
}

Sender unavailable_sender() { return Sender{Availability::unavailable, std::nullopt, false}; }

base::json::Result<std::optional<std::string>> optional_text(const Value& v, std::string_view key) {
  auto it = v.find(key);
  if (it == v.end() || it->is_null()) return std::optional<std::string>{};
  if (!it->is_string())
    return std::unexpected(base::json::Error{"invalid type: " + base::json::describe(*it) + ", expected a string"});
  return std::optional(it->get<std::string>());
}

base::json::Result<std::string> text(const Value& v, std::string_view key) {
  auto it = v.find(key);
  if (it == v.end()) return std::unexpected(base::json::Error{"missing field `" + std::string(key) + "`"});
  if (!it->is_string())
    return std::unexpected(base::json::Error{"invalid type: " + base::json::describe(*it) + ", expected a string"});
  return it->get<std::string>();
}

}  // namespace

// ---- The contract

const std::vector<std::string>* Contract::areas_of(FeedbackApp app) const {
  for (const auto& [edition, keys] : areas)
    if (edition == code(app)) return &keys;
  return nullptr;
}

std::expected<Contract, std::string> read_contract(std::string_view text) {
  // Keys in the order the file gives them: kinds and areas are shown so.
  auto parsed = base::json::parse_ordered(text);
  if (!parsed || !parsed->is_object()) return std::unexpected("the feedback contract reads");
  const Ordered& c = *parsed;
  const Ordered& o = *parsed;
  Contract out;
  auto email = c.find("supportEmail");
  if (email == c.end() || !email->is_string() || email->get<std::string>().empty())
    return std::unexpected("the contract names the support address");
  out.supportEmail = email->get<std::string>();
  auto kinds = o.find("kinds");
  auto areas = o.find("areas");
  auto attachment = c.find("attachment");
  if (kinds == o.end() || !kinds->is_object() || areas == o.end() || !areas->is_object() ||
      attachment == c.end() || !attachment->is_object())
    return std::unexpected("the feedback contract reads");
  for (auto it = kinds->begin(); it != kinds->end(); ++it) out.kinds.push_back(it.key());
  for (auto it = areas->begin(); it != areas->end(); ++it) {
    if (!it->is_object()) return std::unexpected("the feedback contract reads");
    std::vector<std::string> keys;
    for (auto a = it->begin(); a != it->end(); ++a) keys.push_back(a.key());
    out.areas.emplace_back(it.key(), std::move(keys));
  }
  auto message = limit_at(c, "messageMax");
  auto client = limit_at(c, "clientMax");
  auto reply = limit_at(c, "replyToMax");
  auto bytes = limit_at(*attachment, "maxBytes");
  auto name = limit_at(*attachment, "nameMax");
  if (!message || !client || !reply || !bytes || !name) return std::unexpected("the contract's limits are numbers");
  out.messageMax = *message;
  out.clientMax = *client;
  out.replyToMax = *reply;
  out.attachmentMaxBytes = *bytes;
  out.nameMax = *name;
  auto types = attachment->find("types");
  if (types == attachment->end() || !types->is_array()) return std::unexpected("the contract lists the screenshot types");
  for (const Ordered& t : *types) {
    if (!t.is_string()) return std::unexpected("the contract lists the screenshot types");
    out.types.push_back(t.get<std::string>());
  }
  return out;
}

const Contract& CONTRACT() {
  static const Contract contract = [] {
    const base::embed::File* file = feedback_files::find("feedback.json");
    auto read = read_contract(file ? file->bytes : std::string_view{});
    if (!read) upload::stop(read.error());
    return std::move(*read);
  }();
  return contract;
}

// ---- The draft and the message

base::json::Result<Draft> read_draft(const Value& v) {
  if (!v.is_object()) return std::unexpected(base::json::Error{"invalid type: " + base::json::describe(v) + ", expected a draft"});
  Draft d;
  BASE_TAKE(kind, text(v, "kind"), [](auto e) { return e; });
  BASE_TAKE(area, text(v, "area"), [](auto e) { return e; });
  BASE_TAKE(message, text(v, "message"), [](auto e) { return e; });
  BASE_TAKE(reply, optional_text(v, "replyTo"), [](auto e) { return e; });
  d.kind = std::move(kind);
  d.area = std::move(area);
  d.message = std::move(message);
  d.replyTo = std::move(reply);
  if (auto a = v.find("attachment"); a != v.end() && !a->is_null()) {
    if (!a->is_object())
      return std::unexpected(base::json::Error{"invalid type: " + base::json::describe(*a) + ", expected an attachment"});
    BASE_TAKE(name, text(*a, "name"), [](auto e) { return e; });
    BASE_TAKE(type, text(*a, "type"), [](auto e) { return e; });
    BASE_TAKE(data, text(*a, "data"), [](auto e) { return e; });
    d.attachment = Attachment{std::move(name), std::move(type), std::move(data)};
  }
  return d;
}

base::json::Ordered body(const Outgoing& o) {
  base::json::Ordered b = base::json::Ordered::object();
  b["kind"] = o.kind;
  b["area"] = o.area;
  b["message"] = o.message;
  b["client"] = o.client;
  if (o.attachment) {
    base::json::Ordered a = base::json::Ordered::object();
    a["name"] = o.attachment->name;
    a["type"] = o.attachment->type;
    a["data"] = o.attachment->data;
    b["attachment"] = std::move(a);
  }
  return b;
}

std::expected<Outgoing, Refused> checked(const Draft& draft, FeedbackApp app, std::string_view details,
                                         const Contract& contract) {
  const std::string_view message = base::unicode::trim(draft.message);
  if (!is_listed(contract.kinds, draft.kind)) return std::unexpected(Refused::invalid);
  const auto* areas = contract.areas_of(app);
  if (!areas || !is_listed(*areas, draft.area)) return std::unexpected(Refused::invalid);
  if (message.empty() || base::unicode::count_code_points(message) > contract.messageMax)
    return std::unexpected(Refused::invalid);
  std::optional<std::string> reply;
  if (draft.replyTo) {
    const std::string_view r = base::unicode::trim(*draft.replyTo);
    if (!r.empty()) {
      if (!is_reply_address(r, contract.replyToMax)) return std::unexpected(Refused::replyTo);
      reply = std::string(r);
    }
  }
  std::optional<Attachment> attachment;
  if (draft.attachment) {
    const Attachment& a = *draft.attachment;
    if (!is_listed(contract.types, a.type)) return std::unexpected(Refused::attachmentType);
    auto bytes = base::base64::decode(a.data);
    if (!bytes) return std::unexpected(Refused::attachmentNotImage);
    if (bytes->size() > contract.attachmentMaxBytes) return std::unexpected(Refused::attachmentSize);
    auto type = image_type(*bytes);
    if (!type || *type != a.type) return std::unexpected(Refused::attachmentNotImage);
    attachment = Attachment{
        std::string(base::unicode::cut_code_points(base::unicode::trim(a.name), contract.nameMax)), a.type, a.data};
  }
  return Outgoing{draft.kind,
                  draft.area,
                  std::string(message),
                  std::string(base::unicode::cut_code_points(details, contract.clientMax)),
                  std::move(attachment),
                  std::move(reply)};
}

std::optional<std::string_view> image_type(std::string_view bytes) {
  if (bytes.size() >= 8 && bytes.starts_with(std::string_view("\x89PNG\r\n\x1a\n", 8))) return "image/png";
  if (bytes.size() >= 3 && bytes.starts_with("\xff\xd8\xff")) return "image/jpeg";
  if (bytes.size() >= 13 && bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WEBP") return "image/webp";
  return std::nullopt;
}

std::string details() {
  const auto& id = identity::identity();
  std::string system = os_words::WORDS->system;
  if (auto version = upload::environment::System::now().osVersion; version && !version->empty())
    system += " " + *version;
  return id.name + " " + id.version + ", " + system + ", " + std::string(english_name(language::IN_USE.get()));
}

std::string mail_escaped(std::string_view text) { return base::url::percent_encode(text); }

std::string mail_link(std::optional<std::string_view> message, const Contract& contract) {
  const std::string subject = words::t_in("native.emailSubject", language::IN_USE.get());
  const std::string_view trimmed = message ? base::unicode::trim(*message) : std::string_view{};
  std::string body = std::string(trimmed) + "\n\n" + details();
  std::string lf;
  for (std::size_t i = 0; i < body.size(); ++i)
    if (!(body[i] == '\r' && i + 1 < body.size() && body[i + 1] == '\n')) lf += body[i];
  std::string crlf;
  for (char c : lf) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return "mailto:" + contract.supportEmail + "?subject=" + mail_escaped(subject) + "&body=" + mail_escaped(crlf);
}

bool email_support(const shell::App& app, std::optional<std::string> message) {
  const std::string link = mail_link(message ? std::optional<std::string_view>(*message) : std::nullopt);
  return app.post([link](shell::App& a) {
    if (auto opener = shell::opener::of(a)) {
      if (auto opened = opener->open_url(link); !opened) base::log::info("the support mail did not open: {}", opened.error());
    }
  });
}

// ---- The Help section

base::json::Ordered to_json(const Sender& s) {
  base::json::Ordered o = base::json::Ordered::object();
  o["availability"] = std::string(code(s.availability));
  o["replyTo"] = s.replyTo ? base::json::Ordered(*s.replyTo) : base::json::Ordered(nullptr);
  o["asksReplyTo"] = s.asksReplyTo;
  return o;
}

base::json::Ordered to_json(const HelpView& v) {
  base::json::Ordered o = base::json::Ordered::object();
  o["app"] = v.app ? base::json::Ordered(std::string(code(*v.app))) : base::json::Ordered(nullptr);
  o["sender"] = to_json(v.sender);
  o["supportEmail"] = v.supportEmail;
  o["details"] = v.details;
  return o;
}

HelpView help_view(shell::App& app) {
  HelpView v;
  v.supportEmail = CONTRACT().supportEmail;
  v.details = details();
  v.sender = unavailable_sender();
  auto host = host::host();
  if (!host->feedback) return v;
  try {
    v.app = host->feedback->app();
    v.sender = host->feedback->sender(app);
  } catch (const std::exception& e) {
    base::log::warning("the feedback sender failed: {}", e.what());
    v.sender = unavailable_sender();
  } catch (...) {
    v.sender = unavailable_sender();
  }
  return v;
}

std::expected<void, Refused> send_feedback(shell::App& app, const Draft& draft) {
  auto host = host::host();
  if (!host->feedback) return std::unexpected(Refused::unavailable);
  try {
    auto outgoing = checked(draft, host->feedback->app(), details());
    if (!outgoing) return std::unexpected(outgoing.error());
    return host->feedback->send(app, std::move(*outgoing));
  } catch (const std::exception& e) {
    base::log::warning("the feedback sender failed: {}", e.what());
  } catch (...) {
  }
  return std::unexpected(Refused::notSent);
}

void open_from_menu(shell::App& app) {
  ASKED.store(true);
  if (auto help = settings::Section::named("help")) settings::show_at(app, *help);
}

bool take_feedback_ask() { return ASKED.exchange(false); }

void register_commands(commands::Bodies& b) {
  using commands::Call;
  using commands::Result;
  b.add_type<Draft>("Draft", read_draft);
  b.add("help_view", [](Call& c) -> Result { return to_json(help_view(c.app)); });
  b.add("send_feedback", commands::reads(commands::arg<Draft>("draft")), [](Call& c, const Draft& draft) -> Result {
    auto sent = send_feedback(c.app, draft);
    if (!sent) return std::unexpected(commands::refusal(sent.error()));
    return Value(nullptr);
  });
  b.add("email_support", commands::reads(commands::arg<std::optional<std::string>>("message")),
        [](Call& c, std::optional<std::string> message) -> Result {
          return Value(email_support(c.app, std::move(message)));
        });
  b.add("take_feedback_ask", [](Call&) -> Result { return Value(take_feedback_ask()); });
}

}  // namespace recorder_core::feedback
