// The held pictures and the "qxthumb" scheme that serves them.
#include <algorithm>

#include <fmt/format.h>

#include "base/ids.hpp"
#include "recorder_core/capture/thumbnail.hpp"
#include "recorder_core/capture/thumbnail/platform.hpp"
#include "recorder_core/scheme_path.hpp"
#include "recorder_core/schemes.hpp"

namespace recorder_core::capture::thumbnail {

namespace json = base::json;

namespace {

using Lock = std::lock_guard<std::mutex>;

std::atomic<std::uint64_t>& reads_of(Read kind) { return kind == Read::window ? WINDOW_READS : DISPLAY_READS; }

bool is_kind(const Held& h, Read kind) {
  return kind == Read::window ? std::holds_alternative<WindowShot>(h.of) : std::holds_alternative<DisplayShot>(h.of);
}

shell::Bytes bytes_of(const std::vector<std::uint8_t>& webp) { return shell::Bytes(webp.begin(), webp.end()); }

// Holds the bytes under a new id; HELD's lock held.
std::string append(shell::Bytes bytes, Of of) {
  std::string id = new_id();
  std::string url = url_of(id);
  HELD.entries.push_back({std::move(id), std::move(bytes), std::move(of)});
  return url;
}

template <class T, class P>
const Held* held_as(P matches) {
  auto at = std::ranges::find_if(HELD.entries, [&](const Held& h) {
    const T* of = std::get_if<T>(&h.of);
    return of != nullptr && matches(*of);
  });
  return at == HELD.entries.end() ? nullptr : &*at;
}

}  // namespace

const json::Fields<Preview>& json_fields(std::type_identity<Preview>) {
  static const json::Fields<Preview> kFields{"Preview",
                                             {
                                                 json::field("id", &Preview::id),
                                                 json::field("url", &Preview::url),
                                             }};
  return kFields;
}

const json::Fields<DisplayPreview>& json_fields(std::type_identity<DisplayPreview>) {
  static const json::Fields<DisplayPreview> kFields{"DisplayPreview",
                                                    {
                                                        json::field("display", &DisplayPreview::display),
                                                        json::field("url", &DisplayPreview::url),
                                                        json::field("tile", &DisplayPreview::tile),
                                                    }};
  return kFields;
}

std::string new_id() { return base::ids::random_id(); }

std::string url_of(std::string_view id) { return fmt::format("{}://localhost/{}", schemes::kThumbnail, id); }

std::uint64_t begin_read(Read kind) {
  Lock lock(HELD.mutex);
  std::erase_if(HELD.entries, [kind](const Held& h) { return is_kind(h, kind); });
  return ++reads_of(kind);
}

std::optional<std::vector<std::string>> hold_shot(Read kind, std::uint64_t generation, const shell::Bytes& bytes,
                                                  std::size_t count) {
  Lock lock(HELD.mutex);
  if (generation != reads_of(kind).load()) return std::nullopt;
  std::vector<std::string> urls;
  for (std::size_t i = 0; i < count; ++i)
    urls.push_back(append(bytes, kind == Read::window ? Of{WindowShot{}} : Of{DisplayShot{}}));
  return urls;
}

std::optional<Preview> hold_window(std::uint64_t generation, std::uint32_t number, const Pixels& pixels) {
  const auto webp = encoded(pixels);
  if (!webp) return std::nullopt;
  auto urls = hold_shot(Read::window, generation, bytes_of(*webp), 1);
  if (!urls) return std::nullopt;
  return Preview{number, std::move(urls->back())};
}

std::optional<DisplayPreview> hold_display(std::uint64_t generation, std::uint32_t key, const Pixels& pixels,
                                           bool several) {
  const auto webp = encoded(pixels);
  if (!webp) return std::nullopt;
  auto urls = hold_shot(Read::display, generation, bytes_of(*webp), several ? 2 : 1);
  if (!urls) return std::nullopt;
  DisplayPreview preview{key, urls->back(), std::nullopt};
  if (urls->size() == 2) preview.tile = urls->front();
  return preview;
}

std::vector<std::optional<std::string>> hold_icons(const std::vector<std::optional<Pixels>>& icons) {
  std::vector<std::optional<std::vector<std::uint8_t>>> webps;
  for (const auto& icon : icons) webps.push_back(icon ? encoded(*icon) : std::nullopt);
  Lock lock(HELD.mutex);
  std::erase_if(HELD.entries, [](const Held& h) { return std::holds_alternative<Offered>(h.of); });
  std::vector<std::optional<std::string>> urls;
  for (const auto& webp : webps)
    urls.push_back(webp ? std::optional(append(bytes_of(*webp), Offered{})) : std::nullopt);
  return urls;
}

std::optional<std::string> hold_chosen(std::int32_t pid) {
  {
    Lock lock(HELD.mutex);
    if (const Held* h = held_as<Chosen>([pid](const Chosen& c) { return c.pid == pid; })) return url_of(h->id);
  }
  const auto icon = platform::icon_of(pid);
  if (!icon) return std::nullopt;
  const auto webp = encoded(*icon);
  if (!webp) return std::nullopt;
  Lock lock(HELD.mutex);
  std::erase_if(HELD.entries, [](const Held& h) { return std::holds_alternative<Chosen>(h.of); });
  return append(bytes_of(*webp), Chosen{pid});
}

std::vector<std::optional<std::string>> hold_listed(const std::vector<ListedApp>& items) {
  const auto held = [](const ListedApp& item) {
    return held_as<Never>([&](const Never& n) { return n.bundle == item.bundle; });
  };
  std::vector<bool> was_held;
  {
    Lock lock(HELD.mutex);
    for (const auto& item : items) was_held.push_back(held(item) != nullptr);
  }
  std::vector<std::optional<std::vector<std::uint8_t>>> drawn(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (was_held[i] || !items[i].path) continue;
    if (auto icon = platform::icon_at(*items[i].path)) drawn[i] = encoded(*icon);
  }
  Lock lock(HELD.mutex);
  std::vector<std::optional<std::string>> urls;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (const Held* h = held(items[i])) {
      urls.push_back(url_of(h->id));
    } else if (drawn[i]) {
      urls.push_back(append(bytes_of(*drawn[i]), Never{items[i].bundle}));
    } else {
      urls.push_back(std::nullopt);
    }
  }
  std::erase_if(HELD.entries, [&](const Held& h) {
    const Never* n = std::get_if<Never>(&h.of);
    return n != nullptr && std::ranges::none_of(items, [&](const ListedApp& i) { return i.bundle == n->bundle; });
  });
  return urls;
}

shell::Response serve(shell::App&, const shell::Request& request) {
  const std::string_view id = request_path(request.url);
  // Only an id can name a held picture; anything else is not looked for.
  if (!base::ids::is_id(id)) return shell::Response{404, {}, {}};
  shell::Response found{200, {{"Content-Type", "image/webp"}, {"Cache-Control", "no-store"}}, {}};
  Lock lock(HELD.mutex);
  auto at = std::ranges::find(HELD.entries, id, &Held::id);
  if (at == HELD.entries.end()) return shell::Response{404, {}, {}};
  if (is_kind(*at, Read::window) || is_kind(*at, Read::display)) {
    // A preview loads once: its bytes leave with it.
    found.body = std::move(at->bytes);
    HELD.entries.erase(at);
  } else {
    found.body = at->bytes;
  }
  return found;
}

void reset_for_tests() {
  Lock lock(HELD.mutex);
  HELD.entries.clear();
}

}  // namespace recorder_core::capture::thumbnail
