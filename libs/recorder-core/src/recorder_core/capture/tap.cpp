#include "recorder_core/capture/tap.hpp"

#include "base/log.hpp"
#include "recorder_core/capture/element.hpp"

namespace recorder_core::capture::tap {

namespace json = base::json;

const json::Fields<ClickPayload>& json_fields(std::type_identity<ClickPayload>) {
  constexpr json::FieldOptions<double> kNumber{.write = element::json_number};
  static const json::Fields<ClickPayload> kFields{"ClickPayload",
                                                  {
                                                      json::field("x", &ClickPayload::x, kNumber),
                                                      json::field("y", &ClickPayload::y, kNumber),
                                                  }};
  return kFields;
}

void uninstall() { base::log::debug("capture::tap::uninstall"); }

}  // namespace recorder_core::capture::tap
