// The AI commands that ask a provider: the model list, the polish of the open draft and the
// translated copy of a library guide.
#include "base/ids.hpp"
#include "base/tasks.hpp"
#include "orlumo_ai/client.hpp"
#include "orlumo_ai/translate.hpp"
#include "orlumo_ai/transport.hpp"
#include "recorder_core/session/recording.hpp"
#include "recorder_core/session/translation.hpp"
#include "recorder_core/upload/wire.hpp"
#include "travoline_orlumo/ai.hpp"
#include "travoline_orlumo/ai_commands.hpp"
#include "recorder_core/session/store/layout.hpp"
#include "travoline_orlumo/library.hpp"

namespace travoline_orlumo::ai {

namespace {

using recorder_core::commands::Call;
using recorder_core::commands::Result;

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

Result translate_guide(const shell::App& app, libraries::Library library, std::string_view id,
                       std::string_view language, bool keep_names) {
  namespace translation = recorder_core::session::translation;
  auto cleaned = language_name(language);
  if (!cleaned) return refused(AiRefusal::badLanguage);
  // The id names a folder under the library's root: only an id, never a path, gets that far.
  if (!recorder_core::session::store::is_id(id)) return refused(AiRefusal::noSuchGuide);
  auto root = libraries::root(app, library);
  if (!root) return refused(AiRefusal::noSuchGuide);
  auto words = base::tasks::runtime()->run_blocking([&] { return translation::words_of(*root, id); });
  if (!words || !*words) return refused(AiRefusal::noSuchGuide);
  auto account = account_now(app);
  if (!account) return refused(account.error());
  std::vector<orlumo_ai::translate::Phrase> phrases;
  for (auto& [key, text] : (*words)->texts) phrases.push_back({std::move(key), std::move(text)});
  auto client = transport();
  if (!client) return refused(AiRefusal::network);
  auto translated = orlumo_ai::translate::translate(
      *client, *account, phrases, {*cleaned, keep_names}, [&](std::size_t done, std::size_t total) {
        app.emit_to("library", "library://translate", base::json::to_value(TranslateProgress{done, total}));
      });
  if (!translated) return refused(translated.error());
  translation::Texts texts;
  for (auto& p : *translated) texts.insert_or_assign(std::move(p.key), std::move(p.text));
  auto filed =
      base::tasks::runtime()->run_blocking([&] { return translation::file_translated_copy(*root, id, texts, *cleaned); });
  if (!filed || !*filed) return refused(AiRefusal::notSaved);
  library::changed(app);
  return base::json::Value(**filed);
}

void register_requests(recorder_core::commands::Bodies& b) {
  using recorder_core::commands::arg;
  using recorder_core::commands::reads;
  b.add("ai_models", [](Call& c) -> Result { return ai_models(c.app); });
  b.add("polish_draft", [](Call& c) -> Result { return polish_draft(c.app); });
  b.add("translate_guide",
        reads(arg<libraries::Library>("library"), arg<std::string>("id"), arg<std::string>("language"),
              arg<bool>("keepNames")),
        [](Call& c, libraries::Library library, const std::string& id, const std::string& language,
           bool keep_names) -> Result { return translate_guide(c.app, library, id, language, keep_names); });
}

}  // namespace travoline_orlumo::ai
