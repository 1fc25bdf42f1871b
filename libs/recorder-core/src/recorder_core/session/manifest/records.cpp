// The records of the file around the steps.
#include <array>

#include "base/expected.hpp"
#include "recorder_core/session/manifest.hpp"
#include "recorder_core/session/manifest/forms.hpp"

namespace recorder_core::session::manifest {

using namespace forms;
using base::json::Error;
using base::json::Record;
using base::json::RecordShape;

std::string_view code(Unreadable reason) { return reason == Unreadable::newer ? "newer" : "damaged"; }
base::json::Ordered ordered_of(Unreadable reason) { return base::json::Ordered(code(reason)); }

// ---- Writers -------------------------------------------------------------------------------

Value value_of(const End& r) {
  Value out = Value::object();
  switch (r.how) {
    case End::How::finished:
      out["how"] = "finished";
      break;
    case End::How::stopped:
      out["how"] = "stopped";
      out["because"] = recording::code(r.because);
      break;
    case End::How::discarded:
      out["how"] = "discarded";
      break;
  }
  return out;
}

Value value_of(const Display& r) {
  return Value{{"x", number(r.x)},
               {"y", number(r.y)},
               {"width", number(r.width)},
               {"height", number(r.height)},
               {"scale", number(r.scale)}};
}

Value value_of(const recording::DropCounts& r) {
  return Value{{"behind", r.behind},           {"noScreenshot", r.noScreenshot},
               {"notRedacted", r.notRedacted}, {"redactionBehind", r.redactionBehind},
               {"notSaved", r.notSaved},       {"afterStop", r.afterStop},
               {"notAllowed", r.notAllowed},   {"asAdministrator", r.asAdministrator}};
}

Value value_of(const Accounting& r) {
  return Value{{"captured", r.captured},
               {"dropped", r.dropped},
               {"droppedBy", value_of(r.droppedBy)},
               {"ignored", r.ignored}};
}

Value value_of(const Recapture& r) {
  return Value{{"stepId", r.stepId}, {"stepTitle", r.stepTitle}, {"number", r.number}};
}

Value value_of(const Linked& r) {
  Value out{{"server", r.server},   {"workspace", r.workspace},   {"workspaceName", r.workspaceName},
            {"guideId", r.guideId}, {"guideTitle", r.guideTitle}, {"guideKind", r.guideKind}};
  if (r.recapture) out["recapture"] = value_of(*r.recapture);
  return out;
}

Value value_of(const Landed& r) {
  return Value{{"seq", r.seq}, {"mediaId", text(r.mediaId)}, {"stepId", text(r.stepId)}};
}

Value value_of(const Upload& r) {
  Value steps = Value::array();
  for (const auto& s : r.steps) steps.push_back(value_of(s));
  Value out{{"server", text(r.server)},
            {"workspace", text(r.workspace)},
            {"workspaceName", text(r.workspaceName)},
            {"guideId", text(r.guideId)},
            {"metadataWritten", r.metadataWritten},
            {"steps", std::move(steps)}};
  if (r.addedTo) out["addedTo"] = *r.addedTo;
  return out;
}

namespace {

Value value_of_system(const upload::environment::System& s) {
  return Value{{"os", s.os},
               {"osVersion", text(s.osVersion)},
               {"theme", s.theme ? Value(upload::environment::code(*s.theme)) : Value(nullptr)},
               {"language", text(s.language)}};
}

}  // namespace

Value value_of(const About& r) {
  Value displays = Value::array();
  for (const auto& d : r.displays) displays.push_back(value_of(d));
  Value unblurred = Value::array();
  for (const auto& k : r.unblurred) unblurred.push_back(k);
  Value out{{"appVersion", r.appVersion},
            {"startedAt", r.startedAt},
            {"endedAt", r.endedAt ? Value(*r.endedAt) : Value(nullptr)},
            {"end", r.end ? value_of(*r.end) : Value(nullptr)},
            {"displays", std::move(displays)},
            {"accounting", value_of(r.accounting)},
            {"title", text(r.title)},
            {"zoomEnabled", r.zoomEnabled},
            {"unblurred", std::move(unblurred)},
            {"system", r.system ? value_of_system(*r.system) : Value(nullptr)}};
  if (r.dataMasking) out["dataMasking"] = true;
  if (r.linked) out["linked"] = value_of(*r.linked);
  return out;
}

Value value_of(const Translated& r) { return Value{{"language", r.language}, {"from", r.from}}; }

base::json::Ordered ordered_of(const Translated& r) {
  base::json::Ordered out = base::json::Ordered::object();
  out["language"] = r.language;
  out["from"] = r.from;
  return out;
}

Value value_of(const Manifest& r) {
  Value steps = Value::array();
  for (const auto& s : r.steps) steps.push_back(value_of(s));
  Value removed = Value::array();
  for (auto seq : r.removed) removed.push_back(seq);
  return Value{{"v", r.v},
               {"recording", value_of(r.recording)},
               {"steps", std::move(steps)},
               {"removed", std::move(removed)},
               {"upload", value_of(r.upload)}};
}

// ---- Readers -------------------------------------------------------------------------------

namespace {

const RecordShape kDisplay{"Display", {"x", "y", "width", "height", "scale"}};
const RecordShape kAccounting{"Accounting", {"captured", "dropped", "droppedBy", "ignored"}};
const RecordShape kDrops{"DropCounts",
                         {"behind", "noScreenshot", "notRedacted", "redactionBehind", "notSaved", "afterStop",
                          "notAllowed", "asAdministrator"},
                         base::json::Unknown::skip,
                         true,
                         1};
const RecordShape kRecapture{"Recapture", {"stepId", "stepTitle", "number"}};
const RecordShape kLinked{
    "Linked",
    {"server", "workspace", "workspaceName", "guideId", "guideTitle", "guideKind", "recapture"},
    base::json::Unknown::skip,
    true,
    6};
const RecordShape kLanded{"Landed", {"seq", "mediaId", "stepId"}, base::json::Unknown::skip, true, 1};
const RecordShape kUpload{
    "Upload",
    {"server", "workspace", "workspaceName", "guideId", "metadataWritten", "steps", "addedTo"},
    base::json::Unknown::skip,
    true,
    0};
const RecordShape kAbout{"About",
                         {"appVersion", "startedAt", "endedAt", "end", "displays", "accounting", "title",
                          "zoomEnabled", "unblurred", "dataMasking", "linked", "system"},
                         base::json::Unknown::skip,
                         true,
                         6};
const RecordShape kTranslated{"Translated", {"language", "from"}};
const RecordShape kManifest{
    "Manifest", {"v", "recording", "steps", "removed", "upload"}, base::json::Unknown::skip, false};

// Least 0 means "all" to the record helper; an upload may be an empty array.
Read<Record> open_upload(const Value& v) {
  static const Value kEmptyObject = Value::object();
  if (v.is_array() && v.empty()) return Record::open(kEmptyObject, kUpload);
  return Record::open(v, kUpload);
}

Read<Record> open_drops(const Value& v) {
  static const Value kEmptyObject = Value::object();
  if (v.is_array() && v.empty()) return Record::open(kEmptyObject, kDrops);
  return Record::open(v, kDrops);
}

base::json::Result<recording::EndReason> read_because(const Value& v) {
  const std::string* name = nullptr;
  if (v.is_string()) {
    name = &v.get_ref<const std::string&>();
  } else if (v.is_object() && v.size() == 1 && v.begin().value().is_null()) {
    name = &v.begin().key();
  }
  if (name == nullptr)
    return std::unexpected(Error{"invalid type: " + base::json::describe(v) + ", expected an end reason"});
  return recording::end_reason_named(*name).value_or(recording::EndReason::other);
}

}  // namespace

Read<End> read_end(const Value& v) {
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
    return std::unexpected(Error{"invalid type: " + base::json::describe(v) + ", expected End"});
  }
  if (how == nullptr) return std::unexpected(Error{"missing field `how`"});
  static const base::json::Reader<End::How> kHow = base::json::enum_of<End::How>(
      {{"finished", End::How::finished}, {"stopped", End::How::stopped}, {"discarded", End::How::discarded}});
  BASE_TAKE(tag, kHow(*how));
  End end{tag, recording::EndReason::other};
  if (tag == End::How::stopped) {
    if (because == nullptr) return std::unexpected(Error{"missing field `because`"});
    BASE_TAKE(reason, read_because(*because));
    end.because = reason;
  } else if (v.is_array() && because != nullptr) {
    return std::unexpected(Error{"invalid length 2, expected End with 1 element"});
  }
  return end;
}

