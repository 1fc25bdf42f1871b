#include "recorder_core/report/panic.hpp"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "recorder_core/report.hpp"
#include "recorder_core/report/native.hpp"
#include "recorder_core/report/native/platform/crash_logs.hpp"

namespace recorder_core::report {
namespace {

std::terminate_handler& before() {
  static std::terminate_handler h = nullptr;
  return h;
}

std::string demangled(const char* name) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> out(abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
  return status == 0 && out ? std::string(out.get()) : std::string(name);
}

std::string what_of(std::exception_ptr current) {
  if (!current) return "std::terminate";
  try {
    std::rethrow_exception(current);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

[[noreturn]] void on_terminate() {
  static std::atomic_flag once = ATOMIC_FLAG_INIT;
  if (!once.test_and_set()) {
    if (Client* client = CLIENT.load()) {
      client->capture(panic_event(what_of(std::current_exception()), 2));
      (void)client->flush(std::chrono::seconds(3));
    }
    // Reported already: the crash-log handler must not make this death a second report.
    native::platform::crash_logs()->stand_down();
  }
  std::abort();
}

}  // namespace

base::json::Value panic_event(std::string_view message, int skip) {
  void* addresses[128];
  const int n = ::backtrace(addresses, 128);
  Dl_info self{};
  (void)::dladdr(reinterpret_cast<void*>(&panic_event), &self);
  base::json::Value frames = base::json::Value::array();
  for (int i = n - 1; i >= skip; --i) {
    Dl_info info{};
    base::json::Value frame = base::json::Value::object();
    if (::dladdr(addresses[i], &info) != 0) {
      if (info.dli_sname != nullptr) frame["function"] = demangled(info.dli_sname);
      const bool own = info.dli_fbase == self.dli_fbase;
      if (own) {
        frame["module"] = native::EXECUTABLE;
      } else if (info.dli_fname != nullptr) {
        frame["module"] = std::filesystem::path(info.dli_fname).filename().string();
      }
      frame["in_app"] = own;
    } else {
      frame["in_app"] = false;
    }
    frames.push_back(std::move(frame));
  }
  return {{"level", "fatal"},
          {"exception",
           base::json::Value::array({{{"type", "panic"}, {"value", message}, {"stacktrace", {{"frames", frames}}}}})}};
}

void catch_fatal_errors() {
  static std::once_flag once;
  std::call_once(once, [] { before() = std::set_terminate(on_terminate); });
  std::set_terminate(on_terminate);
}

void put_back_fatal_errors_for_tests() {
  if (std::get_terminate() == on_terminate) std::set_terminate(before());
}

}  // namespace recorder_core::report
