// The AI commands that ask a provider: the model list and the polish of the open draft.
#include "base/tasks.hpp"
#include "orlumo_ai/client.hpp"
#include "orlumo_ai/transport.hpp"
#include "recorder_core/session/recording.hpp"
#include "recorder_core/upload/wire.hpp"
#include "travoline_orlumo/ai.hpp"
#include "travoline_orlumo/ai_commands.hpp"

namespace travoline_orlumo::ai {

namespace {

using recorder_core::commands::Call;
using recorder_core::commands::Result;

Result refused(AiRefusal r) { return std::unexpected(recorder_core::commands::refusal(r)); }
Result refused(orlumo_ai::error::Refusal r) { return refused(refusal_of(r)); }

// Each request on the blocking pool, so the async worker that runs the body is not held.
class Pooled final : public orlumo_ai::transport::Transport {
 public:
  explicit Pooled(orlumo_ai::transport::HttpClient client) : client_(std::move(client)) {}
  orlumo_ai::transport::Sent send(const orlumo_ai::transport::HttpRequest& request) override {
    auto sent = base::tasks::runtime()->run_blocking([&] { return client_.send(request); });
    if (!sent) return std::unexpected(orlumo_ai::transport::Failed{true});
    return std::move(*sent);
  }

 private:
  orlumo_ai::transport::HttpClient client_;
};

// The account of the stored settings, or the command's refusal.
std::expected<orlumo_ai::account::Account, AiRefusal> account_now(const shell::App& app) {
  auto path = settings_path(app);
  const Stored stored = path ? read_stored(*path) : Stored{};
  return account_of(stored, *keychain::keys());
}

std::optional<Pooled> transport() {
  auto client = orlumo_ai::transport::HttpClient::make();
  if (!client) return std::nullopt;
  return Pooled(std::move(*client));
}

}  // namespace

Result ai_models(const shell::App& app) {
  auto account = account_now(app);
  if (!account) return refused(account.error());
  auto client = transport();
  if (!client) return refused(AiRefusal::network);
  auto models = orlumo_ai::list_models(*client, *account);
  if (!models) return refused(models.error());
  std::vector<AiModel> out;
  for (auto& m : *models) out.push_back({std::move(m.id), std::move(m.name)});
  return base::json::to_ordered(out);
}

Result polish_draft(const shell::App& app) {
  auto draft = recorder_core::session::recording::for_upload();
  if (!draft || draft->steps.empty()) return refused(AiRefusal::nothingToPolish);
  auto account = account_now(app);
  if (!account) return refused(account.error());
  std::vector<orlumo_ai::prompt::StepText> texts;
  for (const auto& step : draft->steps)
    texts.push_back({recorder_core::upload::wire::title_of(step), step.bubble().value_or("")});
  auto client = transport();
  if (!client) return refused(AiRefusal::network);
  auto suggestions = orlumo_ai::polish(*client, *account, texts);
  if (!suggestions) return refused(suggestions.error());
  std::vector<PolishSuggestion> out;
  for (auto& s : *suggestions)
    if (s.index < draft->steps.size())
      out.push_back({draft->steps[s.index].seq, std::move(s.title), std::move(s.description)});
  return base::json::to_ordered(out);
}

void register_requests(recorder_core::commands::Bodies& b) {
  b.add("ai_models", [](Call& c) -> Result { return ai_models(c.app); });
  b.add("polish_draft", [](Call& c) -> Result { return polish_draft(c.app); });
}

}  // namespace travoline_orlumo::ai
