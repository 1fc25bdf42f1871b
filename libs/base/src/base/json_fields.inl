// Templates of the field tables; included at the end of base/json_fields.hpp.
#pragma once

namespace base::json {

namespace detail {

template <class T>
concept readable = requires(const Value& v) { Io<T>::read(v); };

Error invalid_type(const Value& v, std::string_view expected);
Error unknown_field(std::string_view key, const std::vector<std::string_view>& declared);
Error record_length(std::size_t n, std::string_view name, std::size_t least, std::size_t most);
Duplicates repeats_at(const Node& root, std::string_view pointer, std::string_view key, Duplicates elsewhere);

inline const Node& scalar_node() {
  static const Node n{};
  return n;
}
inline const Node& free_node() {
  static const Node n = [] {
    Node made;
    made.kind = Node::Kind::free;
    return made;
  }();
  return n;
}

inline Node container_node(Node::Kind kind, const Node& (*element)()) {
  Node made;
  made.kind = kind;
  made.element = element;
  return made;
}

template <class T>
inline constexpr bool is_variant = false;
template <class... A>
inline constexpr bool is_variant<std::variant<A...>> = true;

}  // namespace detail

// ---- Scalars -------------------------------------------------------------------------------

template <class T>
concept JsonScalar = std::same_as<T, bool> || std::same_as<T, std::string> || std::same_as<T, std::uint8_t> ||
                     std::same_as<T, std::uint16_t> || std::same_as<T, std::uint32_t> ||
                     std::same_as<T, std::uint64_t> || std::same_as<T, std::int32_t> ||
                     std::same_as<T, std::int64_t> || std::same_as<T, double>;

template <JsonScalar T>
struct Io<T> {
  static Result<T> read(const Value& v) {
    if constexpr (std::same_as<T, bool>) return as_bool(v);
    if constexpr (std::same_as<T, std::string>) return as_string(v);
    if constexpr (std::same_as<T, std::uint8_t>) return as_u8(v);
    if constexpr (std::same_as<T, std::uint16_t>) return as_u16(v);
    if constexpr (std::same_as<T, std::uint32_t>) return as_u32(v);
    if constexpr (std::same_as<T, std::uint64_t>) return as_u64(v);
    if constexpr (std::same_as<T, std::int32_t>) return as_i32(v);
    if constexpr (std::same_as<T, std::int64_t>) return as_i64(v);
    if constexpr (std::same_as<T, double>) return as_f64(v);
  }
  template <class J>
  static J write(const T& t, NonFinite rule) {
    if constexpr (std::same_as<T, double>) {
      if (rule == NonFinite::zeroed && !std::isfinite(t)) return J(0.0);
    }
    return J(t);
  }
  static bool holds_non_finite(const T& t) {
    if constexpr (std::same_as<T, double>) return !std::isfinite(t);
    return false;
  }
  static const Node& node() { return detail::scalar_node(); }
};

// Free JSON, kept whole.
template <>
struct Io<Value> {
  static Result<Value> read(const Value& v) { return v; }
  template <class J>
  static J write(const Value& v, NonFinite) {
    return J(v);
  }
  static bool holds_non_finite(const Value&) { return false; }
  static const Node& node() { return detail::free_node(); }
};

// ---- Enumerations by name ---------------------------------------------------------------------

template <NamedEnum E>
struct Io<E> {
  static Result<E> read(const Value& v) {
    const std::string* name = nullptr;
    if (v.is_string()) {
      name = &v.get_ref<const std::string&>();
    } else if (v.is_object() && v.size() == 1 && v.begin().value().is_null()) {
      name = &v.begin().key();
    }
    if (name != nullptr) {
      if (auto e = base::named<E>(*name)) return *e;
    }
    std::vector<std::string_view> all;
    for (const auto& entry : names_table<E>.entries) all.push_back(entry.second);
    return std::unexpected(detail::enum_error(v, all));
  }
  template <class J>
  static J write(const E& e, NonFinite) {
    return J(std::string(base::code_of(e)));
  }
  static bool holds_non_finite(const E&) { return false; }
  static const Node& node() { return detail::scalar_node(); }
};

// ---- Containers -----------------------------------------------------------------------------

template <class T>
struct Io<std::optional<T>> {
  static Result<std::optional<T>> read(const Value& v)
    requires detail::readable<T>
  {
    if (v.is_null()) return std::optional<T>{};
    auto r = Io<T>::read(v);
    if (!r) return std::unexpected(std::move(r.error()));
    return std::optional<T>{std::move(*r)};
  }
  template <class J>
  static J write(const std::optional<T>& o, NonFinite rule) {
    if (!o) return J(nullptr);
    if (rule == NonFinite::zeroed && Io<T>::holds_non_finite(*o)) return J(nullptr);
    return Io<T>::template write<J>(*o, rule);
  }
  static bool holds_non_finite(const std::optional<T>& o) { return o && Io<T>::holds_non_finite(*o); }
  static const Node& node() { return Io<T>::node(); }
};

template <class T>
struct Io<std::vector<T>> {
  static Result<std::vector<T>> read(const Value& v)
    requires detail::readable<T>
  {
    if (!v.is_array()) return std::unexpected(detail::not_a_list(v));
    std::vector<T> out;
    out.reserve(v.size());
    for (const auto& e : v) {
      auto r = Io<T>::read(e);
      if (!r) return std::unexpected(std::move(r.error()));
      out.push_back(std::move(*r));
    }
    return out;
  }
  template <class J>
  static J write(const std::vector<T>& list, NonFinite rule) {
    J out = J::array();
    for (const T& e : list) out.push_back(Io<T>::template write<J>(e, rule));
    return out;
  }
  static bool holds_non_finite(const std::vector<T>& list) {
    for (const T& e : list)
      if (Io<T>::holds_non_finite(e)) return true;
    return false;
  }
  static const Node& node() {
    static const Node n = detail::container_node(Node::Kind::list, &Io<T>::node);
    return n;
  }
};

template <class T>
struct Io<std::map<std::string, T>> {
  static Result<std::map<std::string, T>> read(const Value& v)
    requires detail::readable<T>
  {
    if (!v.is_object()) return std::unexpected(detail::invalid_type(v, "a map"));
    std::map<std::string, T> out;
    for (auto it = v.begin(); it != v.end(); ++it) {
      auto r = Io<T>::read(it.value());
      if (!r) return std::unexpected(std::move(r.error()));
      out.insert_or_assign(it.key(), std::move(*r));
    }
    return out;
  }
  template <class J>
  static J write(const std::map<std::string, T>& map, NonFinite rule) {
    J out = J::object();
    auto& members = out.template get_ref<typename J::object_t&>();
    if constexpr (requires { typename J::object_t::Container; }) {
      // An ordered object looks a key up by walking its members; the map's keys are distinct
      // and come in order, so each goes at the end unlooked-for (an archive's listing has
      // thousands).
      auto& listed = static_cast<typename J::object_t::Container&>(members);
      listed.reserve(map.size());
      for (const auto& [k, e] : map) listed.emplace_back(k, Io<T>::template write<J>(e, rule));
    } else {
      for (const auto& [k, e] : map)
        members.emplace_hint(members.end(), k, Io<T>::template write<J>(e, rule));
    }
    return out;
  }
  static bool holds_non_finite(const std::map<std::string, T>& map) {
    for (const auto& [k, e] : map)
      if (Io<T>::holds_non_finite(e)) return true;
    return false;
  }
  static const Node& node() {
    static const Node n = detail::container_node(Node::Kind::map, &Io<T>::node);
    return n;
  }
};

// ---- Records ----------------------------------------------------------------------------------

template <Described R>
struct Io<R> {
  static Result<R> read(const Value& v) { return fields_of<R>().read(v); }
  template <class J>
  static J write(const R& r, NonFinite) {
    return fields_of<R>().template write<J>(r);
  }
  static bool holds_non_finite(const R& r) { return fields_of<R>().holds_non_finite(r); }
  static const Node& node() { return fields_of<R>().node(); }
};

// Alternatives written as their own records; reading is the owner's (`FieldOptions::read`).
template <Described... A>
struct Io<std::variant<A...>> {
  template <class J>
  static J write(const std::variant<A...>& v, NonFinite rule) {
    return std::visit([rule](const auto& alt) { return Io<std::decay_t<decltype(alt)>>::template write<J>(alt, rule); },
                      v);
  }
  static bool holds_non_finite(const std::variant<A...>& v) {
    return std::visit([](const auto& alt) { return Io<std::decay_t<decltype(alt)>>::holds_non_finite(alt); }, v);
  }
  static const Node& node() { return detail::scalar_node(); }
};

// ---- Fields<R> --------------------------------------------------------------------------------

template <class R>
Fields<R>::Fields(std::string_view name, std::vector<Field<R>> fields, Form form)
    : name_(name), fields_(std::move(fields)), form_(form) {
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (!fields_[i].may_end_array()) least_ = i + 1;
  }
  node_.kind = Node::Kind::record;
  node_.repeats = form_.repeats;
  node_.array_form = form_.array_form;
  for (const auto& f : fields_) node_.fields.emplace_back(f.key, f.node);
}

