#include "orlumo_ai/translate.hpp"

#include <algorithm>
#include <map>

#include "base/json.hpp"
#include "base/unicode.hpp"
#include "orlumo_ai/answer.hpp"
#include "orlumo_ai/client.hpp"
#include "orlumo_ai/text.hpp"

namespace orlumo_ai::translate {

using error::Refusal;

prompt::Messages translate_prompt(std::span<const Phrase> chunk, const Options& options) {
  const std::string& l = options.language;
  std::string system = "You translate a step-by-step guide for a piece of software into " + l +
                       ". You are given a JSON object whose values are the guide's texts. Answer with one JSON "
                       "object with exactly the same keys, each value the text translated into " +
                       l +
                       ", and nothing else. Keep each text's meaning, tone and length, and keep its line breaks. "
                       "Do not translate web addresses, email addresses, file names, keyboard shortcuts or "
                       "numbers. ";
  system += options.keep_names
                ? "Words that name a button, menu, tab, field or other control on the screen, such as the words "
                  "after Click, Choose, Select, Open or Type into, stay exactly as written: the screenshots show "
                  "them in the original language. Put such a name in quotation marks of the target language "
                  "when the sentence needs it."
                : "Translate the names of buttons, menus and other controls too.";
  base::json::Value texts = base::json::Value::object();
  for (const Phrase& p : chunk) texts[p.key] = p.text;
  // Cut texts are whole characters of valid UTF-8 taken from the guide.
  auto user = base::json::write(texts, base::json::Style::pretty);
  if (!user) user = texts.dump(2, ' ', false, base::json::Value::error_handler_t::replace);
  return {std::move(system), std::move(*user)};
}

std::expected<std::vector<std::pair<std::string, std::string>>, Refusal> translations(std::string_view answer,
                                                                                    std::span<const Phrase> chunk) {
  base::json::ReadOptions options;
  options.duplicates = base::json::Duplicates::last_wins;
  auto root = base::json::parse(answer::sanitize_json_string_newlines(answer::extract_json(answer)), options);
  if (!root || !root->is_object()) return std::unexpected(Refusal::bad_answer);
  std::vector<std::pair<std::string, std::string>> out;
  for (const Phrase& p : chunk) {
    auto it = root->find(p.key);
    if (it == root->end() || !it->is_string()) continue;
    std::string_view said = text::js_trim(it->get_ref<const std::string&>());
    if (said.empty()) continue;
    out.emplace_back(p.key, text::capped(said, 2 * base::unicode::count_utf16(p.text) + 200));
  }
  return out;
}

std::expected<std::vector<Phrase>, Refusal> translate(transport::Transport& transport, const account::Account& account,
                                                      std::span<const Phrase> phrases, const Options& options,
                                                      const Progress& progress) {
  if (!can_ask(account)) return std::unexpected(Refusal::not_set_up);
  std::vector<Phrase> to_send;
  for (const Phrase& p : phrases)
    if (!text::js_trim(p.text).empty()) to_send.push_back({p.key, text::capped(p.text, TEXT_CAP)});
  const std::size_t total = to_send.size();
  std::map<std::string, std::string, std::less<>> collected;
  for (std::size_t done = 0; done < total;) {
    std::span<const Phrase> chunk(to_send.data() + done, std::min(CHUNK, total - done));
    const prompt::Messages messages = translate_prompt(chunk, options);
    auto text = answered(transport, account, {messages.system, messages.user});
    if (!text) return std::unexpected(text.error());
    auto pairs = translations(*text, chunk);
    if (!pairs) return std::unexpected(pairs.error());
    for (auto& [key, value] : *pairs) collected.insert_or_assign(std::move(key), std::move(value));
    done += chunk.size();
    if (progress) progress(done, total);
  }
  std::vector<Phrase> out(phrases.begin(), phrases.end());
  for (Phrase& p : out)
    if (auto it = collected.find(p.key); it != collected.end()) p.text = it->second;
  return out;
}

}  // namespace orlumo_ai::translate
