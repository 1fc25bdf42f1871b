// A join link opened with the application waits for the Settings page, which takes it once.
#include "base/tasks.hpp"
#include "recorder_core/settings.hpp"
#include "travoline_orlumo/server_join.hpp"

namespace travoline_orlumo::server {

LinkSlot& LINK() {
  static LinkSlot slot;
  return slot;
}

const base::json::Fields<JoinLinkView>& json_fields(std::type_identity<JoinLinkView>) {
  static const base::json::Fields<JoinLinkView> kFields{"JoinLinkView",
                                                        {
                                                            base::json::field("address", &JoinLinkView::address),
                                                            base::json::field("code", &JoinLinkView::code),
                                                        }};
  return kFields;
}

void open_join_link(const shell::App& app, library_client::link::JoinLink link) {
  {
    std::lock_guard lock(LINK().mutex);
    LINK().link = std::move(link);
  }
  if (auto section = recorder_core::settings::Section::named("library"))
    recorder_core::settings::show_at(app, *section);
  else
    recorder_core::settings::show(app);
  // After this returns: the page may be told before it shows, and asks again when it loads.
  (void)base::tasks::runtime()->spawn([weak = app.weak()] {
    if (auto a = weak.lock()) a->emit_to("settings", "settings://join-link", nullptr);
  });
}

std::optional<JoinLinkView> opened_join_link() {
  std::optional<library_client::link::JoinLink> link;
  {
    std::lock_guard lock(LINK().mutex);
    link = std::exchange(LINK().link, std::nullopt);
  }
  if (!link) return std::nullopt;
  JoinLinkView view{link->address.text(), std::nullopt};
  if (link->code) view.code = link->code->display();
  return view;
}

}  // namespace travoline_orlumo::server