template <class R>
bool Fields<R>::declares(std::string_view key) const {
  for (const auto& f : fields_)
    if (f.key == key) return true;
  return false;
}

template <class R>
Result<void> Fields<R>::read_into(const Value& v, R& into) const {
  if (v.is_object()) {
    if (form_.unknown == Unknown::refuse) {
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (declares(it.key())) continue;
        std::vector<std::string_view> declared;
        for (const auto& f : fields_) declared.push_back(f.key);
        return std::unexpected(detail::unknown_field(it.key(), declared));
      }
    }
    for (const auto& f : fields_) {
      auto it = v.find(f.key);
      auto r = f.read(it == v.end() ? nullptr : &*it, into);
      if (!r) return r;
    }
    return {};
  }
  if (v.is_array() && form_.array_form) {
    if (v.size() < least_ || v.size() > fields_.size()) {
      return std::unexpected(detail::record_length(v.size(), name_, least_, fields_.size()));
    }
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      auto r = fields_[i].read(i < v.size() ? &v[i] : nullptr, into);
      if (!r) return r;
    }
    return {};
  }
  return std::unexpected(detail::invalid_type(v, "struct " + std::string(name_)));
}

template <class R>
Result<R> Fields<R>::read(const Value& v) const {
  R r{};
  auto done = read_into(v, r);
  if (!done) return std::unexpected(std::move(done.error()));
  return r;
}