Read<Display> read_display(const Value& v) {
  BASE_TAKE(r, Record::open(v, kDisplay));
  BASE_TAKE(x, r.required("x", F64));
  BASE_TAKE(y, r.required("y", F64));
  BASE_TAKE(width, r.required("width", F64));
  BASE_TAKE(height, r.required("height", F64));
  BASE_TAKE(scale, r.required("scale", F64));
  return Display{x, y, width, height, scale};
}

Read<recording::DropCounts> read_drop_counts(const Value& v) {
  BASE_TAKE(r, open_drops(v));
  recording::DropCounts d;
  std::uint64_t* slots[] = {&d.behind,   &d.noScreenshot, &d.notRedacted, &d.redactionBehind,
                            &d.notSaved, &d.afterStop,    &d.notAllowed,  &d.asAdministrator};
  for (std::size_t i = 0; i < kDrops.fields.size(); ++i) {
    BASE_TAKE(n, r.defaulted<std::uint64_t>(kDrops.fields[i], U64, 0));
    *slots[i] = n;
  }
  return d;
}

Read<Accounting> read_accounting(const Value& v) {
  BASE_TAKE(r, Record::open(v, kAccounting));
  BASE_TAKE(captured, r.required("captured", U64));
  BASE_TAKE(dropped, r.required("dropped", U64));
  BASE_TAKE(by, r.defaulted<recording::DropCounts>("droppedBy", read_drop_counts, {}));
  BASE_TAKE(ignored, r.required("ignored", U64));
  return Accounting{captured, dropped, by, ignored};
}

