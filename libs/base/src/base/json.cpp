#include "base/json.hpp"

#include "base/json_fields.hpp"

#include "base/unicode.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <type_traits>

namespace base::json {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// A byte iterator that remembers the furthest byte the lexer looked at, so a refusal made by
// our own handler (depth, duplicates) can say where reading stopped.
struct CountingIterator {
  using iterator_category = std::forward_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  const char* p = nullptr;
  const char** furthest = nullptr;

  reference operator*() const {
    if (p >= *furthest) *furthest = p + 1;
    return *p;
  }
  CountingIterator& operator++() {
    ++p;
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator old = *this;
    ++p;
    return old;
  }
  friend bool operator==(const CountingIterator& a, const CountingIterator& b) { return a.p == b.p; }
  friend bool operator!=(const CountingIterator& a, const CountingIterator& b) { return a.p != b.p; }
};

void append_pointer_token(std::string& pointer, std::string_view token) {
  pointer += '/';
  for (char c : token) {
    if (c == '~') {
      pointer += "~0";
    } else if (c == '/') {
      pointer += "~1";
    } else {
      pointer += c;
    }
  }
}

template <class J>
class Builder {
 public:
  using number_integer_t = typename J::number_integer_t;
  using number_unsigned_t = typename J::number_unsigned_t;
  using number_float_t = typename J::number_float_t;
  using string_t = typename J::string_t;
  using binary_t = typename J::binary_t;

  explicit Builder(const ReadOptions& options) : options_(options) {}

  bool null() { return place(J(nullptr)) != nullptr; }
  bool boolean(bool v) { return place(J(v)) != nullptr; }
  bool number_integer(number_integer_t v) { return place(J(v)) != nullptr; }
  bool number_unsigned(number_unsigned_t v) { return place(J(v)) != nullptr; }
  bool number_float(number_float_t v, const string_t&) { return place(J(v)) != nullptr; }
  bool string(string_t& v) { return place(J(std::move(v))) != nullptr; }
  bool binary(binary_t&) { return fail("binary values are not JSON"); }

  bool start_object(std::size_t) { return open(J::object(), true); }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(J::array(), false); }
  bool end_array() { return close(); }

  bool key(string_t& k) {
    Frame& f = frames_.back();
    if (f.container->contains(k)) {
      Duplicates d = options_.duplicates_of_key ? options_.duplicates_of_key(f.pointer, k) : f.duplicates;
      if (d == Duplicates::refuse) return fail("duplicate field `" + k + "`");
    }
    f.key = std::move(k);
    return true;
  }

  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) {
    if (!failed_) {
      failed_ = true;
      error_ = ReadError{ex.what(), position};
      from_lexer_ = true;
    }
    return false;
  }

  J take() { return std::move(root_); }
  bool failed() const { return failed_; }
  bool from_lexer() const { return from_lexer_; }
  ReadError error() const { return error_; }

 private:
  struct Frame {
    J* container;
    Duplicates duplicates;
    std::string key;
    std::string pointer;  // kept only when a per-object or per-key choice is asked for
  };

  bool fail(std::string message) {
    if (!failed_) {
      failed_ = true;
      error_ = ReadError{std::move(message), 0};
    }
    return false;
  }

  J* place(J&& v) {
    if (frames_.empty()) {
      root_ = std::move(v);
      return &root_;
    }
    Frame& f = frames_.back();
    if (f.container->is_array()) {
      f.container->push_back(std::move(v));
      return &f.container->back();
    }
    J& slot = (*f.container)[f.key];
    slot = std::move(v);
    return &slot;
  }

  bool open(J&& empty, bool is_object) {
    if (frames_.size() >= options_.max_depth) return fail("recursion limit exceeded");
    std::string pointer;
    if ((options_.duplicates_at || options_.duplicates_of_key) && !frames_.empty()) {
      const Frame& parent = frames_.back();
      pointer = parent.pointer;
      if (parent.container->is_array()) {
        append_pointer_token(pointer, std::to_string(parent.container->size()));
      } else {
        append_pointer_token(pointer, parent.key);
      }
    }
    Duplicates duplicates = options_.duplicates;
    if (is_object && options_.duplicates_at) duplicates = options_.duplicates_at(pointer);
    J* slot = place(std::move(empty));
    frames_.push_back(Frame{slot, duplicates, {}, std::move(pointer)});
    return true;
  }

  bool close() {
    frames_.pop_back();
    return true;
  }

  const ReadOptions& options_;
  J root_;
  std::vector<Frame> frames_;
  bool failed_ = false;
  bool from_lexer_ = false;
  ReadError error_;
};