template <class R>
template <class J>
J Fields<R>::write(const R& r) const {
  J out = J::object();
  for (const auto& f : fields_) {
    if constexpr (std::same_as<J, Value>) {
      if (auto w = f.to_value(r, form_.non_finite)) out[std::string(f.key)] = std::move(*w);
    } else {
      if (auto w = f.to_ordered(r, form_.non_finite)) out[std::string(f.key)] = std::move(*w);
    }
  }
  return out;
}

template <class R>
bool Fields<R>::holds_non_finite(const R& r) const {
  for (const auto& f : fields_)
    if (f.non_finite && f.non_finite(r)) return true;
  return false;
}

// ---- field() and tag() ----------------------------------------------------------------------

namespace detail {

// Whether a member can be compared with the default: a container only when its elements can.
template <class M>
inline constexpr bool comparable = std::equality_comparable<M>;
template <class T>
inline constexpr bool comparable<std::optional<T>> = comparable<T>;
template <class T>
inline constexpr bool comparable<std::vector<T>> = comparable<T>;
template <class K, class T>
inline constexpr bool comparable<std::map<K, T>> = comparable<T>;
template <class... A>
inline constexpr bool comparable<std::variant<A...>> = (comparable<A> && ...);

template <class R>
const R& default_record() {
  static const R made{};
  return made;
}

template <class R, class M>
struct Member {
  using Inner = typename Unwrapped<M>::type;
  static constexpr bool optional = Unwrapped<M>::optional;

  M R::*member;
  FieldOptions<M> options;

  Result<Inner> read_inner(const Value& v) const {
    if (options.read != nullptr) return options.read(v);
    if constexpr (requires { Io<Inner>::read(v); }) {
      return Io<Inner>::read(v);
    } else {
      // A kind without a reader of its own (a variant, another module's type) names one.
      return std::unexpected(Error{"no reader for this field"});
    }
  }

  Result<void> read_to(const Value& v, R& into) const {
    auto r = read_inner(v);
    if (!r) return std::unexpected(std::move(r.error()));
    into.*member = std::move(*r);
    return {};
  }

  template <class J>
  std::optional<J> write(const R& r, NonFinite rule) const {
    const M& m = r.*member;
    if constexpr (comparable<M>) {
      if (options.written == Written::unless_default && m == default_record<R>().*member) return std::nullopt;
    }
    if (options.write == nullptr) {
      if constexpr (requires { Io<M>::template write<J>(m, rule); }) {
        return Io<M>::template write<J>(m, rule);
      } else {
        return J(nullptr);  // a kind without a writer of its own names one
      }
    }
    if constexpr (optional) {
      if (!m) return J(nullptr);
      if constexpr (requires(const Inner& i) { Io<Inner>::holds_non_finite(i); }) {
        if (rule == NonFinite::zeroed && Io<Inner>::holds_non_finite(*m)) return J(nullptr);
      }
      return J(options.write(*m));
    } else {
      return J(options.write(m));
    }
  }

  bool holds_non_finite(const R& r) const {
    if constexpr (requires(const M& m) { Io<M>::holds_non_finite(m); }) {
      return Io<M>::holds_non_finite(r.*member);
    }
    return false;
  }

  static const Node& node() {
    if constexpr (requires { Io<Inner>::node(); }) return Io<Inner>::node();
    return scalar_node();
  }
};

// One std::function target per signature, whatever member it serves: a lambda per field made
// std::function's whole machinery again for every member of every record, most of a build.
template <class Sig>
struct Thunk;
template <class Ret, class... A>
struct Thunk<Ret(A...)> {
  static constexpr std::size_t kRoom = 64;
  Ret (*call)(const std::byte* state, A... a);
  alignas(alignof(std::max_align_t)) std::byte state[kRoom];

