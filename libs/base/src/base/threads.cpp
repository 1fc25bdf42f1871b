#include "base/threads.hpp"

#include <pthread.h>

namespace base::threads {
namespace {

thread_local std::string this_thread_name;

constexpr std::size_t kSystemNameBytes = 15;

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string system_name(std::string_view name) {
  if (name.size() <= kSystemNameBytes) return std::string(name);
  // Step back over at most three continuation bytes so the cut never splits a character.
  std::size_t cut = kSystemNameBytes;
  for (int i = 0; i < 3 && cut > 0 && is_continuation(name[cut]); ++i) --cut;
  if (is_continuation(name[cut])) cut = kSystemNameBytes;  // not UTF-8: cut at the byte limit
  return std::string(name.substr(0, cut));
}

std::jthread spawn(std::string name, std::function<void(std::stop_token)> body) {
  return std::jthread([name = std::move(name), body = std::move(body)](std::stop_token stop) mutable {
    this_thread_name = name;
    std::string short_name = system_name(name);
    pthread_setname_np(pthread_self(), short_name.c_str());
    body(std::move(stop));
  });
}

std::string_view current_name() { return this_thread_name; }

}  // namespace base::threads
