#include "recorder_core/words/words.hpp"

#include <algorithm>
#include <mutex>

#include <fmt/format.h>

#include "base/expected.hpp"
#include "base/unicode.hpp"
#include "recorder_core/identity.hpp"
#include "recorder_core/os_words/stop.hpp"
#include "recorder_core/words_files.hpp"

namespace recorder_core::words {
namespace {

namespace json = base::json;
namespace unicode = base::unicode;

std::size_t index(Language language) { return static_cast<std::size_t>(language); }

// The nine system words English inserts.
const std::string* english_word(std::string_view name) {
  const os_words::OsWords& w = os_words::words();
  const std::pair<std::string_view, const std::string*> nine[] = {
      {"system", &w.system},
      {"computer", &w.computer},
      {"thisComputer", &w.this_computer},
      {"fileManager", &w.file_manager},
      {"credentialStore", &w.credential_store},
      {"trayPlace", &w.tray_place},
      {"trayItem", &w.tray_item},
      {"launcher", &w.launcher},
      {"launcherItem", &w.launcher_item},
  };
  for (auto [n, word] : nine)
    if (n == name) return word;
  return nullptr;
}

// A string member of the language's own "macos" words, by path.
const std::string* own_macos(Language language, std::initializer_list<std::string_view> path) {
  const json::Value* v = OWN_OS[language];
  if (v == nullptr) return nullptr;
  auto step = [&v](std::string_view name) {
    if (!v->is_object()) return false;
    auto it = v->find(name);
    if (it == v->end()) return false;
    v = &*it;
    return true;
  };
  if (!step("macos")) return nullptr;
  for (std::string_view name : path)
    if (!step(name)) return nullptr;
  return v->is_string() ? &v->get_ref<const std::string&>() : nullptr;
}

bool contracts_after(std::string_view name) {
  return name == "place" || name == "object" || name.starts_with("os.");
}

// Start of the scalar that ends just before `end` (a stray byte counts as one).
std::size_t scalar_before(std::string_view s, std::size_t end) {
  std::size_t i = end - 1;
  while (i > 0 && end - i < 4 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  auto d = unicode::decode_at(s, i);
  if (!d || i + d->length != end) return end - 1;
  return i;
}

void append_contracted(std::string& r, std::string_view v, Language language) {
  if (r.empty() || r.back() != ' ' || language == Language::en) {
    r.append(v);
    return;
  }
  const std::size_t blank = r.size() - 1;
  std::size_t start = blank;
  while (start > 0) {
    const std::size_t prev = scalar_before(r, start);
    auto d = unicode::decode_at(r, prev);
    if (d && unicode::is_white_space(d->scalar)) break;
    start = prev;
  }
  if (start == blank) {
    r.append(v);
    return;
  }
  const std::string_view word = std::string_view(r).substr(start, blank - start);
  std::string joined = unicode::to_lower(word);
  joined += ' ';
  joined.append(v);
  for (const Contraction& c : contractions(language)) {
    if (!joined.starts_with(c.from)) continue;
    auto first = unicode::decode_at(word, 0);
    const bool lower = first && unicode::is_lowercase(first->scalar);
    r.resize(start);
    r += lower ? c.to : os_words::capitalised(c.to);
    r.append(std::string_view(joined).substr(c.from.size()));
    return;
  }
  r.append(v);
}

// The value of a placeholder no argument names.
const std::string* own_value(std::string_view name, Language language, const std::string& product) {
  if (name == "product") return &product;
  if (name.starts_with("os.")) {
    const std::string_view w = name.substr(3);
    if (language != Language::en)
      if (const std::string* own = own_macos(language, {w})) return own;
    return english_word(w);
  }
  return nullptr;
}

}  // namespace

std::expected<Catalog, CatalogError> merged(std::span<const std::string_view> texts) {
  json::ReadOptions options;
  options.duplicates = json::Duplicates::last_wins;
  Catalog out;
  for (std::string_view text : texts) {
    auto v = json::parse_ordered(text, options);
    if (!v || !v->is_object()) return std::unexpected(CatalogError::unreadable);
    for (auto it = v->begin(); it != v->end(); ++it) {
      if (!it.value().is_string()) return std::unexpected(CatalogError::unreadable);
      out.insert_or_assign(it.key(), it.value().get<std::string>());
    }
  }
  return out;
}

std::string_view catalog_text(Language language, std::string_view name) {
  const std::string path = fmt::format("words/catalogs/{}/{}.json", language::code(language), name);
  const base::embed::File* f = embedded::find(path);
  return f == nullptr ? std::string_view{} : f->bytes;
}

const Catalog& Catalogs::operator[](Language language) const {
  static const std::array<Catalog, 5> kBuilt = [] {
    std::array<Catalog, 5> all;
    for (Language l : language::ALL) {
      std::array<std::string_view, NAMESPACES.size()> texts;
      for (std::size_t i = 0; i < NAMESPACES.size(); ++i) texts[i] = catalog_text(l, NAMESPACES[i]);
      auto m = merged(texts);
      if (!m) os_words::stop(CATALOG_STOP);
      all[index(l)] = std::move(*m);
    }
    return all;
  }();
  return kBuilt[index(language)];
}

std::expected<json::Value, OwnOsError> read_own_os(std::string_view text) {
  json::ReadOptions options;
  options.duplicates = json::Duplicates::last_wins;
  BASE_TAKE(v, json::parse(text, options), [](const json::ReadError&) { return OwnOsError::unreadable; });
  return v;
}

std::string_view own_os_text(Language language) {
  if (language == Language::en) return {};
  const base::embed::File* f = embedded::find(fmt::format("words/os/{}.json", language::code(language)));
  return f == nullptr ? std::string_view{} : f->bytes;
}

const json::Value* OwnOs::operator[](Language language) const {
  static const std::array<json::Value, 4> kBuilt = [] {
    std::array<json::Value, 4> all;
    for (Language l : {Language::de, Language::fr, Language::es, Language::it}) {
      auto v = read_own_os(own_os_text(l));
      if (!v) os_words::stop(OWN_OS_STOP);
      all[index(l) - 1] = std::move(*v);
    }
    return all;
  }();
  if (language == Language::en) return nullptr;
  return &kBuilt[index(language) - 1];
}

const std::vector<Contraction>& contractions(Language language) {
  static const std::array<std::vector<Contraction>, 5> kBuilt = [] {
    std::array<std::vector<Contraction>, 5> all;
    for (Language l : language::ALL) {
      const json::Value* own = OWN_OS[l];
      if (own == nullptr || !own->is_object()) continue;
      auto it = own->find("contractions");
      if (it == own->end() || !it->is_object()) continue;
      for (auto p = it->begin(); p != it->end(); ++p)
        if (p.value().is_string()) all[index(l)].push_back({p.key(), p.value().get<std::string>()});
      // Already in byte order (the value sorts its keys); kept explicit for the first-match rule.
      std::ranges::sort(all[index(l)], {}, &Contraction::from);
    }
    return all;
  }();
  return kBuilt[index(language)];
}

std::string product_name() { return identity::identity().name; }

std::string fill(std::string_view text, Args args, Language language) {
  std::string r;
  r.reserve(text.size());
  std::string product;
  while (true) {
    const std::size_t open = text.find('{');
    if (open == std::string_view::npos) {
      r.append(text);
      break;
    }
    r.append(text.substr(0, open));
    const std::size_t close = text.find('}', open + 1);
    if (close == std::string_view::npos) {
      r.append(text.substr(open));
      break;
    }
    const std::string_view name = text.substr(open + 1, close - open - 1);
    std::string_view value;
    bool found = false;
    for (const Arg& a : args) {
      if (a.first == name) {
        value = a.second;
        found = true;
        break;
      }
    }
    if (!found) {
      if (name == "product" && product.empty()) product = product_name();
      if (const std::string* v = own_value(name, language, product)) {
        value = *v;
        found = true;
      }
    }
    if (!found)
      r.append(text.substr(open, close - open + 1));
    else if (contracts_after(name))
      append_contracted(r, value, language);
    else
      r.append(value);
    text.remove_prefix(close + 1);
  }
  return r;
}

std::string fill(std::string_view text, std::initializer_list<Arg> args, Language language) {
  return fill(text, Args(args.begin(), args.size()), language);
}

std::string t_in(std::string_view key, Language language, Args args) {
  const Catalog& own = CATALOGS[language];
  if (auto it = own.find(key); it != own.end()) return fill(it->second, args, language);
  const Catalog& english = CATALOGS[Language::en];
  if (auto it = english.find(key); it != english.end()) return fill(it->second, args, language);
  return fill(key, args, language);
}

std::string t_in(std::string_view key, Language language, std::initializer_list<Arg> args) {
  return t_in(key, language, Args(args.begin(), args.size()));
}

std::string tn_in(std::string_view key, std::uint64_t count, Language language) {
  const bool one = language == Language::fr ? count < 2 : count == 1;
  const std::string plural = fmt::format("{}_{}", key, one ? "one" : "other");
  const std::string digits = fmt::format("{}", count);
  const Arg arg[] = {{"count", digits}};
  return t_in(plural, language, arg);
}

std::string t(std::string_view key) { return t_in(key, language::IN_USE.get()); }

std::string tn(std::string_view key, std::uint64_t count) {
  return tn_in(key, count, language::IN_USE.get());
}

os_words::ClickKeys keys(Language language) {
  os_words::ClickKeys k = os_words::words().keys;
  if (language == Language::en) return k;
  for (auto [name, out] : {std::pair{"Ctrl", &k.ctrl}, {"Alt", &k.alt}, {"Shift", &k.shift}, {"Cmd", &k.cmd}})
    if (const std::string* own = own_macos(language, {"keys", name})) *out = *own;
  return k;
}

}  // namespace recorder_core::words
