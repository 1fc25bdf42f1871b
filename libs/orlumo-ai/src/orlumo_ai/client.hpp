#pragma once
// One prompt to the account's provider and its answer, and the provider's list of chat models:
// exactly one request each, no retry.
#include <expected>
#include <string>
#include <vector>

#include "orlumo_ai/account.hpp"
#include "orlumo_ai/error.hpp"
#include "orlumo_ai/transport.hpp"
#include "orlumo_ai/wire.hpp"

namespace orlumo_ai {

std::expected<std::string, error::Refusal> answered(transport::Transport& transport, const account::Account& account,
                                                    const wire::Prompt& prompt);

// A hosted account without a key is notSetUp before anything is sent.
std::expected<std::vector<wire::Model>, error::Refusal> list_models(transport::Transport& transport,
                                                                    const account::Account& account);

}  // namespace orlumo_ai
