// The guide list, read straight from the parser's events into its records. A list may be 64 MiB,
// and the table reader would first build the whole JSON value and then copy every text out of it,
// which takes about three times a plain parse; this reader keeps the same rules as the field
// tables of GuideList and GuideSummary (the tests hold the two side by side) without the value.
#include <nlohmann/json.hpp>

#include <array>
#include <limits>

#include "library_client/wire.hpp"

namespace library_client::wire {

namespace json = base::json;

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
// As the strict reader's default: one container opened inside 128 others fails.
constexpr std::size_t kMaxDepth = 128;

// The summary's keys by their place in its table; then the list's own and any other.
enum class Key : std::size_t { id, title, steps, updatedAt, etag, coverHash, guides, unknown };
constexpr std::array<std::string_view, 6> kKeys = {"id", "title", "steps", "updatedAt", "etag", "coverHash"};

class Reader {
 public:
  using number_integer_t = json::Value::number_integer_t;
  using number_unsigned_t = json::Value::number_unsigned_t;
  using number_float_t = json::Value::number_float_t;
  using string_t = json::Value::string_t;
  using binary_t = json::Value::binary_t;

  bool null() { return scalar(json::Value(nullptr)); }
  bool boolean(bool v) { return scalar(json::Value(v)); }
  bool number_integer(number_integer_t v) { return scalar(json::Value(v)); }
  bool number_float(number_float_t v, const string_t&) { return scalar(json::Value(v)); }
  bool binary(binary_t&) { return fail("binary values are not JSON"); }

  bool number_unsigned(number_unsigned_t v) {
    if (skipping_ == 0 && at_ == At::summary && pending_ == Key::steps) {
      if (v > std::numeric_limits<std::uint32_t>::max()) {
        return fail("invalid value: integer `" + std::to_string(v) + "`, expected u32");
      }
      summary_.steps = static_cast<std::uint32_t>(v);
      return taken();
    }
    return scalar(json::Value(v));
  }

  bool string(string_t& v) {
    if (skipping_ == 0 && at_ == At::summary && pending_ != Key::unknown) {
      switch (pending_) {
        case Key::id:
          if (auto parsed = GuideId::parse(v)) {
            summary_.id = std::move(*parsed);
            return taken();
          }
          return fail("not a guide id");
        case Key::etag:
        case Key::coverHash:
          if (auto parsed = Etag::parse(v)) {
            (pending_ == Key::etag ? summary_.etag : summary_.coverHash.emplace()) = std::move(*parsed);
            return taken();
          }
          return fail("not an etag");
        case Key::title:
          summary_.title = std::move(v);
          return taken();
        case Key::updatedAt:
          summary_.updatedAt = std::move(v);
          return taken();
        default:
          break;
      }
    }
    return scalar(json::Value(std::move(v)));
  }

  bool start_object(std::size_t) {
    if (!open()) return false;
    if (skipping_ > 0) return ++skipping_, true;
    switch (at_) {
      case At::top:
        at_ = At::root;
        return true;
      case At::root:
        return pending_ == Key::unknown ? skip() : mistyped("map", "a sequence");
      case At::done:
        return true;
      case At::guides:
        at_ = At::summary;
        summary_ = GuideSummary{};
        seen_ = {};
        return true;
      case At::summary:
        return pending_ == Key::unknown ? skip() : mistyped("map", expected(pending_));
    }
    return true;
  }

  bool start_array(std::size_t) {
    if (!open()) return false;
    if (skipping_ > 0) return ++skipping_, true;
    switch (at_) {
      case At::top:
        return mistyped("sequence", "struct GuideList");
      case At::root:
        if (pending_ == Key::unknown) return skip();
        at_ = At::guides;
        return true;
      case At::done:
        return true;
      case At::guides:
        return mistyped("sequence", "struct GuideSummary");
      case At::summary:
        return pending_ == Key::unknown ? skip() : mistyped("sequence", expected(pending_));
    }
    return true;
  }