template <class J>
std::expected<J, ReadError> parse_as(std::string_view text, const ReadOptions& options) {
  std::size_t skipped = 0;
  if (text.starts_with(kBom)) {
    if (!options.allow_bom) return std::unexpected(ReadError{"byte-order mark not allowed", 0});
    skipped = kBom.size();
    text.remove_prefix(kBom.size());
    // The parser below would skip a second mark silently.
    if (text.starts_with(kBom)) {
      return std::unexpected(ReadError{"byte-order mark not allowed", skipped});
    }
  }
  Builder<J> builder(options);
  const char* furthest = text.data();
  CountingIterator first{text.data(), &furthest};
  CountingIterator last{text.data() + text.size(), &furthest};
  bool ok = J::sax_parse(first, last, &builder, nlohmann::json::input_format_t::json, true, false);
  if (!ok || builder.failed()) {
    ReadError e = builder.error();
    if (e.message.empty()) e.message = "invalid JSON";
    if (!builder.from_lexer()) e.offset = static_cast<std::size_t>(furthest - text.data());
    e.offset += skipped;
    return std::unexpected(std::move(e));
  }
  return builder.take();
}

// ---- record reading helpers ------------------------------------------------------------

Error invalid_type(const Value& v, std::string_view expected) {
  return Error{"invalid type: " + describe(v) + ", expected " + std::string(expected)};
}

Error invalid_value(const Value& v, std::string_view expected) {
  return Error{"invalid value: " + describe(v) + ", expected " + std::string(expected)};
}

template <class T>
Result<T> as_unsigned(const Value& v, std::string_view name) {
  if (v.is_number_unsigned()) {
    std::uint64_t n = v.get<std::uint64_t>();
    if (n > std::numeric_limits<T>::max()) return std::unexpected(invalid_value(v, name));
    return static_cast<T>(n);
  }
  if (v.is_number_integer()) {
    // Only "-" literals read as signed, so a signed value is never an unsigned one, "-0" too.
    if (v.get<std::int64_t>() < 0) return std::unexpected(invalid_value(v, name));
    return std::unexpected(Error{"invalid value: signed integer `" + std::to_string(v.get<std::int64_t>()) +
                                 "`, expected " + std::string(name)});
  }
  return std::unexpected(invalid_type(v, name));
}

template <class T>
Result<T> as_signed(const Value& v, std::string_view name) {
  if (v.is_number_unsigned()) {
    std::uint64_t n = v.get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
      return std::unexpected(invalid_value(v, name));
    }
    return static_cast<T>(n);
  }
  if (v.is_number_integer()) {
    std::int64_t n = v.get<std::int64_t>();
    if (n < std::numeric_limits<T>::min() || n > std::numeric_limits<T>::max()) {
      return std::unexpected(invalid_value(v, name));
    }
    return static_cast<T>(n);
  }
  return std::unexpected(invalid_type(v, name));
}

// ---- writers ---------------------------------------------------------------------------

void newline(std::string& out, int indent) {
  out += '\n';
  out.append(static_cast<std::size_t>(indent) * 2, ' ');
}

