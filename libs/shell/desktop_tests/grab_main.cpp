// For the desktop tests only: another X client that grabs one chord on the root window, as a
// program holding a global shortcut does. It writes "grabbed" or "taken" and a line feed to
// the descriptor it is given, then holds its grab until it is ended.
//
//   shell_desktop_grab <fd> <keysym, hex> <modifier mask>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const int fd = std::atoi(argv[1]);
  const auto keysym = static_cast<xcb_keysym_t>(std::strtoul(argv[2], nullptr, 16));
  const auto mods = static_cast<std::uint16_t>(std::strtoul(argv[3], nullptr, 10));
  auto say = [fd](const char* word) {
    const std::string line = std::string(word) + "\n";
    (void)!write(fd, line.data(), line.size());
    close(fd);
  };
  int screen_number = 0;
  xcb_connection_t* c = xcb_connect(nullptr, &screen_number);
  if (xcb_connection_has_error(c)) return say("nodisplay"), 1;
  const xcb_setup_t* setup = xcb_get_setup(c);
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
  for (int i = 0; i < screen_number; ++i) xcb_screen_next(&screens);
  const xcb_window_t root = screens.data->root;

  // The keyboard's first key that gives the keysym.
  const int count = setup->max_keycode - setup->min_keycode + 1;
  auto* map = xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, setup->min_keycode, count), nullptr);
  if (!map) return say("nomap"), 1;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
  xcb_keycode_t code = 0;
  for (int k = 0; k < count && code == 0; ++k)
    for (int s = 0; s < map->keysyms_per_keycode; ++s)
      if (syms[k * map->keysyms_per_keycode + s] == keysym) {
        code = static_cast<xcb_keycode_t>(setup->min_keycode + k);
        break;
      }
  std::free(map);
  if (code == 0) return say("nokey"), 1;

  xcb_generic_error_t* error = xcb_request_check(
      c, xcb_grab_key_checked(c, 1, root, mods, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
  say(error ? "taken" : "grabbed");
  std::free(error);
  for (;;) pause();
}
