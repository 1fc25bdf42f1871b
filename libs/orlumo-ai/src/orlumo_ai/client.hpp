#pragma once
// One prompt to the account's provider and its answer, and the provider's list of chat models:
// exactly one request each, no retry.
#include <expected>
#include <string>
#include <vector>

#include <span>

#include "orlumo_ai/account.hpp"
#include "orlumo_ai/answer.hpp"
#include "orlumo_ai/prompt.hpp"
#include "orlumo_ai/error.hpp"
#include "orlumo_ai/transport.hpp"
#include "orlumo_ai/wire.hpp"

namespace orlumo_ai {

std::expected<std::string, error::Refusal> answered(transport::Transport& transport, const account::Account& account,
                                                    const wire::Prompt& prompt);

// A hosted account without a key is notSetUp before anything is sent.
std::expected<std::vector<wire::Model>, error::Refusal> list_models(transport::Transport& transport,
                                                                    const account::Account& account);

// Every step rewritten in one request; the kept suggestions in step order.
std::expected<std::vector<answer::Suggestion>, error::Refusal> polish(transport::Transport& transport,
                                                                      const account::Account& account,
                                                                      std::span<const prompt::StepText> steps);

// What a polish or a translation needs of an account before anything is sent.
bool can_ask(const account::Account& account);

}  // namespace orlumo_ai
