#include "recorder_core/host.hpp"

#include <memory>

namespace recorder_core::host {

Host Host::none() {
  Host h;
  h.links = std::make_unique<NoLinks>();
  h.on_launch = [] {};
  h.is_set_up = [] { return true; };
  h.extend_builder = [](shell::Builder& b) -> shell::Builder& { return b; };
  h.on_setup = [](shell::App&) {};
  h.window_hidden = [](shell::App&, std::string_view) {};
  return h;
}

namespace {

// Empty hooks of an offered host fall back to the do-nothing ones, so callers never check.
void fill_defaults(Host& h) {
  Host none = Host::none();
  if (!h.links) h.links = std::move(none.links);
  if (!h.on_launch) h.on_launch = none.on_launch;
  if (!h.is_set_up) h.is_set_up = none.is_set_up;
  if (!h.extend_builder) h.extend_builder = none.extend_builder;
  if (!h.on_setup) h.on_setup = none.on_setup;
  if (!h.window_hidden) h.window_hidden = none.window_hidden;
}

}  // namespace

base::Seam<const Host>& host_seam() {
  static base::Seam<const Host> seam([] { return std::make_shared<const Host>(Host::none()); });
  return seam;
}

bool install(Host offered) {
  fill_defaults(offered);
  return host_seam().install_once(std::make_shared<const Host>(std::move(offered)));
}

std::shared_ptr<const Host> host() { return host_seam().get(); }

std::shared_ptr<Links> links() {
  auto held = host();
  return std::shared_ptr<Links>(held, held->links.get());
}

}  // namespace recorder_core::host
