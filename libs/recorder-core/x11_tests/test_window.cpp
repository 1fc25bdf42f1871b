// For the X11 tests only: one window of a known colour, title, class and place, that writes
// its number to a descriptor once it is drawn and then stays until it is ended.
//   test_window <fd> <title> <rrggbb> <x> <y> <width> <height> [menu]
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr);
  xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
  std::free(reply);
  return a;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 8) return 2;
  const int fd = std::atoi(argv[1]);
  const std::string title = argv[2];
  const auto colour = std::uint32_t(std::strtoul(argv[3], nullptr, 16));
  const auto x = std::int16_t(std::atoi(argv[4]));
  const auto y = std::int16_t(std::atoi(argv[5]));
  const auto width = std::uint16_t(std::atoi(argv[6]));
  const auto height = std::uint16_t(std::atoi(argv[7]));
  const bool menu = argc > 8 && std::string(argv[8]) == "menu";

  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) return 1;
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t w = xcb_generate_id(c);
  const std::uint32_t values[] = {colour, std::uint32_t(menu ? 1 : 0),
                                  XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_KEY_PRESS};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, x, y, width, height, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                    XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
  const xcb_atom_t utf8 = atom(c, "UTF8_STRING");
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom(c, "_NET_WM_NAME"), utf8, 8, title.size(), title.data());
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, title.size(),
                      title.data());
  const char wm_class[] = "test_window\0OrlumoTestWindow";
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof wm_class,
                      wm_class);
  const std::uint32_t pid = std::uint32_t(getpid());
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
  const xcb_atom_t type = atom(c, menu ? "_NET_WM_WINDOW_TYPE_POPUP_MENU" : "_NET_WM_WINDOW_TYPE_NORMAL");
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom(c, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &type);
  // Placed where asked, not where the manager would put it.
  const std::uint32_t hints[18] = {1 | 2 | 4 | 8, 0, 0, 0, 0};
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
  xcb_map_window(c, w);
  xcb_flush(c);

  bool told = false;
  while (xcb_generic_event_t* e = xcb_wait_for_event(c)) {
    if ((e->response_type & 0x7f) == XCB_EXPOSE && !told) {
      xcb_clear_area(c, 0, w, 0, 0, 0, 0);
      std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
      const std::string line = std::to_string(w) + "\n";
      (void)!write(fd, line.data(), line.size());
      close(fd);
      told = true;
    }
    std::free(e);
  }
  return 0;
}
