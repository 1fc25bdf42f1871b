#pragma once
// What the accessibility backends share: the private connection to the accessibility bus, its
// elements, and calls sent together under one deadline.
#include <gio/gio.h>

#include <chrono>
#include <deque>
#include <optional>
#include <string>

#include "recorder_core/capture/element/platform/atspi.hpp"

namespace recorder_core::capture::element::platform::bus {

// A new private connection to the accessibility bus (the caller owns it); none when the bus
// or its registry does not answer.
GDBusConnection* open();
void close(GDBusConnection* connection);

// An application's object, read through the desk.
Ax element(std::string bus_name, std::string path);
// The unique bus name of the application an element belongs to.
std::optional<std::string> name_of(const Ax& element);

// The calls of one round, sent together and awaited on a main context of their own; each call
// waits at most until the round's deadline.
class Round {
 public:
  Round(GDBusConnection* connection, std::chrono::steady_clock::time_point deadline)
      : connection_(connection), deadline_(deadline), context_(g_main_context_new()) {
    g_main_context_push_thread_default(context_);
  }
  ~Round() {
    wait();
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
    for (auto& r : replies_) {
      if (r.value != nullptr) g_variant_unref(r.value);
    }
  }
  Round(const Round&) = delete;
  Round& operator=(const Round&) = delete;

  std::size_t call(const std::string& bus, const std::string& path, const char* interface, const char* method,
                   GVariant* args, const char* reply_type) {
    auto& reply = replies_.emplace_back();
    reply.round = this;
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now())
            .count();
    if (left <= 0) {
      if (args != nullptr) g_variant_unref(g_variant_ref_sink(args));
      reply.failure = Failure::timed_out;
      return replies_.size() - 1;
    }
    ++waiting_;
    g_dbus_connection_call(connection_, bus.c_str(), path.c_str(), interface, method, args,
                           G_VARIANT_TYPE(reply_type), G_DBUS_CALL_FLAGS_NONE, static_cast<int>(left),
                           nullptr, &Round::done, &reply);
    return replies_.size() - 1;
  }

  void wait() {
    while (waiting_ > 0) g_main_context_iteration(context_, TRUE);
  }
  // The reply, borrowed; none when the call failed.
  GVariant* value(std::size_t i) {
    wait();
    return replies_[i].value;
  }
  Failure failure(std::size_t i) {
    wait();
    return replies_[i].failure;
  }

 private:
  struct Reply {
    Round* round = nullptr;
    GVariant* value = nullptr;
    Failure failure = Failure::nothing;
  };
  static void done(GObject* source, GAsyncResult* result, gpointer data) {
    auto* reply = static_cast<Reply*>(data);
    GError* error = nullptr;
    reply->value = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (reply->value == nullptr) {
      reply->failure =
          g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ? Failure::timed_out : Failure::unreadable;
      g_error_free(error);
    }
    --reply->round->waiting_;
  }

  GDBusConnection* connection_;
  std::chrono::steady_clock::time_point deadline_;
  GMainContext* context_;
  std::deque<Reply> replies_;
  int waiting_ = 0;
};

}  // namespace recorder_core::capture::element::platform::bus
