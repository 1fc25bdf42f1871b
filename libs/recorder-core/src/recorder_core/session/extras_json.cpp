#include "recorder_core/session/extras_json.hpp"

#include "base/expected.hpp"

namespace recorder_core::session::extras {

namespace {

namespace json = base::json;

const json::RecordShape CALLOUT{.name = "Callout", .fields = {"type", "id", "number", "x", "y", "label"}};
const json::RecordShape RECTANGLE{.name = "Rectangle",
                                  .fields = {"type", "id", "x", "y", "width", "height", "label"}};
const json::RecordShape ARROW{.name = "Arrow", .fields = {"type", "id", "x1", "y1", "x2", "y2", "label"}};
const json::RecordShape NOTE{.name = "Note", .fields = {"kind", "text"}};
const json::RecordShape LINK{.name = "Link", .fields = {"label", "url"}};
const json::RecordShape TEXT_STEP{
    .name = "TextStep", .fields = {"seq", "title", "description", "link", "notes", "uid"}, .least = 2};
const json::RecordShape TEXT_EDIT{
    .name = "TextEdit", .fields = {"title", "description", "link", "notes"}, .least = 1};

const json::Reader<std::string> STRING = json::as_string;
const json::Reader<double> NUMBER = json::as_f64;
const json::Reader<std::uint32_t> U32 = json::as_u32;
const json::Reader<std::uint64_t> U64 = json::as_u64;

// Reads the listed number fields into their slots, in order, stopping at the first refusal.
json::Result<void> numbers(const json::Record& r,
                           std::initializer_list<std::pair<const char*, double*>> fields) {
  for (auto [name, slot] : fields) {
    BASE_TAKE(n, r.required(name, NUMBER));
    *slot = n;
  }
  return {};
}

template <class T, class Form>
json::Result<T> read_with(const json::Value& v, const json::RecordShape& shape, Form&& form) {
  BASE_TAKE(r, json::Record::open(v, shape));
  return form(r);
}

#define TRY_INTO(slot, expr)                         \
  do {                                               \
    auto got_ = (expr);                              \
    if (!got_) return std::unexpected(got_.error()); \
    slot = std::move(*got_);                         \
  } while (false)

json::Result<Callout> read_callout(const json::Record& r) {
  Callout c;
  TRY_INTO(c.id, r.required("id", STRING));
  TRY_INTO(c.number, r.required("number", U32));
  auto n = numbers(r, {{"x", &c.x}, {"y", &c.y}});
  if (!n) return std::unexpected(n.error());
  TRY_INTO(c.label, r.required("label", STRING));
  return c;
}

json::Result<Rectangle> read_rectangle(const json::Record& r) {
  Rectangle k;
  TRY_INTO(k.id, r.required("id", STRING));
  auto n = numbers(r, {{"x", &k.x}, {"y", &k.y}, {"width", &k.width}, {"height", &k.height}});
  if (!n) return std::unexpected(n.error());
  TRY_INTO(k.label, r.required("label", STRING));
  return k;
}

json::Result<Arrow> read_arrow(const json::Record& r) {
  Arrow k;
  TRY_INTO(k.id, r.required("id", STRING));
  auto n = numbers(r, {{"x1", &k.x1}, {"y1", &k.y1}, {"x2", &k.x2}, {"y2", &k.y2}});
  if (!n) return std::unexpected(n.error());
  TRY_INTO(k.label, r.required("label", STRING));
  return k;
}

json::Result<NoteKind> read_note_kind(const json::Value& v) {
  if (v.is_string()) {
    const auto& s = v.get_ref<const std::string&>();
    if (s == "tip") return NoteKind::tip;
    if (s == "warning") return NoteKind::warning;
    return std::unexpected(
        json::Error{"unknown variant " + json::describe(v) + ", expected `tip` or `warning`"});
  }
  return std::unexpected(json::Error{"invalid type: " + json::describe(v) + ", expected `tip` or `warning`"});
}

const json::Reader<Link> LINK_READER = read_link;
const json::Reader<std::vector<Note>> NOTES_READER = read_notes;

void put_label_url(json::Ordered& o, const Link& l) {
  o["label"] = l.label;
  o["url"] = l.url;
}

}  // namespace

json::Ordered ordered_of(const Annotation& a) {
  json::Ordered o = json::Ordered::object();
  if (const auto* c = std::get_if<Callout>(&a)) {
    o["type"] = "callout";
    o["id"] = c->id;
    o["number"] = c->number;
    o["x"] = c->x;
    o["y"] = c->y;
    o["label"] = c->label;
  } else if (const auto* r = std::get_if<Rectangle>(&a)) {
    o["type"] = "rectangle";
    o["id"] = r->id;
    o["x"] = r->x;
    o["y"] = r->y;
    o["width"] = r->width;
    o["height"] = r->height;
    o["label"] = r->label;
  } else {
    const auto& w = std::get<Arrow>(a);
    o["type"] = "arrow";
    o["id"] = w.id;
    o["x1"] = w.x1;
    o["y1"] = w.y1;
    o["x2"] = w.x2;
    o["y2"] = w.y2;
    o["label"] = w.label;
  }
  return o;
}

json::Ordered ordered_of(const Note& n) {
  json::Ordered o = json::Ordered::object();
  o["kind"] = std::string(code(n.kind));
  o["text"] = n.text;
  return o;
}

json::Ordered ordered_of(const Link& l) {
  json::Ordered o = json::Ordered::object();
  put_label_url(o, l);
  return o;
}

json::Ordered ordered_of(const TextStep& t) {
  json::Ordered o = json::Ordered::object();
  o["seq"] = t.seq;
  o["title"] = t.title;
  o["description"] = t.description ? json::Ordered(*t.description) : json::Ordered(nullptr);
  o["link"] = t.link ? ordered_of(*t.link) : json::Ordered(nullptr);
  o["notes"] = ordered_of(t.notes);
  if (t.uid) o["uid"] = *t.uid;
  return o;
}

template <class T>
static json::Ordered ordered_list(const std::vector<T>& list) {
  json::Ordered o = json::Ordered::array();
  for (const T& e : list) o.push_back(ordered_of(e));
  return o;
}

json::Ordered ordered_of(const std::vector<Annotation>& list) { return ordered_list(list); }
json::Ordered ordered_of(const std::vector<Note>& list) { return ordered_list(list); }
json::Ordered ordered_of(const std::vector<TextStep>& list) { return ordered_list(list); }

// The sorted value holds exactly the keys and values of the ordered one.
json::Value value_of(const Annotation& a) { return json::Value(ordered_of(a)); }
json::Value value_of(const Note& n) { return json::Value(ordered_of(n)); }
json::Value value_of(const Link& l) { return json::Value(ordered_of(l)); }
json::Value value_of(const TextStep& t) { return json::Value(ordered_of(t)); }
json::Value value_of(const std::vector<Annotation>& list) { return json::Value(ordered_of(list)); }
json::Value value_of(const std::vector<Note>& list) { return json::Value(ordered_of(list)); }
json::Value value_of(const std::vector<TextStep>& list) { return json::Value(ordered_of(list)); }

json::Result<Annotation> read_annotation(const json::Value& v) {
  const json::Value* type = nullptr;
  if (v.is_object()) {
    const auto it = v.find("type");
    if (it != v.end()) type = &*it;
  } else if (v.is_array()) {
    if (!v.empty()) type = &v[0];
  } else {
    return std::unexpected(json::Error{"invalid type: " + json::describe(v) + ", expected an annotation"});
  }
  if (type == nullptr) return std::unexpected(json::Error{"missing field `type`"});
  const std::string* name = type->is_string() ? &type->get_ref<const std::string&>() : nullptr;
  if (name != nullptr && *name == "callout") return read_with<Annotation>(v, CALLOUT, read_callout);
  if (name != nullptr && *name == "rectangle") return read_with<Annotation>(v, RECTANGLE, read_rectangle);
  if (name != nullptr && *name == "arrow") return read_with<Annotation>(v, ARROW, read_arrow);
  return std::unexpected(json::Error{"unknown variant " + json::describe(*type) +
                                     ", expected one of `callout`, `rectangle`, `arrow`"});
}

json::Result<std::vector<Annotation>> read_annotations(const json::Value& v) {
  return json::list_of<Annotation>(read_annotation)(v);
}

json::Result<Note> read_note(const json::Value& v) {
  return read_with<Note>(v, NOTE, [](const json::Record& r) -> json::Result<Note> {
    Note n;
    TRY_INTO(n.kind, r.required<NoteKind>("kind", read_note_kind));
    TRY_INTO(n.text, r.required("text", STRING));
    return n;
  });
}

json::Result<std::vector<Note>> read_notes(const json::Value& v) { return json::list_of<Note>(read_note)(v); }

json::Result<Link> read_link(const json::Value& v) {
  return read_with<Link>(v, LINK, [](const json::Record& r) -> json::Result<Link> {
    Link l;
    TRY_INTO(l.label, r.required("label", STRING));
    TRY_INTO(l.url, r.required("url", STRING));
    return l;
  });
}

json::Result<TextStep> read_text_step(const json::Value& v) {
  return read_with<TextStep>(v, TEXT_STEP, [](const json::Record& r) -> json::Result<TextStep> {
    TextStep t;
    TRY_INTO(t.seq, r.required("seq", U64));
    TRY_INTO(t.title, r.required("title", STRING));
    TRY_INTO(t.description, r.optional("description", STRING));
    TRY_INTO(t.link, r.optional("link", LINK_READER));
    TRY_INTO(t.notes, r.defaulted("notes", NOTES_READER, std::vector<Note>{}));
    TRY_INTO(t.uid, r.optional("uid", STRING));
    return t;
  });
}

json::Result<std::vector<TextStep>> read_text_steps(const json::Value& v) {
  return json::list_of<TextStep>(read_text_step)(v);
}

json::Result<TextEdit> read_text_edit(const json::Value& v) {
  return read_with<TextEdit>(v, TEXT_EDIT, [](const json::Record& r) -> json::Result<TextEdit> {
    TextEdit e;
    TRY_INTO(e.title, r.required("title", STRING));
    TRY_INTO(e.description, r.optional("description", STRING));
    TRY_INTO(e.link, r.optional("link", LINK_READER));
    TRY_INTO(e.notes, r.defaulted("notes", NOTES_READER, std::vector<Note>{}));
    return e;
  });
}

#undef TRY_INTO

}  // namespace recorder_core::session::extras
