#include "travoline_orlumo/files.hpp"

#include <sys/stat.h>

#include <memory>
#include <utility>

#include "base/files.hpp"
#include "base/unicode.hpp"
#include "recorder_core/words/words.hpp"
#include "shell/dialog.hpp"

namespace travoline_orlumo::files {

namespace json = base::json;

json::Result<Picked> read_picked(const json::Value& v) {
  const json::Value* library = nullptr;
  const json::Value* id = nullptr;
  if (v.is_object()) {
    auto l = v.find("library");
    if (l == v.end()) return std::unexpected(json::Error{"missing field `library`"});
    auto i = v.find("id");
    if (i == v.end()) return std::unexpected(json::Error{"missing field `id`"});
    library = &*l;
    id = &*i;
  } else if (v.is_array()) {
    if (v.size() != 2)
      return std::unexpected(json::Error{"invalid length " + std::to_string(v.size()) + ", expected 2 elements"});
    library = &v[0];
    id = &v[1];
  } else {
    return std::unexpected(json::Error{"invalid type: " + json::describe(v) + ", expected struct Picked"});
  }
  auto l = libraries::read_library(*library);
  if (!l) return std::unexpected(l.error());
  auto i = json::as_string(*id);
  if (!i) return std::unexpected(i.error());
  return Picked{*l, std::move(*i)};
}

json::Ordered SavedExport::to_json() const {
  json::Ordered o = json::Ordered::object();
  o["name"] = name;
  o["bytes"] = bytes;
  return o;
}

std::optional<std::filesystem::path> LastExport::get() const {
  std::lock_guard lock(mutex_);
  return path_;
}

void LastExport::set(std::filesystem::path path) {
  std::lock_guard lock(mutex_);
  path_ = std::move(path);
}

LastExport& LAST_EXPORT() {
  static LastExport last;
  return last;
}

namespace {

struct Format {
  std::string_view extension;
  std::string_view word;
};
constexpr Format format_of(Made m) {
  switch (m) {
    case Made::pdf: return {"pdf", "native.pdfFile"};
    case Made::word: return {"docx", "native.wordFile"};
    case Made::powerPoint: return {"pptx", "native.powerPointFile"};
    case Made::markdown: return {"zip", "native.markdownFile"};
    case Made::webPage: return {"html", "native.webPageFile"};
    case Made::gif: return {"gif", "native.gifFile"};
    case Made::video: return {"mp4", "native.mp4File"};
  }
  return {"pdf", "native.pdfFile"};
}

}  // namespace

std::string_view extension_of(Made m) { return format_of(m).extension; }
std::string_view filter_word_of(Made m) { return format_of(m).word; }

json::Result<Made> read_made(const json::Value& v) {
  std::optional<std::string> name;
  if (v.is_string())
    name = v.get_ref<const std::string&>();
  else if (v.is_object() && v.size() == 1 && v.begin().value().is_null())
    name = v.begin().key();
  if (name)
    if (auto m = base::named<Made>(*name)) return *m;
  return std::unexpected(json::Error{"invalid value: " + json::describe(v) +
                                     ", expected one of `pdf`, `word`, `powerPoint`, `markdown`, `webPage`, "
                                     "`gif`, `video`"});
}

void ChosenExport::set(Chosen chosen) {
  std::lock_guard lock(mutex_);
  chosen_ = std::move(chosen);
}

std::optional<Chosen> ChosenExport::take() {
  std::lock_guard lock(mutex_);
  return std::exchange(chosen_, std::nullopt);
}

std::optional<Chosen> ChosenExport::get() const {
  std::lock_guard lock(mutex_);
  return chosen_;
}

ChosenExport& CHOSEN() {
  static ChosenExport chosen;
  return chosen;
}

const std::string& FILTER_NAME() {
  static const std::string name = recorder_core::words::t("native.pqzFile");
  return name;
}

namespace {

// Characters that would steer or break a file name: the reserved nine, the C0 and C1 controls,
// and the bidirectional controls that reorder how the name is shown.
bool becomes_space(char32_t c) {
  switch (c) {
    case U'"': case U'*': case U'/': case U':': case U'<': case U'>': case U'?': case U'\\': case U'|':
    case U'\u061C': case U'\u200E': case U'\u200F':
      return true;
    default:
      break;
  }
  return c <= 0x1F || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string file_name_with(std::string_view title, std::string_view extension) {
  std::u32string mapped = base::unicode::decode_lossy(title);
  for (char32_t& c : mapped)
    if (becomes_space(c)) c = U' ';
  const std::string spaced = base::unicode::encode(mapped);
  std::string joined;
  for (std::string_view piece : base::unicode::split_white_space(spaced)) {
    if (!joined.empty()) joined += ' ';
    joined += piece;
  }
  std::string name(base::unicode::cut_code_points(joined, 120));
  if (name.empty()) name = "Guide";
  return name + "." + std::string(extension);
}

std::optional<std::filesystem::path> local_path_of(std::string_view url) {
  constexpr std::string_view scheme = "file:";
  if (url.size() < scheme.size() || base::unicode::to_lower(url.substr(0, scheme.size())) != scheme)
    return std::nullopt;
  std::string_view rest = url.substr(scheme.size());
  if (auto cut = rest.find_first_of("?#"); cut != std::string_view::npos) rest = rest.substr(0, cut);
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const auto slash = rest.find('/');
    const std::string_view host = rest.substr(0, slash);
    if (!host.empty() && base::unicode::to_lower(host) != "localhost") return std::nullopt;
    if (slash == std::string_view::npos) return std::nullopt;
    rest = rest.substr(slash);
  }
  if (!rest.starts_with('/')) return std::nullopt;
  std::string path;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '%' && i + 2 < rest.size() && hex_value(rest[i + 1]) >= 0 && hex_value(rest[i + 2]) >= 0) {
      path += static_cast<char>(hex_value(rest[i + 1]) * 16 + hex_value(rest[i + 2]));
      i += 2;
    } else {
      path += rest[i];
    }
  }
  // A decoded NUL would cut the path short where the system reads it.
  if (path.find('\0') != std::string::npos) return std::nullopt;
  return std::filesystem::path(path);
}

