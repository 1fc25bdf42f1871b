#include "travoline_orlumo/context.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>

#include "travoline_orlumo/pages.hpp"

namespace travoline_orlumo {

shell::Context make_context() {
  shell::Context c;
  c.product_name = std::string(kProductName);
  c.identifier = std::string(kIdentifier);
  c.version = std::string(kVersion);
  c.link_scheme = std::string(kLinkScheme);
  c.config = {{"productName", c.product_name}, {"identifier", c.identifier}, {"version", c.version}};
  auto window = [](std::string label, std::string page, std::string title, double w, double h,
                   bool at_start) {
    shell::WindowConfig c;
    c.label = std::move(label);
    c.page = std::move(page);
    c.title = std::move(title);
    c.width = w;
    c.height = h;
    c.visible = false;
    c.at_start = at_start;
    return c;
  };
  c.windows = {
      window("main", "index.html", "Travoline", 900, 680, true),
      window("settings", "settings.html", "Settings", 760, 560, true),
      window("setup", "setup.html", "Set up Travoline Orlumo", 560, 540, false),
      window("update", "update.html", "Software Update", 440, 204, false),
      window("library", "library.html", "Library", 960, 640, false),
      window("viewer", "viewer.html", "Travoline", 1000, 700, false),
  };
  c.pages = pages::response_at;
  c.page_scheme = std::string(pages::scheme);
  // The review window is never made smaller than this, except as the sent card.
  c.windows[0].min_width = 640;
  c.windows[0].min_height = 480;
  // The update window keeps the size the updater gives it for its notes.
  c.windows[3].resizable = false;
  c.windows[3].minimizable = false;
  // The library's sidebar and two columns of cards need this much.
  c.windows[4].min_width = 640;
  c.windows[4].min_height = 420;
  // The viewer's stage, footer and bubble need this much.
  c.windows[5].min_width = 640;
  c.windows[5].min_height = 480;
  return c;
}

shell::Context make_context_on_big_stack() {
  struct Job {
    shell::Context context;
  } job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8u << 20);
  pthread_t thread;
  auto body = [](void* p) -> void* {
    static_cast<Job*>(p)->context = make_context();
    return nullptr;
  };
  if (pthread_create(&thread, &attr, body, &job) != 0) {
    pthread_attr_destroy(&attr);
    return make_context();
  }
  pthread_attr_destroy(&attr);
  pthread_join(thread, nullptr);
  return std::move(job.context);
}

}  // namespace travoline_orlumo