template <class J>
std::expected<void, WriteError> write_value(std::string& out, const J& v, Style style, int indent) {
  const bool pretty = style == Style::pretty;
  switch (v.type()) {
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded:
      out += "null";
      return {};
    case nlohmann::json::value_t::boolean:
      out += v.template get<bool>() ? "true" : "false";
      return {};
    case nlohmann::json::value_t::number_unsigned:
      append_unsigned(out, v.template get<std::uint64_t>());
      return {};
    case nlohmann::json::value_t::number_integer:
      append_signed(out, v.template get<std::int64_t>());
      return {};
    case nlohmann::json::value_t::number_float:
      return append_double(out, v.template get<double>());
    case nlohmann::json::value_t::string:
      return append_string(out, v.template get_ref<const std::string&>());
    case nlohmann::json::value_t::binary:
      // Binary values never come from JSON text and have no JSON form.
      return std::unexpected(WriteError::invalid_utf8);
    case nlohmann::json::value_t::array: {
      if (v.empty()) {
        out += "[]";
        return {};
      }
      out += '[';
      bool first = true;
      for (const auto& e : v) {
        if (!first) out += ',';
        first = false;
        if (pretty) newline(out, indent + 1);
        auto r = write_value(out, e, style, indent + 1);
        if (!r) return r;
      }
      if (pretty) newline(out, indent);
      out += ']';
      return {};
    }
    case nlohmann::json::value_t::object: {
      if (v.empty()) {
        out += "{}";
        return {};
      }
      out += '{';
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out += ',';
        first = false;
        if (pretty) newline(out, indent + 1);
        auto k = append_string(out, it.key());
        if (!k) return k;
        out += pretty ? ": " : ":";
        auto r = write_value(out, it.value(), style, indent + 1);
        if (!r) return r;
      }
      if (pretty) newline(out, indent);
      out += '}';
      return {};
    }
  }
  return {};
}

template <class J>
std::expected<std::string, WriteError> write_as(const J& v, Style style) {
  std::string out;
  auto r = write_value(out, v, style, 0);
  if (!r) return std::unexpected(r.error());
  return out;
}

}  // namespace

std::string describe(const Value& v) {
  switch (v.type()) {
    case Value::value_t::null:
    case Value::value_t::discarded:
      return "null";
    case Value::value_t::boolean:
      return v.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Value::value_t::number_unsigned:
      return "integer `" + std::to_string(v.get<std::uint64_t>()) + "`";
    case Value::value_t::number_integer:
      return "integer `" + std::to_string(v.get<std::int64_t>()) + "`";
    case Value::value_t::number_float: {
      std::string s;
      double d = v.get<double>();
      if (std::isnan(d)) {
        s = "NaN";
      } else if (std::isinf(d)) {
        s = d < 0 ? "-inf" : "inf";
      } else {
        (void)append_double(s, d);
      }
      return "floating point `" + s + "`";
    }
    case Value::value_t::string:
      return "string \"" + v.get_ref<const std::string&>() + "\"";
    case Value::value_t::array:
      return "sequence";
    case Value::value_t::object:
      return "map";
    case Value::value_t::binary:
      return "byte array";
  }
  return "value";
}

std::expected<Value, ReadError> parse(std::string_view text, const ReadOptions& options) {
  return parse_as<Value>(text, options);
}

std::expected<Ordered, ReadError> parse_ordered(std::string_view text, const ReadOptions& options) {
  return parse_as<Ordered>(text, options);
}

Result<bool> as_bool(const Value& v) {
  if (!v.is_boolean()) return std::unexpected(invalid_type(v, "a boolean"));
  return v.get<bool>();
}

Result<std::string> as_string(const Value& v) {
  if (!v.is_string()) return std::unexpected(invalid_type(v, "a string"));
  return v.get<std::string>();
}

Result<std::uint8_t> as_u8(const Value& v) { return as_unsigned<std::uint8_t>(v, "u8"); }
Result<std::uint16_t> as_u16(const Value& v) { return as_unsigned<std::uint16_t>(v, "u16"); }
Result<std::uint32_t> as_u32(const Value& v) { return as_unsigned<std::uint32_t>(v, "u32"); }
Result<std::uint64_t> as_u64(const Value& v) { return as_unsigned<std::uint64_t>(v, "u64"); }
Result<std::int32_t> as_i32(const Value& v) { return as_signed<std::int32_t>(v, "i32"); }
Result<std::int64_t> as_i64(const Value& v) { return as_signed<std::int64_t>(v, "i64"); }

