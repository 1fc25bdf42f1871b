#pragma once
// Guides filed for the export tests by the store's own filing, and their archives as
// "export_source" answers them.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace travoline_orlumo::export_fixtures {

// The small guide: three picture steps of small frames (the first 16:10) moving between two
// apps and back, every mark, blank and set labels, text steps with links, a rich body.
inline constexpr const char* kSmallTitle = "<b>\"Q&A\" (1/2)</b> \\ R\xC3\xA9sum\xC3\xA9";
// A guide of `steps` 1920 x 1080 frames drawn like a desktop, each with a click, a target
// rectangle and two annotations.
struct Bench {
  std::uint32_t steps = 50;
};

// Each files its guide into the library at `root` and answers its id.
std::expected<std::string, std::string> file_small(const std::filesystem::path& root);
std::expected<std::string, std::string> file_bench(const std::filesystem::path& root, Bench bench = {});
// A guide of `steps` picture steps of small frames whose first frame carries a redaction box
// burned in, for the program's own library.
std::expected<std::string, std::string> file_redacted(const std::filesystem::path& root, std::uint32_t steps = 2);

// The guide's one-guide archive, built as "export_source" builds it; with `rich`, its last step
// carries a body edited in review (lists, a table, a box, code), which recording alone never makes.
std::expected<std::vector<std::uint8_t>, std::string> archive_of(const std::filesystem::path& root,
                                                                 const std::string& id, bool rich = false);

}  // namespace travoline_orlumo::export_fixtures
