#include "orlumo_ai/client.hpp"

#include <variant>

namespace orlumo_ai {
namespace {

using error::Refusal;

// The 2xx body of the request, or the refusal of the road there.
std::expected<std::string, Refusal> fetched(transport::Transport& transport,
                                            std::expected<transport::HttpRequest, Refusal> request) {
  if (!request) return std::unexpected(request.error());
  auto sent = transport.send(*request);
  if (!sent) return std::unexpected(sent.error().unreached ? Refusal::network : Refusal::timeout);
  if (sent->status < 200 || sent->status > 299) return std::unexpected(error::refused(sent->status, sent->body));
  return std::move(sent->body);
}

}  // namespace

std::expected<std::string, Refusal> answered(transport::Transport& transport, const account::Account& account,
                                             const wire::Prompt& prompt) {
  auto body = fetched(transport, wire::request(account, prompt));
  if (!body) return std::unexpected(body.error());
  return wire::answer_text(wire::dialect_of(account), *body);
}

std::expected<std::vector<wire::Model>, Refusal> list_models(transport::Transport& transport,
                                                             const account::Account& account) {
  if (std::holds_alternative<account::Hosted>(account.where()) && !account.key())
    return std::unexpected(Refusal::not_set_up);
  auto body = fetched(transport, wire::models_request(account));
  if (!body) return std::unexpected(body.error());
  return wire::models_from(wire::dialect_of(account), *body);
}

bool can_ask(const account::Account& account) {
  return !account.model().empty() && (account.key() || std::holds_alternative<base::url::Url>(account.where()));
}

std::expected<std::vector<answer::Suggestion>, Refusal> polish(transport::Transport& transport,
                                                               const account::Account& account,
                                                               std::span<const prompt::StepText> steps) {
  if (!can_ask(account)) return std::unexpected(Refusal::not_set_up);
  const std::vector<prompt::StepText> sent = prompt::sent(steps);
  if (sent.empty()) return std::vector<answer::Suggestion>{};
  const prompt::Messages messages = prompt::prompt_for(sent);
  auto text = answered(transport, account, {messages.system, messages.user});
  if (!text) return std::unexpected(text.error());
  return answer::suggestions(*text, sent);
}

}  // namespace orlumo_ai
