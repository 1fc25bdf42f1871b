#include "recorder_core/session/recording/ends.hpp"

namespace recorder_core::session::recording {

base::json::Result<EndReason> read_end_reason(const base::json::Value& v) {
  const std::string* name = nullptr;
  if (v.is_string()) {
    name = &v.get_ref<const std::string&>();
  } else if (v.is_object() && v.size() == 1 && v.begin().value().is_null()) {
    name = &v.begin().key();
  }
  if (name == nullptr) {
    return std::unexpected(
        base::json::Error{"invalid type: " + base::json::describe(v) + ", expected an end reason"});
  }
  return end_reason_named(*name).value_or(EndReason::other);
}

const base::json::Fields<DropCounts>& json_fields(std::type_identity<DropCounts>) {
  using base::json::field;
  constexpr base::json::FieldOptions<std::uint64_t> kCount{.presence = base::json::Presence::defaulted};
  static const base::json::Fields<DropCounts> kFields{"DropCounts",
                                                     {
                                                         field("behind", &DropCounts::behind, kCount),
                                                         field("noScreenshot", &DropCounts::noScreenshot, kCount),
                                                         field("notRedacted", &DropCounts::notRedacted, kCount),
                                                         field("redactionBehind", &DropCounts::redactionBehind, kCount),
                                                         field("notSaved", &DropCounts::notSaved, kCount),
                                                         field("afterStop", &DropCounts::afterStop, kCount),
                                                         field("notAllowed", &DropCounts::notAllowed, kCount),
                                                         field("asAdministrator", &DropCounts::asAdministrator, kCount),
                                                     }};
  return kFields;
}

}  // namespace recorder_core::session::recording