Read<Recapture> read_recapture(const Value& v) {
  BASE_TAKE(r, Record::open(v, kRecapture));
  BASE_TAKE(id, r.required("stepId", String));
  BASE_TAKE(title, r.required("stepTitle", String));
  BASE_TAKE(number, r.required("number", U32));
  return Recapture{id, title, number};
}

Read<Linked> read_linked(const Value& v) {
  BASE_TAKE(r, Record::open(v, kLinked));
  Linked out;
  std::string* slots[] = {&out.server,  &out.workspace,  &out.workspaceName,
                          &out.guideId, &out.guideTitle, &out.guideKind};
  for (std::size_t i = 0; i < 6; ++i) {
    BASE_TAKE(s, r.required(kLinked.fields[i], String));
    *slots[i] = std::move(s);
  }
  BASE_TAKE(recapture, r.optional<Recapture>("recapture", read_recapture));
  out.recapture = std::move(recapture);
  return out;
}

Read<Landed> read_landed(const Value& v) {
  BASE_TAKE(r, Record::open(v, kLanded));
  BASE_TAKE(seq, r.required("seq", U64));
  BASE_TAKE(media, r.optional("mediaId", String));
  BASE_TAKE(step, r.optional("stepId", String));
  return Landed{seq, media, step};
}

Read<Upload> read_upload(const Value& v) {
  BASE_TAKE(r, open_upload(v));
  Upload out;
  std::optional<std::string>* slots[] = {&out.server, &out.workspace, &out.workspaceName, &out.guideId};
  for (std::size_t i = 0; i < 4; ++i) {
    BASE_TAKE(s, r.optional(kUpload.fields[i], String));
    *slots[i] = std::move(s);
  }
  BASE_TAKE(written, r.defaulted("metadataWritten", Bool, false));
  BASE_TAKE(steps, r.defaulted<std::vector<Landed>>("steps", base::json::list_of<Landed>(read_landed), {}));
  BASE_TAKE(added, r.optional("addedTo", String));
  out.metadataWritten = written;
  out.steps = std::move(steps);
  out.addedTo = std::move(added);
  return out;
}

Read<About> read_about(const Value& v) {
  BASE_TAKE(r, Record::open(v, kAbout));
  About out;
  BASE_TAKE(version, r.required("appVersion", String));
  BASE_TAKE(started, r.required("startedAt", U64));
  BASE_TAKE(ended, r.optional("endedAt", U64));
  BASE_TAKE(end, r.optional<End>("end", read_end));
  BASE_TAKE(displays,
            r.required<std::vector<Display>>("displays", base::json::list_of<Display>(read_display)));
  BASE_TAKE(accounting, r.required<Accounting>("accounting", read_accounting));
  BASE_TAKE(title, r.optional("title", String));
  BASE_TAKE(zoom, r.defaulted("zoomEnabled", Bool, true));
  BASE_TAKE(unblurred,
            r.defaulted<std::vector<std::string>>("unblurred", base::json::list_of<std::string>(String), {}));
  BASE_TAKE(masking, r.defaulted("dataMasking", Bool, false));
  BASE_TAKE(linked, r.optional<Linked>("linked", read_linked));
  std::optional<upload::environment::System> system;
  if (const Value* s = r.get("system"); s != nullptr && !s->is_null()) {
    BASE_TAKE(read, upload::environment::read_system(*s));
    system = std::move(read);
  }
  out.appVersion = std::move(version);
  out.startedAt = started;
  out.endedAt = ended;
  out.end = end;
  out.displays = std::move(displays);
  out.accounting = accounting;
  out.title = std::move(title);
  out.zoomEnabled = zoom;
  out.unblurred = std::move(unblurred);
  out.dataMasking = masking;
  out.linked = std::move(linked);
  out.system = std::move(system);
  return out;
}

Read<Translated> read_translated(const Value& v) {
  BASE_TAKE(r, Record::open(v, kTranslated));
  BASE_TAKE(language, r.required("language", String));
  BASE_TAKE(from, r.required("from", String));
  return Translated{language, from};
}

Read<Manifest> read_manifest(const Value& v) {
  if (!v.is_object())
    return std::unexpected(Error{"invalid type: " + base::json::describe(v) + ", expected a map"});
  BASE_TAKE(r, Record::open(v, kManifest));
  Manifest out;
  BASE_TAKE(version, r.required("v", U64));
  BASE_TAKE(about, r.required<About>("recording", read_about));
  BASE_TAKE(steps, r.required<std::vector<Step>>("steps", read_steps));
  BASE_TAKE(removed,
            r.required<std::vector<std::uint64_t>>("removed", base::json::list_of<std::uint64_t>(U64)));
  BASE_TAKE(upload, r.defaulted<Upload>("upload", read_upload, {}));
  out.v = version;
  out.recording = std::move(about);
  out.steps = std::move(steps);
  out.removed = std::move(removed);
  out.upload = std::move(upload);
  return out;
}

}  // namespace recorder_core::session::manifest
