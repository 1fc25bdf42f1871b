#pragma once
// The file work every export and import shares: the proposed file name, the save panel, the
// whole-file write and the description of a written file.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "base/json.hpp"
#include "base/names.hpp"
#include "recorder_core/commands/dispatch.hpp"
#include "shell/app.hpp"
#include "shell/dialog.hpp"
#include "travoline_orlumo/libraries.hpp"

namespace travoline_orlumo::pqz_export {

// Why an export was refused, answered to the page as its code.
enum class ExportError { noSuchGuide, notRedacted, notWritten };
constexpr auto names_of(ExportError) {
  return base::names<ExportError>({{ExportError::noSuchGuide, "noSuchGuide"},
                                   {ExportError::notRedacted, "notRedacted"},
                                   {ExportError::notWritten, "notWritten"}});
}
inline std::string_view code(ExportError e) { return base::code_of(e); }

}  // namespace travoline_orlumo::pqz_export

namespace travoline_orlumo::files {

using pqz_export::ExportError;

// One guide picked in a page: {"library", "id"} or ["library", "id"].
struct Picked {
  libraries::Library library = libraries::Library::local;
  std::string id;
  bool operator==(const Picked&) const = default;
};
base::json::Result<Picked> read_picked(const base::json::Value& v);

// A written export file, answered as {"name", "bytes"}.
struct SavedExport {
  std::string name;
  std::uint64_t bytes = 0;
  bool operator==(const SavedExport&) const = default;
  base::json::Ordered to_json() const;
};

// The last export file written in this process, behind its own lock.
class LastExport {
 public:
  std::optional<std::filesystem::path> get() const;
  void set(std::filesystem::path path);

 private:
  mutable std::mutex mutex_;
  std::optional<std::filesystem::path> path_;
};
LastExport& LAST_EXPORT();

// The filter name of pqz files in the panels, fixed in the language of its first use.
const std::string& FILTER_NAME();

// The file name proposed for a title: characters no file system takes and controls become
// spaces, white space collapses, at most 120 characters, then "." and the extension.
std::string file_name_with(std::string_view title, std::string_view extension);

// Shows a save panel with one filter over the "library" window when there is one, and waits
// for the user: none when cancelled. Must not run on the main thread.
std::expected<std::optional<std::filesystem::path>, ExportError> save_panel(const shell::App& app,
                                                                            std::string_view default_name,
                                                                            std::string_view filter_name,
                                                                            std::string_view extension);

// The same over the window `parent` when it exists.
std::expected<std::optional<std::filesystem::path>, ExportError> save_panel_over(const shell::App& app,
                                                                                 std::string_view default_name,
                                                                                 std::string_view filter_name,
                                                                                 std::string_view extension,
                                                                                 std::string_view parent);

// Shows `panel` over the window `parent` when it exists and waits for the user: none when
// cancelled. Must not run on the main thread.
std::expected<std::optional<shell::dialog::Chosen>, ExportError> shown_panel(const shell::App& app,
                                                                           shell::dialog::Panel panel,
                                                                           std::string_view parent);
// The local path a panel's answer names, if any.
std::optional<std::filesystem::path> path_of(const shell::dialog::Chosen& chosen);

// The local path of a panel's file address: "file:" with no host or "localhost".
std::optional<std::filesystem::path> local_path_of(std::string_view url);

// The whole file by "<path>.part" and a rename; the old file stays whole on failure.
std::expected<void, std::error_code> write_whole(const std::filesystem::path& path, std::string_view bytes);

// Describes a file just written and remembers it as the last export.
std::expected<SavedExport, ExportError> saved(const std::filesystem::path& path);

// A document format the library page makes: its extension and the word of its panel filter.
enum class Made { pdf, word, powerPoint, markdown, webPage, gif, video };
constexpr auto names_of(Made) {
  return base::names<Made>({{Made::pdf, "pdf"},
                            {Made::word, "word"},
                            {Made::powerPoint, "powerPoint"},
                            {Made::markdown, "markdown"},
                            {Made::webPage, "webPage"},
                            {Made::gif, "gif"},
                            {Made::video, "video"}});
}
inline std::string_view code(Made m) { return base::code_of(m); }
std::string_view extension_of(Made m);
std::string_view filter_word_of(Made m);
// A format name, or an object of exactly one format name whose value is null.
base::json::Result<Made> read_made(const base::json::Value& v);

// Where the next document export goes, as the user chose it.
struct Chosen {
  std::string id;
  std::filesystem::path path;
  libraries::Library library = libraries::Library::local;
  bool operator==(const Chosen&) const = default;
};

// The one choice waiting for its write, behind its own lock.
class ChosenExport {
 public:
  void set(Chosen chosen);
  std::optional<Chosen> take();
  std::optional<Chosen> get() const;

 private:
  mutable std::mutex mutex_;
  std::optional<Chosen> chosen_;
};
ChosenExport& CHOSEN();

// The named types and the bodies of the export and import commands.
void register_commands(recorder_core::commands::Bodies& bodies);

}  // namespace travoline_orlumo::files
