#pragma once
// The one log sink. Every line the program writes for people reading its output goes through
// here: a level and a text, handed to one handler that a test can swap and read.
//
// What the user recorded never goes to the log: a type that carries it (a detector's finding,
// recognised text, typed keys) is marked `sensitive`, and a log call with such an argument
// does not compile. Texts built by hand from those are the caller's fault; the tests of the
// detectors and the preferences hold a capture and look for their secrets in it.
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/names.hpp"

namespace base::log {

enum class Level { debug, info, warning, error };
constexpr auto names_of(Level) {
  return base::names<Level>(
      {{Level::debug, "debug"}, {Level::info, "info"}, {Level::warning, "warning"}, {Level::error, "error"}});
}
inline std::string_view code(Level level) { return base::code_of(level); }

struct Line {
  Level level = Level::info;
  std::string text;
};

using Handler = std::function<void(const Line&)>;

// Marks a type as holding what the user recorded.
template <class T>
inline constexpr bool sensitive = false;

// One line to the handler. Lines from several threads never interleave.
void write(Level level, std::string_view text);

template <class... A>
void at(Level level, fmt::format_string<A...> format, A&&... args) {
  static_assert((!sensitive<std::remove_cvref_t<A>> && ...), "recorded content is never logged");
  write(level, fmt::format(format, std::forward<A>(args)...));
}
template <class... A>
void debug(fmt::format_string<A...> format, A&&... args) {
  at(Level::debug, format, std::forward<A>(args)...);
}
template <class... A>
void info(fmt::format_string<A...> format, A&&... args) {
  at(Level::info, format, std::forward<A>(args)...);
}
template <class... A>
void warning(fmt::format_string<A...> format, A&&... args) {
  at(Level::warning, format, std::forward<A>(args)...);
}
template <class... A>
void error(fmt::format_string<A...> format, A&&... args) {
  at(Level::error, format, std::forward<A>(args)...);
}

// The handler lines go to; an empty one puts back the default, which writes the text and a
// newline to standard error. Answers the handler it replaced.
Handler set_handler(Handler handler);

// Tests: every line written while it lives, instead of standard error.
class Capture {
 public:
  Capture();
  ~Capture();
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  std::vector<Line> lines() const;
  // Whether any line holds `text`.
  bool holds(std::string_view text) const;

 private:
  struct State {
    mutable std::mutex mutex;
    std::vector<Line> lines;
  };
  std::shared_ptr<State> state_;
  Handler previous_;
};

}  // namespace base::log
