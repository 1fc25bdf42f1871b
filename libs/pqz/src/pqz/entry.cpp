#include "pqz/entry.hpp"

#include <algorithm>
#include <optional>

#include "base/ascii.hpp"
#include "pqz/contract.hpp"

namespace pqz::entry {
namespace {

using contract::contract;
using contract::IdKind;
using contract::Shaped;

bool is_id(std::string_view text, IdKind kind) {
  if (text.size() != contract().id_shape(kind).lowercase_hex_digits) return false;
  return std::all_of(text.begin(), text.end(), base::ascii::is_lower_hex_digit);
}

// The id in `name` when it has the shape, else none.
std::optional<std::string_view> shaped_id(std::string_view name, const Shaped& shape) {
  if (!name.starts_with(shape.prefix)) return std::nullopt;
  std::string_view rest = name.substr(shape.prefix.size());
  if (!rest.ends_with(shape.suffix)) return std::nullopt;
  std::string_view id = rest.substr(0, rest.size() - shape.suffix.size());
  if (!is_id(id, shape.id)) return std::nullopt;
  return id;
}

std::string joined(const Shaped& shape, std::string_view id) {
  std::string name;
  name.reserve(shape.prefix.size() + id.size() + shape.suffix.size());
  name += shape.prefix;
  name += id;
  name += shape.suffix;
  return name;
}

}  // namespace

std::string Entry::name() const {
  const auto& entries = contract().entries;
  struct Namer {
    const contract::Entries& e;
    std::string operator()(const Mimetype&) const { return e.mimetype.name; }
    std::string operator()(const Envelope&) const { return e.envelope.name; }
    std::string operator()(const Guide& g) const { return joined(e.guide, g.id); }
    std::string operator()(const Media& m) const { return joined(e.media, m.sha256); }
    std::string operator()(const Cover& c) const { return joined(e.cover, c.id); }
  };
  return std::visit(Namer{entries}, kind);
}

std::expected<Entry, NameFault> read_entry_name(std::string_view name) {
  if (name.empty()) return std::unexpected(NameFault::unprintable);
  for (char c : name) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b > 0x7E) return std::unexpected(NameFault::unprintable);
  }
  if (name.find('\\') != std::string_view::npos) return std::unexpected(NameFault::backslash);
  if (name.front() == '/') return std::unexpected(NameFault::rooted);
  if (name.size() >= 2 && base::ascii::is_alpha(name[0]) && name[1] == ':')
    return std::unexpected(NameFault::drive);
  for (std::size_t start = 0;;) {
    std::size_t end = name.find('/', start);
    std::string_view piece =
        name.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (piece == "..") return std::unexpected(NameFault::parent);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }

  const auto& entries = contract().entries;
  if (name == entries.mimetype.name) return Entry{Entry::Mimetype{}};
  if (name == entries.envelope.name) return Entry{Entry::Envelope{}};
  if (auto id = shaped_id(name, entries.guide)) return Entry{Entry::Guide{std::string(*id)}};
  if (auto digest = shaped_id(name, entries.media)) return Entry{Entry::Media{std::string(*digest)}};
  if (auto id = shaped_id(name, entries.cover)) return Entry{Entry::Cover{std::string(*id)}};
  return std::unexpected(NameFault::unknown);
}

std::string media_name(std::string_view sha256) { return Entry{Entry::Media{std::string(sha256)}}.name(); }

bool is_guide_id(std::string_view text) { return is_id(text, IdKind::guideId); }

bool is_sha256(std::string_view text) { return is_id(text, IdKind::sha256); }

}  // namespace pqz::entry
