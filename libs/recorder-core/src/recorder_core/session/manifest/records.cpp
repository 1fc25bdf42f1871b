// The records of the file around the steps.
#include "recorder_core/session/manifest/records.hpp"

#include "base/expected.hpp"

namespace recorder_core::session::manifest {

namespace json = base::json;
using json::Error;
using json::field;
using json::Presence;
using json::Written;

json::Result<End> read_end(const Value& v) {
  const Value* how = nullptr;
  const Value* because = nullptr;
  if (v.is_object()) {
    if (auto it = v.find("how"); it != v.end()) how = &*it;
    if (auto it = v.find("because"); it != v.end()) because = &*it;
  } else if (v.is_array()) {
    if (v.empty() || v.size() > 2)
      return std::unexpected(Error{"invalid length, expected End with 1 to 2 elements"});
    how = &v[0];
    if (v.size() == 2) because = &v[1];
  } else {
    return std::unexpected(Error{"invalid type: " + json::describe(v) + ", expected End"});
  }
  if (how == nullptr) return std::unexpected(Error{"missing field `how`"});
  BASE_TAKE(tag, json::read<End::How>(*how));
  End end{tag, recording::EndReason::other};
  if (tag == End::How::stopped) {
    if (because == nullptr) return std::unexpected(Error{"missing field `because`"});
    BASE_ASSIGN(end.because, recording::read_end_reason(*because));
  } else if (v.is_array() && because != nullptr) {
    return std::unexpected(Error{"invalid length 2, expected End with 1 element"});
  }
  return end;
}

Value value_of(const End& end) {
  Value out = Value::object();
  out["how"] = code(end.how);
  if (end.how == End::How::stopped) out["because"] = recording::code(end.because);
  return out;
}

const json::Fields<Display>& json_fields(std::type_identity<Display>) {
  static const json::Fields<Display> kFields{"Display",
                                            {
                                                field("x", &Display::x),
                                                field("y", &Display::y),
                                                field("width", &Display::width),
                                                field("height", &Display::height),
                                                field("scale", &Display::scale),
                                            },
                                            {.unknown = json::Unknown::skip,
                                             .array_form = true,
                                             .repeats = json::Repeats::refused,
                                             .non_finite = json::NonFinite::zeroed}};
  return kFields;
}

const json::Fields<Accounting>& json_fields(std::type_identity<Accounting>) {
  static const json::Fields<Accounting> kFields{
      "Accounting",
      {
          field("captured", &Accounting::captured),
          field("dropped", &Accounting::dropped),
          field("droppedBy", &Accounting::droppedBy, {.presence = Presence::defaulted}),
          field("ignored", &Accounting::ignored),
      }};
  return kFields;
}

const json::Fields<Recapture>& json_fields(std::type_identity<Recapture>) {
  static const json::Fields<Recapture> kFields{"Recapture",
                                              {
                                                  field("stepId", &Recapture::stepId),
                                                  field("stepTitle", &Recapture::stepTitle),
                                                  field("number", &Recapture::number),
                                              }};
  return kFields;
}

const json::Fields<Linked>& json_fields(std::type_identity<Linked>) {
  static const json::Fields<Linked> kFields{
      "Linked",
      {
          field("server", &Linked::server),
          field("workspace", &Linked::workspace),
          field("workspaceName", &Linked::workspaceName),
          field("guideId", &Linked::guideId),
          field("guideTitle", &Linked::guideTitle),
          field("guideKind", &Linked::guideKind),
          field("recapture", &Linked::recapture, {.presence = Presence::omissible, .written = Written::unless_default}),
      }};
  return kFields;
}

const json::Fields<Landed>& json_fields(std::type_identity<Landed>) {
  static const json::Fields<Landed> kFields{"Landed",
                                           {
                                               field("seq", &Landed::seq),
                                               field("mediaId", &Landed::mediaId, {.presence = Presence::omissible}),
                                               field("stepId", &Landed::stepId, {.presence = Presence::omissible}),
                                           }};
  return kFields;
}

const json::Fields<Upload>& json_fields(std::type_identity<Upload>) {
  constexpr json::FieldOptions<std::optional<std::string>> kText{.presence = Presence::omissible};
  static const json::Fields<Upload> kFields{
      "Upload",
      {
          field("server", &Upload::server, kText),
          field("workspace", &Upload::workspace, kText),
          field("workspaceName", &Upload::workspaceName, kText),
          field("guideId", &Upload::guideId, kText),
          field("metadataWritten", &Upload::metadataWritten, {.presence = Presence::defaulted}),
          field("steps", &Upload::steps, {.presence = Presence::defaulted}),
          field("addedTo", &Upload::addedTo, {.presence = Presence::omissible, .written = Written::unless_default}),
      }};
  return kFields;
}

const json::Fields<About>& json_fields(std::type_identity<About>) {
  static const json::Fields<About> kFields{
      "About",
      {
          field("appVersion", &About::appVersion),
          field("startedAt", &About::startedAt),
          field("endedAt", &About::endedAt),
          field("end", &About::end),
          field("displays", &About::displays),
          field("accounting", &About::accounting),
          field("title", &About::title, {.presence = Presence::omissible}),
          field("zoomEnabled", &About::zoomEnabled, {.presence = Presence::defaulted}),
          field("unblurred", &About::unblurred, {.presence = Presence::defaulted}),
          field("dataMasking", &About::dataMasking, {.presence = Presence::defaulted, .written = Written::unless_default}),
          field("linked", &About::linked, {.presence = Presence::omissible, .written = Written::unless_default}),
          field("system", &About::system, {.presence = Presence::omissible}),
      }};
  return kFields;
}

const json::Fields<Translated>& json_fields(std::type_identity<Translated>) {
  static const json::Fields<Translated> kFields{"Translated",
                                               {
                                                   field("language", &Translated::language),
                                                   field("from", &Translated::from),
                                               }};
  return kFields;
}

const json::Fields<Manifest>& json_fields(std::type_identity<Manifest>) {
  static const json::Fields<Manifest> kFields{"Manifest",
                                             {
                                                 field("v", &Manifest::v),
                                                 field("recording", &Manifest::recording),
                                                 field("steps", &Manifest::steps),
                                                 field("removed", &Manifest::removed),
                                                 field("upload", &Manifest::upload, {.presence = Presence::defaulted}),
                                             },
                                             {.unknown = json::Unknown::skip, .array_form = false}};
  return kFields;
}

}  // namespace recorder_core::session::manifest
