#include "recorder_core/session/readiness.hpp"

namespace recorder_core::session::readiness {

namespace json = base::json;

const json::Fields<Ready>& json_fields(std::type_identity<Ready>) {
  static const json::Fields<Ready> kFields{"Ready", {json::tag<Ready>("status", "ready")}};
  return kFields;
}

const json::Fields<NeedsRestart>& json_fields(std::type_identity<NeedsRestart>) {
  static const json::Fields<NeedsRestart> kFields{"NeedsRestart",
                                                  {json::tag<NeedsRestart>("status", "needsRestart")}};
  return kFields;
}

const json::Fields<NeedsRegrant>& json_fields(std::type_identity<NeedsRegrant>) {
  static const json::Fields<NeedsRegrant> kFields{"NeedsRegrant",
                                                  {json::tag<NeedsRegrant>("status", "needsRegrant")}};
  return kFields;
}

const json::Fields<Blocked>& json_fields(std::type_identity<Blocked>) {
  static const json::Fields<Blocked> kFields{"Blocked",
                                             {
                                                 json::tag<Blocked>("status", "blocked"),
                                                 json::field("missing", &Blocked::missing),
                                             }};
  return kFields;
}

}  // namespace recorder_core::session::readiness