  bool key(string_t& k) {
    if (skipping_ > 0) return true;
    if (at_ == At::root) {
      if (k != "guides") {
        pending_ = Key::unknown;
        return true;
      }
      if (guides_seen_) return fail("duplicate field `guides`");
      guides_seen_ = true;
      pending_ = Key::guides;
      return true;
    }
    pending_ = Key::unknown;
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
      if (kKeys[i] != k) continue;
      if (seen_[i]) return fail("duplicate field `" + k + "`");
      seen_[i] = true;
      pending_ = static_cast<Key>(i);
    }
    return true;
  }

  bool end_object() {
    --depth_;
    if (skipping_ > 0) return --skipping_, true;
    if (at_ == At::root) {
      if (!guides_seen_) return fail("missing field `guides`");
      at_ = At::done;
      return true;
    }
    // A summary: every key but coverHash is required, checked in the table's order.
    for (std::size_t i = 0; i < static_cast<std::size_t>(Key::coverHash); ++i) {
      if (!seen_[i]) return fail("missing field `" + std::string(kKeys[i]) + "`");
    }
    list_.guides.push_back(std::move(summary_));
    at_ = At::guides;
    return true;
  }

  bool end_array() {
    --depth_;
    if (skipping_ > 0) return --skipping_, true;
    at_ = At::root;
    pending_ = Key::unknown;
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
    if (!error_) error_ = json::Error{ex.what()};
    return false;
  }

  json::Result<GuideList> take() {
    if (error_) return std::unexpected(std::move(*error_));
    return std::move(list_);
  }

 private:
  enum class At { top, root, guides, summary, done };

  bool fail(std::string message) {
    if (!error_) error_ = json::Error{std::move(message)};
    return false;
  }

  bool open() {
    if (depth_ >= kMaxDepth) return fail("recursion limit exceeded");
    ++depth_;
    return true;
  }

  bool skip() {
    skipping_ = 1;
    return true;
  }

  bool taken() {
    pending_ = Key::unknown;
    return true;
  }

  static std::string_view expected(Key k) {
    return k == Key::steps ? "u32" : k == Key::coverHash ? "a string or null" : "a string";
  }

  bool mistyped(std::string_view what, std::string_view want) {
    return fail("invalid type: " + std::string(what) + ", expected " + std::string(want));
  }

  // A scalar where it is not taken: skipped under an unknown key, else of the wrong kind.
  bool scalar(const json::Value& v) {
    if (skipping_ > 0) return true;
    switch (at_) {
      case At::top:
        return fail("invalid type: " + json::describe(v) + ", expected struct GuideList");
      case At::root:
        if (pending_ == Key::unknown) return true;
        return fail("invalid type: " + json::describe(v) + ", expected a sequence");
      case At::guides:
        return fail("invalid type: " + json::describe(v) + ", expected struct GuideSummary");
      case At::summary:
        if (pending_ == Key::unknown) return true;
        if (pending_ == Key::coverHash && v.is_null()) {
          summary_.coverHash.reset();
          return taken();
        }
        // A negative integer is a number of the wrong value for the step count, as the table says.
        return fail("invalid " +
                    std::string(pending_ == Key::steps && v.is_number_integer() ? "value" : "type") + ": " +
                    json::describe(v) + ", expected " + std::string(expected(pending_)));
      case At::done:
        return true;
    }
    return true;
  }

  At at_ = At::top;
  std::size_t depth_ = 0;
  std::size_t skipping_ = 0;  // containers open under a skipped key
  Key pending_ = Key::unknown;
  bool guides_seen_ = false;
  std::array<bool, 6> seen_{};
  GuideSummary summary_;
  GuideList list_;
  std::optional<json::Error> error_;
};

}  // namespace

template <>
json::Result<GuideList> read<GuideList>(std::string_view body) {
  if (body.starts_with(kBom)) return std::unexpected(json::Error{"byte-order mark not allowed"});
  Reader reader;
  const bool ok =
      json::Value::sax_parse(body.begin(), body.end(), &reader, nlohmann::json::input_format_t::json, true);
  auto got = reader.take();
  if (!ok && got) return std::unexpected(json::Error{"invalid JSON"});
  return got;
}

}  // namespace library_client::wire