Result<double> as_f64(const Value& v) {
  if (v.is_number_unsigned()) return static_cast<double>(v.get<std::uint64_t>());
  if (v.is_number_integer()) return static_cast<double>(v.get<std::int64_t>());
  if (v.is_number_float()) return v.get<double>();
  return std::unexpected(invalid_type(v, "f64"));
}

Result<Value> as_any(const Value& v) { return v; }

Result<Value> as_object(const Value& v) {
  if (!v.is_object()) return std::unexpected(invalid_type(v, "a map"));
  return v;
}

namespace detail {

Error list_length_error(std::size_t n, std::size_t min, std::size_t max) {
  std::string expected;
  if (max == static_cast<std::size_t>(-1)) {
    expected = "at least " + std::to_string(min) + " elements";
  } else if (min == 0) {
    expected = "at most " + std::to_string(max) + " elements";
  } else if (min == max) {
    expected = std::to_string(min) + " elements";
  } else {
    expected = std::to_string(min) + " to " + std::to_string(max) + " elements";
  }
  return Error{"invalid length " + std::to_string(n) + ", expected " + expected};
}

Error not_a_list(const Value& v) { return invalid_type(v, "a sequence"); }

Error enum_error(const Value& v, const std::vector<std::string_view>& names) {
  std::string expected;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) expected += ", ";
    expected += "`" + std::string(names[i]) + "`";
  }
  if (v.is_string()) {
    return Error{"unknown variant `" + v.get_ref<const std::string&>() + "`, expected one of " + expected};
  }
  if (v.is_object() && v.size() == 1) {
    if (!v.begin().value().is_null()) return invalid_type(v.begin().value(), "unit variant");
    return Error{"unknown variant `" + v.begin().key() + "`, expected one of " + expected};
  }
  return invalid_type(v, "a variant name");
}

Error missing_field(std::string_view field) { return Error{"missing field `" + std::string(field) + "`"}; }

Error invalid_type(const Value& v, std::string_view expected) { return json::invalid_type(v, expected); }

Error unknown_field(std::string_view key, const std::vector<std::string_view>& declared) {
  std::string expected;
  for (std::size_t i = 0; i < declared.size(); ++i) {
    if (i > 0) expected += ", ";
    expected += "`" + std::string(declared[i]) + "`";
  }
  std::string message = "unknown field `" + std::string(key) + "`, ";
  message += declared.empty() ? "there are no fields" : "expected one of " + expected;
  return Error{message};
}

Error record_length(std::size_t n, std::string_view name, std::size_t least, std::size_t most) {
  std::string expected = least == most ? std::to_string(most) + " elements"
                                       : std::to_string(least) + " to " + std::to_string(most) + " elements";
  return Error{"invalid length " + std::to_string(n) + ", expected struct " + std::string(name) + " with " +
               expected};
}

namespace {

std::string unescape_token(std::string_view token) {
  std::string out;
  for (std::size_t i = 0; i < token.size(); ++i) {
    if (token[i] == '~' && i + 1 < token.size()) {
      out += token[i + 1] == '1' ? '/' : '~';
      ++i;
    } else {
      out += token[i];
    }
  }
  return out;
}

std::optional<std::size_t> index_of(std::string_view token) {
  // Only the form an array index takes: "08" is a key, never place 8.
  if (token.empty() || token.size() > 9 || (token.size() > 1 && token[0] == '0')) return std::nullopt;
  std::size_t n = 0;
  for (char c : token) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::size_t>(c - '0');
  }
  return n;
}

}  // namespace

