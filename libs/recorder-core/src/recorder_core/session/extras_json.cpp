#include "recorder_core/session/extras_json.hpp"

#include "base/expected.hpp"

namespace recorder_core::session::extras {

namespace json = base::json;
using json::Presence;

namespace {

// Only the name, in words of its own.
json::Result<NoteKind> read_note_kind(const json::Value& v) {
  if (!v.is_string())
    return std::unexpected(json::Error{"invalid type: " + json::describe(v) + ", expected `tip` or `warning`"});
  if (auto kind = base::named<NoteKind>(v.get_ref<const std::string&>())) return *kind;
  return std::unexpected(json::Error{"unknown variant " + json::describe(v) + ", expected `tip` or `warning`"});
}

template <class A>
json::Result<Annotation> read_as(const json::Value& v) {
  BASE_TAKE(annotation, json::read<A>(v));
  return annotation;
}

}  // namespace

const json::Fields<Callout>& json_fields(std::type_identity<Callout>) {
  static const json::Fields<Callout> kFields{"Callout",
                                            {
                                                json::tag<Callout>("type", "callout"),
                                                json::field("id", &Callout::id),
                                                json::field("number", &Callout::number),
                                                json::field("x", &Callout::x),
                                                json::field("y", &Callout::y),
                                                json::field("label", &Callout::label),
                                            }};
  return kFields;
}

const json::Fields<Rectangle>& json_fields(std::type_identity<Rectangle>) {
  static const json::Fields<Rectangle> kFields{"Rectangle",
                                              {
                                                  json::tag<Rectangle>("type", "rectangle"),
                                                  json::field("id", &Rectangle::id),
                                                  json::field("x", &Rectangle::x),
                                                  json::field("y", &Rectangle::y),
                                                  json::field("width", &Rectangle::width),
                                                  json::field("height", &Rectangle::height),
                                                  json::field("label", &Rectangle::label),
                                              }};
  return kFields;
}

const json::Fields<Arrow>& json_fields(std::type_identity<Arrow>) {
  static const json::Fields<Arrow> kFields{"Arrow",
                                          {
                                              json::tag<Arrow>("type", "arrow"),
                                              json::field("id", &Arrow::id),
                                              json::field("x1", &Arrow::x1),
                                              json::field("y1", &Arrow::y1),
                                              json::field("x2", &Arrow::x2),
                                              json::field("y2", &Arrow::y2),
                                              json::field("label", &Arrow::label),
                                          }};
  return kFields;
}

const json::Fields<Note>& json_fields(std::type_identity<Note>) {
  static const json::Fields<Note> kFields{"Note",
                                         {
                                             json::field("kind", &Note::kind, {.presence = Presence::required, .written = json::Written::always, .read = read_note_kind}),
                                             json::field("text", &Note::text),
                                         }};
  return kFields;
}

const json::Fields<Link>& json_fields(std::type_identity<Link>) {
  static const json::Fields<Link> kFields{"Link",
                                         {
                                             json::field("label", &Link::label),
                                             json::field("url", &Link::url),
                                         }};
  return kFields;
}

const json::Fields<TextStep>& json_fields(std::type_identity<TextStep>) {
  static const json::Fields<TextStep> kFields{
      "TextStep",
      {
          json::field("seq", &TextStep::seq),
          json::field("title", &TextStep::title),
          json::field("description", &TextStep::description, {.presence = Presence::omissible}),
          json::field("link", &TextStep::link, {.presence = Presence::omissible}),
          json::field("notes", &TextStep::notes, {.presence = Presence::defaulted}),
          json::field("uid", &TextStep::uid,
                      {.presence = Presence::omissible, .written = json::Written::unless_default}),
      }};
  return kFields;
}

const json::Fields<TextEdit>& json_fields(std::type_identity<TextEdit>) {
  static const json::Fields<TextEdit> kFields{
      "TextEdit",
      {
          json::field("title", &TextEdit::title),
          json::field("description", &TextEdit::description, {.presence = Presence::omissible}),
          json::field("link", &TextEdit::link, {.presence = Presence::omissible}),
          json::field("notes", &TextEdit::notes, {.presence = Presence::defaulted}),
      }};
  return kFields;
}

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
  if (name != nullptr && *name == "callout") return read_as<Callout>(v);
  if (name != nullptr && *name == "rectangle") return read_as<Rectangle>(v);
  if (name != nullptr && *name == "arrow") return read_as<Arrow>(v);
  return std::unexpected(json::Error{"unknown variant " + json::describe(*type) +
                                     ", expected one of `callout`, `rectangle`, `arrow`"});
}

json::Result<std::vector<Annotation>> read_annotations(const json::Value& v) {
  return json::list_of<Annotation>(read_annotation)(v);
}

}  // namespace recorder_core::session::extras
