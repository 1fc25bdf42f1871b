#pragma once
// One small HTTPS client on libcurl for the program's own services: a request goes out once,
// over https only unless told, follows no redirect and ends at its time limit (or when it
// stalls); the answer's head can be heard before its body, which is kept up to a cap or handed
// over piece by piece as it comes.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/log.hpp"
#include "base/names.hpp"

namespace base::http {

enum class Method { get, post };

using Headers = std::vector<std::pair<std::string, std::string>>;

// An answer's status line and headers, names in lower case, in the order they came.
struct Head {
  std::uint16_t status = 0;
  Headers headers;
  // The first value of a header of that name (any case), trimmed; none when absent.
  std::optional<std::string> header(std::string_view name) const;
};

struct Request {
  Method method = Method::get;
  std::string url;
  Headers headers;                                           // sent in this order
  std::string body;                                          // a POST's
  std::chrono::milliseconds time_limit{30'000};              // the whole exchange
  std::size_t body_cap = 1 << 20;                            // answer bytes taken at most
  // An answer past the cap is cut there and kept, instead of refused as `tooLarge`.
  bool cut_at_cap = false;
  // "http://" is sent too: an AI provider may run on this computer or the local network.
  bool plain_http = false;
  // When set, each piece of the answer's body goes here as it comes instead of into the
  // answer; false stops the transfer (`Failure::stopped`).
  std::function<bool(std::string_view piece)> on_piece;
  // When set, hears the final answer's head once it has come, before any of its body; false
  // stops the transfer (`Failure::stopped`).
  std::function<bool(const Head& head)> on_head;
  // The transfer ends as `timedOut` once no byte has come for this long (whole seconds,
  // at least one); zero: only the time limit ends it.
  std::chrono::milliseconds stall_limit{0};
};

struct Answer {
  std::uint16_t status = 0;
  std::string body;
};

enum class Failure { notHttps, unreached, timedOut, tooLarge, stopped };
constexpr auto names_of(Failure) {
  return base::names<Failure>({{Failure::notHttps, "notHttps"},
                               {Failure::unreached, "unreached"},
                               {Failure::timedOut, "timedOut"},
                               {Failure::tooLarge, "tooLarge"},
                               {Failure::stopped, "stopped"}});
}
inline std::string_view code(Failure f) { return base::code_of(f); }

using Sent = std::expected<Answer, Failure>;

struct Settings {
  // A PEM file of the only roots to trust; empty: the system's.
  std::string ca_file;
};

class Client {
 public:
  struct CannotBuild {};
  static std::expected<Client, CannotBuild> make(Settings settings = {});

  // Blocking; any thread, several at once.
  Sent send(const Request& request) const;

 private:
  explicit Client(Settings settings) : settings_(std::move(settings)) {}
  Settings settings_;
};

}  // namespace base::http

// Headers carry keys and tokens.
template <>
inline constexpr bool base::log::sensitive<base::http::Request> = true;
