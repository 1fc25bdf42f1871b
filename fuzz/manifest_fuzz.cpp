// libFuzzer target: any bytes through the manifest reader and its rewrites. Bytes that do not
// read are never rewritten; what is written reads back, and writing that again gives the same
// bytes; each rewrite leaves bytes that read and carry its change.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "recorder_core/session/manifest.hpp"

namespace {

namespace manifest = recorder_core::session::manifest;

void check(bool holds) {
  if (!holds) std::abort();
}

// Reads back, and is the one form: written again over its own value, the bytes stay.
manifest::Loaded reads_back(const std::string& bytes) {
  auto loaded = manifest::parse(bytes);
  check(loaded.has_value());
  auto again = loaded->manifest.to_bytes(loaded->json);
  check(again && *again == bytes);
  return std::move(*loaded);
}

void refused_whole(std::string_view text) {
  check(!manifest::retitled(text, "t"));
  check(!manifest::collected(text, "c"));
  check(!manifest::discarded(text));
  check(!manifest::repaired(text, 1, manifest::Value::object()));
  check(!manifest::appended(text, manifest::Manifest{}));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)manifest::uids(text);
  (void)manifest::repairs(text);
  auto loaded = manifest::parse(text);
  if (!loaded) {
    refused_whole(text);
    check(!manifest::uided(text, {}));
    return 0;
  }
  auto bytes = loaded->manifest.to_bytes(loaded->json);
  check(bytes.has_value());
  const manifest::Loaded written = reads_back(*bytes);

  if (auto uided = manifest::uided(text, {})) (void)reads_back(*uided);

  auto titled = manifest::retitled(text, "A title");
  check(titled && reads_back(*titled).manifest.recording.title == "A title");
  auto untitled = manifest::retitled(text, std::nullopt);
  check(untitled && !reads_back(*untitled).manifest.recording.title);

  auto collected = manifest::collected(text, "  Two \t words ");
  check(collected && manifest::Kept::collection(reads_back(*collected).json) == "Two words");
  auto uncollected = manifest::collected(text, std::nullopt);
  check(uncollected && !manifest::Kept::collection(reads_back(*uncollected).json));

  auto discarded = manifest::discarded(text);
  check(discarded && reads_back(*discarded).manifest.is_discarded());

  if (!written.manifest.steps.empty()) {
    const std::uint64_t seq = written.manifest.steps.front().seq;
    const manifest::Value repair = {{"by", "fuzz"}};
    auto repaired = manifest::repaired(text, seq, repair);
    check(repaired.has_value());
    (void)reads_back(*repaired);
    bool found = false;
    for (const auto& [at, value] : manifest::repairs(*repaired))
      found = found || (at == seq && value == repair);
    check(found);
  }

  // A guide appended to itself: refused, or bytes that read with both copies of the steps.
  if (auto appended = manifest::appended(text, written.manifest)) {
    const manifest::Loaded both = reads_back(appended->bytes);
    check(both.manifest.steps.size() == 2 * written.manifest.steps.size());
    check(appended->renames.size() == written.manifest.steps.size());
  }
  return 0;
}
