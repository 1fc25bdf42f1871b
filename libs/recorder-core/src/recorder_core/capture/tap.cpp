#include "recorder_core/capture/tap.hpp"

#include <atomic>

#include "base/log.hpp"
#include "recorder_core/capture/element.hpp"
#include "recorder_core/language/language.hpp"
#include "recorder_core/words/words.hpp"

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

std::string text(StartError error) {
  switch (error) {
    case StartError::Refused:
      return words::t_in("capture.clicksRefused", language::IN_USE.get());
    case StartError::NotSetUp:
      return words::t_in("capture.clicksNotSetUp", language::IN_USE.get());
    case StartError::NotStarted:
      break;
  }
  return words::t_in("capture.clicksNotStarted", language::IN_USE.get());
}

namespace {
std::atomic<int>& install_answer() {
  static std::atomic<int> answer{-1};  // -1: success, else the StartError
  return answer;
}
}  // namespace

std::expected<void, StartError> install(const shell::App& app) {
  (void)app;
  base::log::debug("capture::tap::install");
  const int answer = install_answer().load();
  if (answer < 0) return {};
  return std::unexpected(static_cast<StartError>(answer));
}

void set_install_answer(std::optional<StartError> error) {
  install_answer().store(error ? static_cast<int>(*error) : -1);
}

void uninstall() { base::log::debug("capture::tap::uninstall"); }

}  // namespace recorder_core::capture::tap
