// Reading the control under a point in the test window through the desk, against the bare
// D-Bus calls it makes, one after another on a connection of the bench's own.
#include <atspi/atspi-constants.h>
#include <benchmark/benchmark.h>
#include <gio/gio.h>

#include <array>
#include <string>
#include <string_view>

#include "atspi_world.hpp"

namespace recorder_core::capture::element::platform {
namespace {

using testing::World;

constexpr std::array<std::string_view, 9> kFirst = {"AXRole",       "AXSubrole", "AXTitle", "AXDescription", "AXHelp",
                                                    "AXIdentifier", "AXPosition", "AXSize", "AXParent"};

World* ready(benchmark::State& state) {
  World* world = World::get();
  if (!world->skip_reason.empty() || !world->failure.empty()) {
    state.SkipWithError((world->skip_reason + world->failure).c_str());
    return nullptr;
  }
  return world;
}

void DeskReadsTheButton(benchmark::State& state) {
  World* world = ready(state);
  if (world == nullptr) return;
  auto button = world->places.at("button");
  for (auto _ : state) {
    auto hit = world->desk->hit(button.cx(), button.cy());
    if (!hit) {
      state.SkipWithError("no hit");
      return;
    }
    benchmark::DoNotOptimize(world->desk->copy_many(*hit, kFirst));
  }
}
BENCHMARK(DeskReadsTheButton)->Unit(benchmark::kMicrosecond);

GVariant* call(GDBusConnection* c, const char* bus, const char* path, const char* interface, const char* method,
               GVariant* args) {
  return g_dbus_connection_call_sync(c, bus, path, interface, method, args, nullptr, G_DBUS_CALL_FLAGS_NONE, 250,
                                     nullptr, nullptr);
}

std::string object_of(GVariant* reply, const char* format) {
  const char* bus = nullptr;
  const char* path = nullptr;
  g_variant_get(reply, format, &bus, &path);
  return path;
}

void BareCallsReadTheButton(benchmark::State& state) {
  World* world = ready(state);
  if (world == nullptr) return;
  GVariant* address = g_dbus_connection_call_sync(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr), "org.a11y.Bus",
                                                  "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
                                                  G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 250, nullptr, nullptr);
  const char* a = nullptr;
  g_variant_get(address, "(&s)", &a);
  GDBusConnection* c = g_dbus_connection_new_for_address_sync(
      a,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  g_variant_unref(address);
  auto button = world->places.at("button");
  const auto x = static_cast<gint32>(button.cx());
  const auto y = static_cast<gint32>(button.cy());
  for (auto _ : state) {
    GVariant* apps = call(c, "org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root", "org.a11y.atspi.Accessible",
                          "GetChildren", nullptr);
    GVariantIter* it = nullptr;
    g_variant_get(apps, "(a(so))", &it);
    const char* bus_name = nullptr;
    const char* root = nullptr;
    g_variant_iter_next(it, "(&s&o)", &bus_name, &root);
    std::string bus = bus_name;
    g_variant_iter_free(it);
    g_variant_unref(apps);
    GVariant* windows = call(c, bus.c_str(), "/org/a11y/atspi/accessible/root", "org.a11y.atspi.Accessible",
                             "GetChildren", nullptr);
    g_variant_get(windows, "(a(so))", &it);
    const char* frame_path = nullptr;
    g_variant_iter_next(it, "(&s&o)", &bus_name, &frame_path);
    std::string at = frame_path;
    g_variant_iter_free(it);
    g_variant_unref(windows);
    for (const char* m : {"GetExtents", "GetState", "GetRole"}) {
      bool extents = std::string_view(m) == "GetExtents";
      g_variant_unref(call(c, bus.c_str(), at.c_str(), extents ? "org.a11y.atspi.Component" : "org.a11y.atspi.Accessible",
                           m, extents ? g_variant_new("(u)", ATSPI_COORD_TYPE_SCREEN) : nullptr));
    }
    for (;;) {
      GVariant* next = call(c, bus.c_str(), at.c_str(), "org.a11y.atspi.Component", "GetAccessibleAtPoint",
                            g_variant_new("(iiu)", x, y, ATSPI_COORD_TYPE_SCREEN));
      std::string path = object_of(next, "((&s&o))");
      g_variant_unref(next);
      if (path == "/org/a11y/atspi/null") break;
      at = path;
    }
    g_variant_unref(call(c, bus.c_str(), at.c_str(), "org.a11y.atspi.Accessible", "GetRole", nullptr));
    g_variant_unref(call(c, bus.c_str(), at.c_str(), "org.freedesktop.DBus.Properties", "GetAll",
                         g_variant_new("(s)", "org.a11y.atspi.Accessible")));
    g_variant_unref(call(c, bus.c_str(), at.c_str(), "org.a11y.atspi.Component", "GetExtents",
                         g_variant_new("(u)", ATSPI_COORD_TYPE_SCREEN)));
  }
  g_dbus_connection_close_sync(c, nullptr, nullptr);
  g_object_unref(c);
}
BENCHMARK(BareCallsReadTheButton)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace recorder_core::capture::element::platform

int main(int argc, char** argv) {
  shell::testing::in_own_session(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