  template <class S>
  static Thunk of(const S& s, Ret (*call)(const std::byte*, A...)) {
    static_assert(std::is_trivially_copyable_v<S> && sizeof(S) <= kRoom && alignof(S) <= alignof(std::max_align_t));
    Thunk t;
    t.call = call;
    ::new (static_cast<void*>(t.state)) S(s);
    return t;
  }
  template <class S>
  static const S& state_of(const std::byte* state) {
    return *std::launder(reinterpret_cast<const S*>(state));
  }
  Ret operator()(A... a) const { return call(state, std::forward<A>(a)...); }
};

// What a field's functions know: the member, how it may be missing, its key.
template <class R, class M>
struct Bound {
  Member<R, M> m;
  Presence presence;
  std::string_view key;

  static const Bound& of(const std::byte* state) { return Thunk<void()>::state_of<Bound>(state); }

  static Result<void> read(const std::byte* state, const Value* v, R& into) {
    const Bound& b = of(state);
    switch (b.presence) {
      case Presence::required:
        if (v == nullptr) return std::unexpected(missing_field(b.key));
        return b.m.read_to(*v, into);
      case Presence::optional:
      case Presence::omissible:
        if (v == nullptr) return {};
        if (v->is_null()) {
          into.*(b.m.member) = M{};
          return {};
        }
        return b.m.read_to(*v, into);
      case Presence::defaulted:
        if (v == nullptr) return {};
        if (v->is_null()) {
          // The reader's own words when it refuses null; ours when it would take it.
          auto r = b.m.read_inner(*v);
          if (!r) return std::unexpected(std::move(r.error()));
          return std::unexpected(null_refused(b.key));
        }
        return b.m.read_to(*v, into);
      case Presence::or_default:
        if (v == nullptr || v->is_null()) return {};
        return b.m.read_to(*v, into);
    }
    return {};
  }
  static std::optional<Value> to_value(const std::byte* state, const R& r, NonFinite rule) {
    return of(state).m.template write<Value>(r, rule);
  }
  static std::optional<Ordered> to_ordered(const std::byte* state, const R& r, NonFinite rule) {
    return of(state).m.template write<Ordered>(r, rule);
  }
  static bool non_finite(const std::byte* state, const R& r) { return of(state).m.holds_non_finite(r); }
};

template <class R>
struct Tagged {
  std::string_view value;

  static Result<void> read(const std::byte*, const Value*, R&) { return {}; }
  static std::optional<Value> to_value(const std::byte* state, const R&, NonFinite) {
    return Value(std::string(Thunk<void()>::state_of<Tagged>(state).value));
  }
  static std::optional<Ordered> to_ordered(const std::byte* state, const R&, NonFinite) {
    return Ordered(std::string(Thunk<void()>::state_of<Tagged>(state).value));
  }
  static bool non_finite(const std::byte*, const R&) { return false; }
};

template <class R, class S>
void bind(Field<R>& f, const S& s) {
  f.read = Thunk<Result<void>(const Value*, R&)>::of(s, &S::read);
  f.to_value = Thunk<std::optional<Value>(const R&, NonFinite)>::of(s, &S::to_value);
  f.to_ordered = Thunk<std::optional<Ordered>(const R&, NonFinite)>::of(s, &S::to_ordered);
  f.non_finite = Thunk<bool(const R&)>::of(s, &S::non_finite);
}

}  // namespace detail

template <class R, class M>
Field<R> field(std::string_view key, M R::*member, FieldOptions<M> options) {
  using Member = detail::Member<R, M>;
  const Presence presence =
      options.presence.value_or(Member::optional ? Presence::optional : Presence::required);
  Field<R> f;
  f.key = key;
  f.presence = presence;
  detail::bind(f, detail::Bound<R, M>{Member{member, options}, presence, key});
  f.node = &Member::node;
  return f;
}

template <class R>
Field<R> tag(std::string_view key, std::string_view value) {
  Field<R> f;
  f.key = key;
  f.presence = Presence::required;
  detail::bind(f, detail::Tagged<R>{value});
  f.node = &detail::scalar_node;
  return f;
}

// ---- Texts and repeated keys ----------------------------------------------------------------

template <class T>
Result<T> decode(std::string_view text, const ReadOptions& options) {
  auto v = parse(text, options);
  if (!v) return std::unexpected(Error{v.error().message});
  return Io<T>::read(*v);
}

template <class T>
std::function<Duplicates(std::string_view pointer, std::string_view key)> repeats_of(Duplicates elsewhere) {
  const Node* root = &Io<T>::node();
  return [root, elsewhere](std::string_view pointer, std::string_view key) {
    return detail::repeats_at(*root, pointer, key, elsewhere);
  };
}

}  // namespace base::json