Duplicates repeats_at(const Node& root, std::string_view pointer, std::string_view key, Duplicates elsewhere) {
  const Node* node = &root;
  while (node != nullptr && !pointer.empty()) {
    pointer.remove_prefix(1);  // the "/" before each token
    const std::size_t end = pointer.find('/');
    const std::string token = unescape_token(pointer.substr(0, end));
    pointer = end == std::string_view::npos ? std::string_view{} : pointer.substr(end);
    switch (node->kind) {
      case Node::Kind::list:
      case Node::Kind::map:
        node = &node->element();
        break;
      case Node::Kind::free:
        break;
      case Node::Kind::record: {
        const Node* next = nullptr;
        for (const auto& [name, child] : node->fields) {
          if (name == token) next = &child();
        }
        if (next == nullptr && node->array_form) {
          // A member by its place in the array form.
          if (auto i = index_of(token); i && *i < node->fields.size()) next = &node->fields[*i].second();
        }
        node = next;
        break;
      }
      case Node::Kind::scalar:
        node = nullptr;
        break;
    }
  }
  if (node == nullptr) return elsewhere;
  switch (node->kind) {
    case Node::Kind::free:
    case Node::Kind::map:
      return Duplicates::last_wins;
    case Node::Kind::record:
      switch (node->repeats) {
        case Repeats::refused:
          return Duplicates::refuse;
        case Repeats::last_kept:
          return Duplicates::last_wins;
        case Repeats::declared_refused:
          for (const auto& [name, child] : node->fields)
            if (name == key) return Duplicates::refuse;
          return Duplicates::last_wins;
      }
      return Duplicates::refuse;
    default:
      return elsewhere;
  }
}

Error null_refused(std::string_view field) {
  return Error{"invalid type: null, expected a value for field `" + std::string(field) + "`"};
}

}  // namespace detail

std::string_view code(WriteError e) {
  switch (e) {
    case WriteError::non_finite:
      return "nonFinite";
    case WriteError::invalid_utf8:
      return "invalidUtf8";
  }
  return "unknown";
}

std::expected<std::string, WriteError> write(const Value& v, Style style) { return write_as(v, style); }
std::expected<std::string, WriteError> write(const Ordered& v, Style style) { return write_as(v, style); }

std::expected<void, WriteError> append_string(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  // Bytes written as themselves go out a run at a time between escapes, not one by one: a
  // document of tens of MiB is mostly such runs.
  const std::size_t kept = out.size();
  out.reserve(kept + s.size() + 2);
  out += '"';
  std::size_t run = 0;
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      auto decoded = unicode::decode_at(s, i);
      if (!decoded) {
        out.resize(kept);
        return std::unexpected(WriteError::invalid_utf8);
      }
      i += decoded->length;
      continue;
    }
    if (c >= 0x20 && c != '"' && c != '\\') {
      ++i;
      continue;
    }
    out.append(s, run, i - run);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
    run = ++i;
  }
  out.append(s, run);
  out += '"';
  return {};
}

// Shortest round-trip digits from std::to_chars, laid out by one rule: exponent form when the
// magnitude is below 1e-7 or at least 1e21 ("1e21", "1.5e-8"), otherwise plain decimals with
// ".0" on whole values.
std::expected<void, WriteError> append_double(std::string& out, double d) {
  if (!std::isfinite(d)) return std::unexpected(WriteError::non_finite);
  if (d == 0) {
    out += std::signbit(d) ? "-0.0" : "0.0";
    return {};
  }
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  bool negative = false;
  if (sci.front() == '-') {
    negative = true;
    sci.remove_prefix(1);
  }
  std::size_t e_pos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_pos)) {
    if (c != '.') digits += c;
  }
  int exponent = 0;
  std::string_view exp_text = sci.substr(e_pos + 1);
  if (exp_text.front() == '+') exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);

  if (negative) out += '-';
  double magnitude = std::fabs(d);
  if (magnitude < 1e-7 || magnitude >= 1e21) {
    out += digits[0];
    if (digits.size() > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += 'e';
    out += std::to_string(exponent);
    return {};
  }
  const int n = static_cast<int>(digits.size());
  if (exponent < 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out += digits;
  } else if (exponent + 1 >= n) {
    out += digits;
    out.append(static_cast<std::size_t>(exponent + 1 - n), '0');
    out += ".0";
  } else {
    out.append(digits, 0, static_cast<std::size_t>(exponent + 1));
    out += '.';
    out.append(digits, static_cast<std::size_t>(exponent + 1));
  }
  return {};
}

void append_unsigned(std::string& out, std::uint64_t n) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, res.ptr);
}

void append_signed(std::string& out, std::int64_t n) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, res.ptr);
}

}  // namespace base::json