std::expected<std::optional<std::filesystem::path>, ExportError> save_panel(const shell::App& app,
                                                                            std::string_view default_name,
                                                                            std::string_view filter_name,
                                                                            std::string_view extension) {
  return save_panel_over(app, default_name, filter_name, extension, "library");
}

std::expected<std::optional<shell::dialog::Chosen>, ExportError> shown_panel(const shell::App& app,
                                                                           shell::dialog::Panel panel,
                                                                           std::string_view parent) {
  panel.parent = std::string(parent);
  // Refused on the main thread, where waiting would keep the panel from ever being shown.
  auto asked = shell::dialog::ask(app, std::move(panel));
  if (!asked) return std::unexpected(ExportError::notWritten);
  return std::move(*asked);
}

std::optional<std::filesystem::path> path_of(const shell::dialog::Chosen& chosen) {
  if (chosen.form == shell::dialog::Chosen::Form::path) return std::filesystem::path(chosen.value);
  return local_path_of(chosen.value);
}

std::expected<std::optional<std::filesystem::path>, ExportError> save_panel_over(const shell::App& app,
                                                                                 std::string_view default_name,
                                                                                 std::string_view filter_name,
                                                                                 std::string_view extension,
                                                                                 std::string_view parent) {
  shell::dialog::Panel panel;
  panel.kind = shell::dialog::Kind::save;
  panel.default_name = std::string(default_name);
  panel.filter = shell::dialog::Filter{std::string(filter_name), std::string(extension)};
  auto chosen = shown_panel(app, std::move(panel), parent);
  if (!chosen) return std::unexpected(chosen.error());
  if (!*chosen) return std::optional<std::filesystem::path>{};
  auto path = path_of(**chosen);
  if (!path) return std::unexpected(ExportError::notWritten);
  return path;
}

std::expected<void, std::error_code> write_whole(const std::filesystem::path& path, std::string_view bytes) {
  base::files::WriteOptions o;
  o.temp_suffix = ".part";
  return base::files::write_whole(path, bytes, o);
}

std::expected<SavedExport, ExportError> saved(const std::filesystem::path& path) {
  struct stat st {};
  if (base::files::fs()->stat(path.c_str(), &st) != 0) return std::unexpected(ExportError::notWritten);
  SavedExport out{base::unicode::lossy(path.filename().native()), static_cast<std::uint64_t>(st.st_size)};
  LAST_EXPORT().set(path);
  return out;
}

}  // namespace travoline_orlumo::files
