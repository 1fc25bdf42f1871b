#include "library_client/discover/platform.hpp"

namespace library_client::discover::platform {

base::Seam<Host>& host_seam() {
  static base::Seam<Host> seam([] { return system_host(); });
  return seam;
}

std::expected<Announcements, error::Error> announced(net::Duration duration) {
  const std::shared_ptr<Host> h = host();
  std::unique_ptr<Browser> browser = h->browser();
  if (!browser || !browser->start()) return std::unexpected(error::Error{error::Error::Unreachable{}});
  if (!browser->browse(kServiceType)) {
    browser->shut_down();
    return std::unexpected(error::Error{error::Error::Unreachable{}});
  }
  base::clock::Clock& clock = h->clock();
  const base::clock::Deadline deadline = base::clock::Deadline::after(clock, duration);
  Announcements found;
  while (true) {
    const base::clock::Duration left = deadline.left(clock);
    if (left <= base::clock::Duration::zero()) break;
    std::optional<Event> event = browser->next(left);
    if (!event) break;
    if (event->kind == Event::Kind::resolved) {
      Text text = take_text(event->txt);
      found[event->full_name] = Announced{std::move(event->addresses), std::move(text.name), std::move(text.address),
                                          event->port};
    } else if (event->kind == Event::Kind::removed) {
      found.erase(event->full_name);
    }
  }
  browser->stop_browsing(kServiceType);
  browser->shut_down();
  return found;
}

}  // namespace library_client::discover::platform
