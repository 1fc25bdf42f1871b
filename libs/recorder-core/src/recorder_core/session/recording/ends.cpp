#include "recorder_core/session/recording/ends.hpp"

namespace recorder_core::session::recording {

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
