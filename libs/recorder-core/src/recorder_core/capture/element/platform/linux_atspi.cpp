// The desk over the accessibility bus, by plain D-Bus method calls on a private connection.
// Every call carries the messaging time-out; the calls of one element's read go out together
// and are awaited on the caller's own main context, so a read costs one round trip and a hung
// application at most the time-out.
#include <atspi/atspi-constants.h>
#include <gio/gio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <deque>
#include <limits>
#include <set>

#include "recorder_core/capture/assist.hpp"
#include "recorder_core/capture/element/platform/atspi.hpp"
#include "recorder_core/capture/element/platform/atspi_bus.hpp"
#include "recorder_core/capture/element/platform/fake_desk.hpp"
#include "recorder_core/capture/windows.hpp"

namespace recorder_core::capture::element::platform {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using bus::Round;

constexpr const char* kRegistry = "org.a11y.atspi.Registry";
constexpr const char* kRoot = "/org/a11y/atspi/accessible/root";
constexpr const char* kNull = "/org/a11y/atspi/null";
constexpr const char* kAccessible = "org.a11y.atspi.Accessible";
constexpr const char* kComponent = "org.a11y.atspi.Component";
constexpr const char* kText = "org.a11y.atspi.Text";
constexpr const char* kValue = "org.a11y.atspi.Value";
constexpr const char* kCollection = "org.a11y.atspi.Collection";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
constexpr std::string_view kSystemWidePath = "(system-wide)";
constexpr unsigned kMostDepth = 40;
// A table's rows looked at for the visible ones.
constexpr std::size_t kMostRows = 512;
// A menu whose parent is a menu bar: the bar's item, kept as a role of its own.
constexpr std::uint32_t kMenuBarItem = ATSPI_ROLE_LAST_DEFINED + 1;

// One element: its bus name and object path are its identity.
class AtspiToken final : public AxToken {
 public:
  AtspiToken(std::string bus, std::string path, milliseconds timeout)
      : bus_(std::move(bus)), path_(std::move(path)), timeout_(timeout) {}
  bool same(const AxToken& other) const override {
    auto* o = dynamic_cast<const AtspiToken*>(&other);
    return o != nullptr && o->bus_ == bus_ && o->path_ == path_;
  }
  const std::string& bus() const { return bus_; }
  const std::string& path() const { return path_; }
  milliseconds timeout() const { return timeout_; }
  bool system_wide() const { return bus_.empty() && path_ == kSystemWidePath; }
  bool app_root() const { return path_ == kRoot; }
  // A role never changes: kept once read, so later reads can ask for the value at once.
  std::optional<std::uint32_t> role() const {
    auto r = role_.load();
    if (r < 0) return std::nullopt;
    return static_cast<std::uint32_t>(r);
  }
  void keep_role(std::uint32_t role) const { role_.store(role); }

 private:
  std::string bus_, path_;
  milliseconds timeout_;
  mutable std::atomic<std::int64_t> role_{-1};
};

Ax make_ax(std::string bus, std::string path, milliseconds timeout = AtspiDesk::kTimeout) {
  return Ax(std::make_shared<AtspiToken>(std::move(bus), std::move(path), timeout));
}

const AtspiToken* token_of(const Ax& element) { return dynamic_cast<const AtspiToken*>(&element.token()); }

// An object reference (so) as an element; none for the null object.
std::optional<Ax> element_of(GVariant* so, milliseconds timeout) {
  const char* bus = nullptr;
  const char* path = nullptr;
  g_variant_get(so, "(&s&o)", &bus, &path);
  if (std::string_view(path) == kNull || *bus == '\0') return std::nullopt;
  return make_ax(bus, path, timeout);
}

// The AX vocabulary the readers compare, from the role an application reports.
struct Mapped {
  std::string_view role;
  std::optional<std::string_view> subrole;
};

Mapped mapped(std::uint32_t role) {
  switch (role) {
    case ATSPI_ROLE_PUSH_BUTTON:
    case ATSPI_ROLE_PUSH_BUTTON_MENU:
      return {"AXButton", {}};
    case ATSPI_ROLE_TOGGLE_BUTTON:
      return {"AXCheckBox", "AXToggle"};
    case ATSPI_ROLE_CHECK_BOX:
      return {"AXCheckBox", {}};
    case ATSPI_ROLE_RADIO_BUTTON:
      return {"AXRadioButton", {}};
    case ATSPI_ROLE_MENU_ITEM:
    case ATSPI_ROLE_CHECK_MENU_ITEM:
    case ATSPI_ROLE_RADIO_MENU_ITEM:
    case ATSPI_ROLE_TEAROFF_MENU_ITEM:
      return {"AXMenuItem", {}};
    case ATSPI_ROLE_MENU:
    case ATSPI_ROLE_POPUP_MENU:
      return {"AXMenu", {}};
    case ATSPI_ROLE_MENU_BAR:
      return {"AXMenuBar", {}};
    case kMenuBarItem:
      return {"AXMenuBarItem", {}};
    case ATSPI_ROLE_PAGE_TAB:
      return {"AXRadioButton", "AXTabButton"};
    case ATSPI_ROLE_PAGE_TAB_LIST:
      return {"AXTabGroup", {}};
    case ATSPI_ROLE_LINK:
      return {"AXLink", {}};
    case ATSPI_ROLE_LIST:
    case ATSPI_ROLE_LIST_BOX:
      return {"AXList", {}};
    case ATSPI_ROLE_LIST_ITEM:
    case ATSPI_ROLE_TREE_ITEM:
    case ATSPI_ROLE_TABLE_ROW:
      return {"AXRow", {}};
    case ATSPI_ROLE_TABLE:
      return {"AXTable", {}};
    case ATSPI_ROLE_TREE:
    case ATSPI_ROLE_TREE_TABLE:
      return {"AXOutline", {}};
    case ATSPI_ROLE_TABLE_CELL:
    case ATSPI_ROLE_TABLE_COLUMN_HEADER:
    case ATSPI_ROLE_TABLE_ROW_HEADER:
      return {"AXCell", {}};
    case ATSPI_ROLE_PASSWORD_TEXT:
      return {"AXSecureTextField", {}};
    case ATSPI_ROLE_ENTRY:
    case ATSPI_ROLE_SPIN_BUTTON:
      return {"AXTextField", {}};
    case ATSPI_ROLE_TEXT:
    case ATSPI_ROLE_PARAGRAPH:
    case ATSPI_ROLE_DOCUMENT_TEXT:
      return {"AXTextArea", {}};
    case ATSPI_ROLE_COMBO_BOX:
      return {"AXComboBox", {}};
    case ATSPI_ROLE_FRAME:
      return {"AXWindow", "AXStandardWindow"};
    case ATSPI_ROLE_DIALOG:
    case ATSPI_ROLE_ALERT:
    case ATSPI_ROLE_FILE_CHOOSER:
    case ATSPI_ROLE_COLOR_CHOOSER:
      return {"AXWindow", "AXDialog"};
    case ATSPI_ROLE_WINDOW:
      return {"AXWindow", {}};
    case ATSPI_ROLE_APPLICATION:
      return {"AXApplication", {}};
    case ATSPI_ROLE_LABEL:
    case ATSPI_ROLE_STATIC:
    case ATSPI_ROLE_CAPTION:
      return {"AXStaticText", {}};
    case ATSPI_ROLE_HEADING:
      return {"AXHeading", {}};
    case ATSPI_ROLE_IMAGE:
    case ATSPI_ROLE_ICON:
      return {"AXImage", {}};
    case ATSPI_ROLE_SLIDER:
      return {"AXSlider", {}};
    case ATSPI_ROLE_SCROLL_BAR:
      return {"AXScrollBar", {}};
    case ATSPI_ROLE_SCROLL_PANE:
      return {"AXScrollArea", {}};
    case ATSPI_ROLE_PROGRESS_BAR:
      return {"AXProgressIndicator", {}};
    case ATSPI_ROLE_TOOL_BAR:
      return {"AXToolbar", {}};
    case ATSPI_ROLE_SPLIT_PANE:
      return {"AXSplitGroup", {}};
    case ATSPI_ROLE_DOCUMENT_WEB:
    case ATSPI_ROLE_DOCUMENT_FRAME:
      return {"AXWebArea", {}};
    case ATSPI_ROLE_PANEL:
    case ATSPI_ROLE_FILLER:
    case ATSPI_ROLE_SECTION:
    case ATSPI_ROLE_FORM:
    case ATSPI_ROLE_GROUPING:
    case ATSPI_ROLE_ROOT_PANE:
    case ATSPI_ROLE_LAYERED_PANE:
    case ATSPI_ROLE_INTERNAL_FRAME:
    case ATSPI_ROLE_VIEWPORT:
    case ATSPI_ROLE_BLOCK_QUOTE:
    case ATSPI_ROLE_ARTICLE:
    case ATSPI_ROLE_LANDMARK:
      return {"AXGroup", {}};
    default:
      return {"AXUnknown", {}};
  }
}

bool is_text_role(std::uint32_t role) {
  switch (role) {
    case ATSPI_ROLE_ENTRY:
    case ATSPI_ROLE_SPIN_BUTTON:
    case ATSPI_ROLE_TEXT:
    case ATSPI_ROLE_PARAGRAPH:
    case ATSPI_ROLE_DOCUMENT_TEXT:
    case ATSPI_ROLE_LABEL:
    case ATSPI_ROLE_STATIC:
      return true;
    default:
      return false;
  }
}

bool is_checkable(std::uint32_t role) {
  switch (role) {
    case ATSPI_ROLE_CHECK_BOX:
    case ATSPI_ROLE_TOGGLE_BUTTON:
    case ATSPI_ROLE_RADIO_BUTTON:
    case ATSPI_ROLE_CHECK_MENU_ITEM:
    case ATSPI_ROLE_RADIO_MENU_ITEM:
      return true;
    default:
      return false;
  }
}

bool is_ranged(std::uint32_t role) {
  return role == ATSPI_ROLE_SLIDER || role == ATSPI_ROLE_SCROLL_BAR || role == ATSPI_ROLE_PROGRESS_BAR;
}

struct States {
  std::uint64_t bits = 0;
  bool has(AtspiStateType state) const { return (bits >> static_cast<unsigned>(state)) & 1U; }
};

std::optional<States> states_of(GVariant* reply) {
  if (reply == nullptr) return std::nullopt;
  GVariantIter* words = nullptr;
  g_variant_get(reply, "(au)", &words);
  States s;
  guint32 word = 0;
  unsigned i = 0;
  while (g_variant_iter_next(words, "u", &word)) {
    if (i < 2) s.bits |= static_cast<std::uint64_t>(word) << (32 * i);
    ++i;
  }
  g_variant_iter_free(words);
  return s;
}

// A match rule of the collection interface: objects in all the given states and, when roles
// are given, of any of them.
GVariant* all_in_states(std::initializer_list<AtspiStateType> states, std::int32_t count,
                        std::initializer_list<AtspiRole> of_roles = {}) {
  std::array<gint32, 2> bits{};
  for (auto s : states) bits[static_cast<unsigned>(s) / 32] |= static_cast<gint32>(1U << (static_cast<unsigned>(s) % 32));
  GVariantBuilder state_words;
  g_variant_builder_init(&state_words, G_VARIANT_TYPE("ai"));
  for (auto b : bits) g_variant_builder_add(&state_words, "i", b);
  std::array<gint32, (ATSPI_ROLE_LAST_DEFINED + 31) / 32> role_bits{};
  for (auto r : of_roles)
    role_bits[static_cast<unsigned>(r) / 32] |= static_cast<gint32>(1U << (static_cast<unsigned>(r) % 32));
  GVariantBuilder roles;
  g_variant_builder_init(&roles, G_VARIANT_TYPE("ai"));
  if (of_roles.size() != 0)
    for (auto b : role_bits) g_variant_builder_add(&roles, "i", b);
  GVariantBuilder interfaces;
  g_variant_builder_init(&interfaces, G_VARIANT_TYPE("as"));
  GVariant* rule = g_variant_new("(aiia{ss}iaiiasib)", &state_words, ATSPI_Collection_MATCH_ALL, nullptr,
                                 ATSPI_Collection_MATCH_ALL, &roles,
                                 of_roles.size() != 0 ? ATSPI_Collection_MATCH_ANY : ATSPI_Collection_MATCH_ALL,
                                 &interfaces,
                                 ATSPI_Collection_MATCH_ALL, FALSE);
  return g_variant_new("(@(aiia{ss}iaiiasib)uib)", rule, ATSPI_Collection_SORT_ORDER_CANONICAL, count, TRUE);
}

// The elements of an (a(so)) reply, each with the listed elements' time-out; past `most`
// positions none is made.
RawList list_of(GVariant* reply, std::size_t most = static_cast<std::size_t>(-1)) {
  RawList list;
  if (reply == nullptr) return list;
  GVariantIter* items = nullptr;
  g_variant_get(reply, "(a(so))", &items);
  GVariant* item = nullptr;
  while (list.items.size() < most && (item = g_variant_iter_next_value(items)) != nullptr) {
    list.items.push_back(element_of(item, AtspiDesk::kListedTimeout));
    g_variant_unref(item);
  }
  g_variant_iter_free(items);
  return list;
}

std::optional<Ax> first_of(GVariant* reply, milliseconds timeout) {
  auto list = list_of(reply);
  if (list.items.empty() || !list.items.front()) return std::nullopt;
  auto* t = token_of(*list.items.front());
  return make_ax(t->bus(), t->path(), timeout);
}

// An element's extents on screen.
struct Extents {
  gint32 x = 0, y = 0, width = 0, height = 0;
  bool holds(double px, double py) const { return px >= x && py >= y && px < x + width && py < y + height; }
  double area() const { return static_cast<double>(width) * height; }
};

std::optional<Extents> extents_of(GVariant* reply) {
  if (reply == nullptr) return std::nullopt;
  Extents e;
  g_variant_get(reply, "((iiii))", &e.x, &e.y, &e.width, &e.height);
  return e;
}

bool bounds_hold(const frame::DisplayBounds& b, double x, double y) {
  return x >= b.x && y >= b.y && x < b.x + b.width && y < b.y + b.height;
}

// Within a window server's frame, a little slack allowed for borders.
bool fits_in(const Extents& e, const frame::DisplayBounds& b) {
  constexpr double kSlack = 2;
  return e.x >= b.x - kSlack && e.y >= b.y - kSlack && e.x + e.width <= b.x + b.width + kSlack &&
         e.y + e.height <= b.y + b.height + kSlack;
}

GDBusConnection* session_bus() {
  // No session address: nothing to ask, and no bus launched behind the caller's back.
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) return nullptr;
  return g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
}

GVariant* call_session(const char* interface, const char* method, GVariant* args, const char* reply_type) {
  GDBusConnection* bus = session_bus();
  if (bus == nullptr) {
    if (args != nullptr) g_variant_unref(g_variant_ref_sink(args));
    return nullptr;
  }
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.a11y.Bus", "/org/a11y/bus", interface, method, args,
                                                G_VARIANT_TYPE(reply_type), G_DBUS_CALL_FLAGS_NONE,
                                                static_cast<int>(AtspiDesk::kTimeout.count()), nullptr, nullptr);
  g_object_unref(bus);
  return reply;
}

Raw text_raw(GVariant* reply, const char* format = "(&s)") {
  if (reply == nullptr) return RawError{};
  const char* s = nullptr;
  g_variant_get(reply, format, &s);
  if (s == nullptr) return RawError{};
  return std::string(s);
}

}  // namespace

struct AtspiDesk::Impl {
  GDBusConnection* connection = nullptr;
  std::mutex mutex;
  std::map<std::string, std::int32_t, std::less<>> pids;  // unique names are never reused on a bus
  // Each element's nearest editable ancestor or none, as far as it was found out.
  using Place = std::pair<std::string, std::string>;
  std::map<Place, std::optional<Place>> editable_above;
  static constexpr std::size_t kMostKept = 4096;

  // The pid of each application's bus name, asked of the bus for those not known yet.
  std::vector<std::pair<std::string, std::int32_t>> applications(Clock::time_point deadline) {
    std::vector<std::pair<std::string, std::int32_t>> out;
    std::vector<std::string> buses;
    {
      Round round(connection, deadline);
      auto children = round.call(kRegistry, kRoot, kAccessible, "GetChildren", nullptr, "(a(so))");
      for (auto& item : list_of(round.value(children)).items) {
        if (item) buses.push_back(token_of(*item)->bus());
      }
    }
    std::vector<std::string> unknown;
    {
      std::lock_guard lock(mutex);
      for (auto& b : buses) {
        if (!pids.contains(b)) unknown.push_back(b);
      }
    }
    if (!unknown.empty()) {
      Round round(connection, deadline);
      std::vector<std::size_t> asked;
      for (auto& b : unknown) {
        asked.push_back(round.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                   "GetConnectionUnixProcessID", g_variant_new("(s)", b.c_str()), "(u)"));
      }
      std::lock_guard lock(mutex);
      for (std::size_t i = 0; i < unknown.size(); ++i) {
        if (GVariant* v = round.value(asked[i])) {
          guint32 pid = 0;
          g_variant_get(v, "(u)", &pid);
          pids.emplace(unknown[i], static_cast<std::int32_t>(pid));
        }
      }
    }
    std::lock_guard lock(mutex);
    for (auto& b : buses) {
      if (auto it = pids.find(b); it != pids.end()) out.emplace_back(b, it->second);
    }
    return out;
  }

  std::optional<std::int32_t> pid_of_bus(const std::string& bus, Clock::time_point deadline) {
    {
      std::lock_guard lock(mutex);
      if (auto it = pids.find(bus); it != pids.end()) return it->second;
    }
    Round round(connection, deadline);
    auto asked = round.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                            "GetConnectionUnixProcessID", g_variant_new("(s)", bus.c_str()), "(u)");
    GVariant* v = round.value(asked);
    if (v == nullptr) return std::nullopt;
    guint32 pid = 0;
    g_variant_get(v, "(u)", &pid);
    std::lock_guard lock(mutex);
    pids.emplace(bus, static_cast<std::int32_t>(pid));
    return static_cast<std::int32_t>(pid);
  }

  std::optional<Ax> application(std::int32_t pid, Clock::time_point deadline) {
    for (auto& [bus, p] : applications(deadline)) {
      if (p == pid) return make_ax(bus, kRoot);
    }
    return std::nullopt;
  }
};

AtspiDesk::AtspiDesk(void* connection, base::clock::Clock& clock) : impl_(std::make_unique<Impl>()), clock_(clock) {
  impl_->connection = static_cast<GDBusConnection*>(connection);
  pid_at_ = [](double, double) -> std::optional<std::int32_t> { return std::nullopt; };
}

AtspiDesk::~AtspiDesk() {
  if (impl_->connection != nullptr) bus::close(impl_->connection);
}

namespace bus {

GDBusConnection* open() {
  std::string address;
  if (const char* given = std::getenv("AT_SPI_BUS_ADDRESS"); given != nullptr && *given != '\0') {
    address = given;
  } else {
    GVariant* reply = call_session("org.a11y.Bus", "GetAddress", nullptr, "(s)");
    if (reply == nullptr) return nullptr;
    const char* a = nullptr;
    g_variant_get(reply, "(&s)", &a);
    address = a;
    g_variant_unref(reply);
  }
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  if (connection == nullptr) return nullptr;
  g_dbus_connection_set_exit_on_close(connection, FALSE);
  // The registry must answer for the bus to be of use.
  bool answers = false;
  {
    Round round(connection, Clock::now() + AtspiDesk::kTimeout);
    auto children = round.call(kRegistry, kRoot, kAccessible, "GetChildren", nullptr, "(a(so))");
    answers = round.value(children) != nullptr;
  }
  if (!answers) {
    close(connection);
    return nullptr;
  }
  return connection;
}

void close(GDBusConnection* connection) {
  g_dbus_connection_close_sync(connection, nullptr, nullptr);
  g_object_unref(connection);
}

Ax element(std::string bus_name, std::string path) { return make_ax(std::move(bus_name), std::move(path)); }

std::optional<std::string> name_of(const Ax& element) {
  const AtspiToken* t = token_of(element);
  if (t == nullptr || t->system_wide()) return std::nullopt;
  return t->bus();
}

}  // namespace bus

std::shared_ptr<AtspiDesk> AtspiDesk::open(base::clock::Clock& clock) {
  GDBusConnection* connection = bus::open();
  if (connection == nullptr) return nullptr;
  return std::make_shared<AtspiDesk>(connection, clock);
}

std::optional<std::vector<Raw>> AtspiDesk::copy_many(const Ax& element, std::span<const std::string_view> names) {
  const AtspiToken* t = token_of(element);
  if (t == nullptr) return std::nullopt;
  std::vector<Raw> out(names.size(), Raw(RawError{}));
  auto asks = [&](std::initializer_list<std::string_view> any) {
    return std::ranges::any_of(names, [&](std::string_view n) { return std::ranges::find(any, n) != any.end(); });
  };
  auto put = [&](std::string_view name, const Raw& value) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == name) out[i] = value;
    }
  };
  const auto deadline = Clock::now() + t->timeout();

  if (t->system_wide()) {
    put("AXRole", std::string("AXSystemWide"));
    if (asks({"AXFocusedApplication"})) {
      auto apps = impl_->applications(deadline);
      Round round(impl_->connection, deadline);
      std::vector<std::size_t> asked;
      for (auto& [bus, pid] : apps) {
        asked.push_back(round.call(bus, kRoot, kCollection, "GetMatches", all_in_states({ATSPI_STATE_ACTIVE}, 1),
                                   "(a(so))"));
        if (on_send_) on_send_({bus, kRoot, kCollection, "GetMatches"});
      }
      for (std::size_t i = 0; i < apps.size(); ++i) {
        auto list = list_of(round.value(asked[i]));
        if (!list.items.empty() && list.items.front()) {
          put("AXFocusedApplication", make_ax(apps[i].first, kRoot));
          break;
        }
      }
    }
    return out;
  }

  // The one switch of the session stands for every app's.
  if (t->app_root() && asks({assist::kManual})) {
    auto on = accessibility_enabled();
    if (on) put(assist::kManual, *on);
  }

  Round round(impl_->connection, deadline);
  auto send = [&](const char* interface, const char* method, GVariant* args, const char* reply_type) {
    if (on_send_) on_send_({t->bus(), t->path(), interface, method});
    return round.call(t->bus(), t->path(), interface, method, args, reply_type);
  };
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  auto role = t->role();
  const bool wants_value = asks({"AXValue"});
  const bool wants_role = asks({"AXRole", "AXSubrole"}) || (wants_value && !role);
  const bool wants_editable_above = asks({"AXEditableAncestor"});
  const bool wants_props =
      asks({"AXTitle", "AXDescription", "AXHelp", "AXIdentifier", "AXParent"}) || wants_value || wants_editable_above;
  // A single-line text is a text field: the states tell it from a text area.
  const bool wants_states = asks({"AXEnabled", "AXFocused", "AXSelected"}) || wants_value || wants_role;
  std::size_t role_call = wants_role ? send(kAccessible, "GetRole", nullptr, "(u)") : kNone;
  std::size_t props_call =
      wants_props ? send(kProperties, "GetAll", g_variant_new("(s)", kAccessible), "(a{sv})") : kNone;
  std::size_t states_call = wants_states ? send(kAccessible, "GetState", nullptr, "(au)") : kNone;
  std::size_t extents_call = asks({"AXPosition", "AXSize"})
                                 ? send(kComponent, "GetExtents", g_variant_new("(u)", ATSPI_COORD_TYPE_SCREEN),
                                        "((iiii))")
                                 : kNone;
  const bool wants_rows = asks({"AXVisibleRows"});
  std::size_t children_call = asks({"AXChildren", "AXWindows"}) || wants_rows
                                  ? send(kAccessible, "GetChildren", nullptr, "(a(so))")
                                  : kNone;
  std::size_t attributes_call =
      asks({"AXPlaceholderValue"}) ? send(kAccessible, "GetAttributes", nullptr, "(a{ss})") : kNone;
  std::size_t relations_call =
      asks({"AXTitleUIElement"}) ? send(kAccessible, "GetRelationSet", nullptr, "(a(ua(so)))") : kNone;
  std::size_t focused_call =
      asks({"AXFocusedUIElement"})
          ? send(kCollection, "GetMatches", all_in_states({ATSPI_STATE_FOCUSED}, 1), "(a(so))")
          : kNone;
  const bool wants_menu_bar = t->app_root() && asks({"AXMenuBar"});
  std::size_t window_call =
      asks({"AXFocusedWindow", "AXMainWindow"}) || wants_menu_bar
          ? send(kCollection, "GetMatches", all_in_states({ATSPI_STATE_ACTIVE}, 1), "(a(so))")
          : kNone;
  // The value is asked in the same round only when the role is known and is not a password's:
  // a secure field's text is never asked for.
  std::size_t value_call = kNone;
  auto ask_value = [&](std::uint32_t r) {
    if (r == ATSPI_ROLE_PASSWORD_TEXT) return;
    if (is_text_role(r)) {
      value_call = send(kText, "GetText", g_variant_new("(ii)", 0, -1), "(s)");
    } else if (is_ranged(r)) {
      value_call = send(kProperties, "Get", g_variant_new("(ss)", kValue, "CurrentValue"), "(v)");
    }
  };
  if (wants_value && role) ask_value(*role);

  std::optional<States> states;
  if (states_call != kNone) states = states_of(round.value(states_call));
  if (role_call != kNone) {
    GVariant* v = round.value(role_call);
    if (v != nullptr) {
      guint32 r = 0;
      g_variant_get(v, "(u)", &r);
      if (r == ATSPI_ROLE_TEXT && states && states->has(ATSPI_STATE_SINGLE_LINE)) r = ATSPI_ROLE_ENTRY;
      // Kept only once the states could tell the kind of text.
      if (states) t->keep_role(r);
      role = r;
    }
  }
  std::optional<std::string> name;
  std::optional<Ax> parent_element;
  if (props_call != kNone) {
    if (GVariant* v = round.value(props_call)) {
      GVariant* dict = g_variant_get_child_value(v, 0);
      const char* s = nullptr;
      if (g_variant_lookup(dict, "Name", "&s", &s) && *s != '\0') name = s;
      if (g_variant_lookup(dict, "Description", "&s", &s) && *s != '\0') put("AXDescription", std::string(s));
      // Help text only where the bus carries it apart from the description.
      if (g_variant_lookup(dict, "HelpText", "&s", &s) && *s != '\0') put("AXHelp", std::string(s));
      if (g_variant_lookup(dict, "AccessibleId", "&s", &s) && *s != '\0') put("AXIdentifier", std::string(s));
      if (GVariant* parent = g_variant_lookup_value(dict, "Parent", G_VARIANT_TYPE("(so)"))) {
        // An application's parent is the desktop: none, as an app has none.
        if (!t->app_root()) {
          parent_element = element_of(parent, kTimeout);
          if (parent_element) put("AXParent", *parent_element);
        }
        g_variant_unref(parent);
      }
      g_variant_unref(dict);
    }
  }

  if (wants_editable_above && parent_element) {
    if (auto above = editable_above(*parent_element, deadline)) put("AXEditableAncestor", *above);
  }

  if (role == ATSPI_ROLE_MENU && wants_role) {
    // Which menu it is shows in its parent's role: once, then kept.
    Round again(impl_->connection, deadline);
    auto& parent = parent_element;
    if (props_call == kNone) {
      if (on_send_) on_send_({t->bus(), t->path(), kProperties, "Get"});
      auto asked = again.call(t->bus(), t->path(), kProperties, "Get", g_variant_new("(ss)", kAccessible, "Parent"),
                              "(v)");
      if (GVariant* v = again.value(asked)) {
        GVariant* inner = nullptr;
        g_variant_get(v, "(v)", &inner);
        if (g_variant_is_of_type(inner, G_VARIANT_TYPE("(so)"))) parent = element_of(inner, kTimeout);
        g_variant_unref(inner);
      }
    }
    if (parent) {
      auto* pt = token_of(*parent);
      if (on_send_) on_send_({pt->bus(), pt->path(), kAccessible, "GetRole"});
      auto asked = again.call(pt->bus(), pt->path(), kAccessible, "GetRole", nullptr, "(u)");
      if (GVariant* v = again.value(asked)) {
        guint32 r = 0;
        g_variant_get(v, "(u)", &r);
        if (r == ATSPI_ROLE_MENU_BAR) role = kMenuBarItem;
        t->keep_role(*role);
      }
    }
  }
  if (role) {
    auto m = mapped(*role);
    put("AXRole", std::string(m.role));
    if (m.subrole) put("AXSubrole", std::string(*m.subrole));
    // A combo box shows its choice as its name; its label is elsewhere.
    if (*role == ATSPI_ROLE_COMBO_BOX) {
      if (name) put("AXValue", *name);
    } else if (name) {
      put("AXTitle", *name);
    }
    if (wants_value && is_checkable(*role) && states) {
      const bool on = states->has(ATSPI_STATE_CHECKED) || states->has(ATSPI_STATE_PRESSED);
      put("AXValue", RawNumber{on ? 1.0 : 0.0});
    }
    if (wants_value && value_call == kNone) ask_value(*role);
  } else if (name) {
    put("AXTitle", *name);
  }
  if (states) {
    put("AXEnabled", states->has(ATSPI_STATE_SENSITIVE) || states->has(ATSPI_STATE_ENABLED));
    put("AXFocused", states->has(ATSPI_STATE_FOCUSED));
    put("AXSelected", states->has(ATSPI_STATE_SELECTED));
  }
  if (extents_call != kNone) {
    if (GVariant* v = round.value(extents_call)) {
      gint32 x = 0, y = 0, w = 0, h = 0;
      g_variant_get(v, "((iiii))", &x, &y, &w, &h);
      // A control that is not showing (on a hidden page, say) is placed at the least integer:
      // it has no place on screen, though its size is kept.
      constexpr gint32 kNotShowing = std::numeric_limits<gint32>::min();
      if (x != kNotShowing && y != kNotShowing)
        put("AXPosition", RawPoint{static_cast<double>(x), static_cast<double>(y)});
      put("AXSize", RawSize{static_cast<double>(w), static_cast<double>(h)});
    }
  }
  if (children_call != kNone) {
    if (GVariant* v = round.value(children_call)) {
      auto list = list_of(v, kListCut);
      put("AXChildren", list);
      if (t->app_root()) put("AXWindows", list);
      if (wants_rows) put("AXVisibleRows", visible_rows(list_of(v, kMostRows), deadline));
    }
  }
  if (attributes_call != kNone) {
    if (GVariant* v = round.value(attributes_call)) {
      GVariant* dict = g_variant_get_child_value(v, 0);
      const char* s = nullptr;
      if (g_variant_lookup(dict, "placeholder-text", "&s", &s) && *s != '\0') put("AXPlaceholderValue", std::string(s));
      g_variant_unref(dict);
    }
  }
  if (relations_call != kNone) {
    if (GVariant* v = round.value(relations_call)) {
      GVariantIter* relations = nullptr;
      g_variant_get(v, "(a(ua(so)))", &relations);
      guint32 type = 0;
      GVariantIter* targets = nullptr;
      bool found = false;
      while (!found && g_variant_iter_next(relations, "(ua(so))", &type, &targets)) {
        if (type == ATSPI_RELATION_LABELLED_BY) {
          GVariant* target = g_variant_iter_next_value(targets);
          if (target != nullptr) {
            if (auto label = element_of(target, kTimeout)) {
              put("AXTitleUIElement", *label);
              found = true;
            }
            g_variant_unref(target);
          }
        }
        g_variant_iter_free(targets);
      }
      g_variant_iter_free(relations);
    }
  }
  if (focused_call != kNone) {
    if (auto f = first_of(round.value(focused_call), kTimeout)) put("AXFocusedUIElement", *f);
  }
  std::optional<Ax> active_window;
  if (window_call != kNone) {
    if (auto w = first_of(round.value(window_call), kTimeout)) {
      put("AXFocusedWindow", *w);
      put("AXMainWindow", *w);
      active_window = std::move(w);
    }
  }
  if (wants_menu_bar) {
    // The toolkit keeps an app's menu bar inside its window: the active window's, else the
    // first one shown.
    const AtspiToken* in = active_window ? token_of(*active_window) : t;
    Round again(impl_->connection, deadline);
    if (on_send_) on_send_({in->bus(), in->path(), kCollection, "GetMatches"});
    auto asked = again.call(in->bus(), in->path(), kCollection, "GetMatches",
                            all_in_states({ATSPI_STATE_SHOWING}, 1, {ATSPI_ROLE_MENU_BAR}), "(a(so))");
    if (auto bar = first_of(again.value(asked), kTimeout)) put("AXMenuBar", *bar);
  }
  if (value_call != kNone) {
    if (GVariant* v = round.value(value_call)) {
      if (g_variant_is_of_type(v, G_VARIANT_TYPE("(s)"))) {
        put("AXValue", text_raw(v));
      } else {
        GVariant* inner = nullptr;
        g_variant_get(v, "(v)", &inner);
        if (g_variant_is_of_type(inner, G_VARIANT_TYPE_DOUBLE)) put("AXValue", RawNumber{g_variant_get_double(inner)});
        g_variant_unref(inner);
      }
    }
  }
  return out;
}

std::optional<Raw> AtspiDesk::copy_one(const Ax& element, std::string_view name) {
  std::array<std::string_view, 1> names{name};
  auto values = copy_many(element, names);
  if (!values || values->empty() || std::holds_alternative<RawError>(values->front())) return std::nullopt;
  return std::move(values->front());
}

std::optional<Ax> AtspiDesk::open_menu_item_at(const Ax& window, double x, double y, Clock::time_point deadline) {
  constexpr std::int32_t kMostItems = 200;
  const auto* w = token_of(window);
  RawList items;
  {
    Round round(impl_->connection, deadline);
    if (on_send_) on_send_({w->bus(), w->path(), kCollection, "GetMatches"});
    auto asked = round.call(w->bus(), w->path(), kCollection, "GetMatches",
                            all_in_states({ATSPI_STATE_SHOWING}, kMostItems,
                                          {ATSPI_ROLE_MENU, ATSPI_ROLE_MENU_ITEM, ATSPI_ROLE_CHECK_MENU_ITEM,
                                           ATSPI_ROLE_RADIO_MENU_ITEM, ATSPI_ROLE_TEAROFF_MENU_ITEM}),
                            "(a(so))");
    items = list_of(round.value(asked));
  }
  if (items.items.empty()) return std::nullopt;
  Round round(impl_->connection, deadline);
  std::vector<std::pair<const Ax*, std::size_t>> asked;
  for (auto& item : items.items) {
    if (!item) continue;
    auto* t = token_of(*item);
    if (on_send_) on_send_({t->bus(), t->path(), kComponent, "GetExtents"});
    asked.emplace_back(&*item, round.call(t->bus(), t->path(), kComponent, "GetExtents",
                                          g_variant_new("(u)", ATSPI_COORD_TYPE_SCREEN), "((iiii))"));
  }
  // In canonical order a submenu's items come after the item that opened it: the last wins.
  std::optional<Ax> found;
  for (auto& [item, call] : asked) {
    GVariant* e = round.value(call);
    if (e == nullptr) continue;
    gint32 ix = 0, iy = 0, iw = 0, ih = 0;
    g_variant_get(e, "((iiii))", &ix, &iy, &iw, &ih);
    if (x >= ix && y >= iy && x < ix + iw && y < iy + ih) found = *item;
  }
  return found;
}

std::expected<Ax, Failure> AtspiDesk::hit(double x, double y) {
  const auto deadline = Clock::now() + kTimeout;
  const std::vector<windows::Listed> now = windows::on_screen();
  const auto* pressed = AsPressed::listing();
  const std::vector<windows::Listed>& stack = pressed != nullptr ? *pressed : now;
  std::optional<windows::Listed> front;
  for (const auto& w : stack) {
    if (bounds_hold(w.bounds, x, y)) {
      front = w;
      break;
    }
  }
  // Windows that came up over the point after the press: nothing in them was pressed.
  std::vector<frame::DisplayBounds> opened_since;
  if (pressed != nullptr) {
    for (const auto& w : now) {
      if (bounds_hold(w.bounds, x, y) &&
          std::ranges::none_of(*pressed, [&](const windows::Listed& p) { return p.number == w.number; }))
        opened_since.push_back(w.bounds);
    }
  }
  auto pid = front ? std::optional(front->pid) : pid_at_(x, y);
  if (!pid) return std::unexpected(Failure::nothing);
  auto app = impl_->application(*pid, deadline);
  if (!app) return std::unexpected(Clock::now() >= deadline ? Failure::timed_out : Failure::nothing);
  const std::string bus = token_of(*app)->bus();
  auto fail = [&](Failure why) { return std::unexpected(why == Failure::nothing ? Failure::unreadable : why); };

  RawList windows;
  {
    Round round(impl_->connection, deadline);
    if (on_send_) on_send_({bus, kRoot, kAccessible, "GetChildren"});
    auto children = round.call(bus, kRoot, kAccessible, "GetChildren", nullptr, "(a(so))");
    GVariant* v = round.value(children);
    if (v == nullptr) return fail(round.failure(children));
    windows = list_of(v);
  }
  struct Shown {
    Ax window;
    Extents extents;
    std::uint32_t role = 0;
    bool active = false;
  };
  std::vector<Shown> shown;
  Failure why = Failure::nothing;
  {
    Round round(impl_->connection, deadline);
    struct Asked {
      const AtspiToken* window;
      std::size_t extents, states, role;
    };
    std::vector<Asked> asked;
    for (auto& w : windows.items) {
      if (!w) continue;
      auto* wt = token_of(*w);
      if (on_send_) on_send_({wt->bus(), wt->path(), kComponent, "GetExtents"});
      asked.push_back({wt,
                       round.call(wt->bus(), wt->path(), kComponent, "GetExtents",
                                  g_variant_new("(u)", ATSPI_COORD_TYPE_SCREEN), "((iiii))"),
                       round.call(wt->bus(), wt->path(), kAccessible, "GetState", nullptr, "(au)"),
                       round.call(wt->bus(), wt->path(), kAccessible, "GetRole", nullptr, "(u)")});
    }
    for (auto& a : asked) {
      auto extents = extents_of(round.value(a.extents));
      auto states = states_of(round.value(a.states));
      GVariant* r = round.value(a.role);
      if (!extents || !states || r == nullptr) {
        if (round.failure(a.extents) == Failure::timed_out) why = Failure::timed_out;
        continue;
      }
      guint32 role = 0;
      g_variant_get(r, "(u)", &role);
      if (!states->has(ATSPI_STATE_SHOWING)) continue;
      Shown s{make_ax(a.window->bus(), a.window->path()), *extents, role, states->has(ATSPI_STATE_ACTIVE)};
      token_of(s.window)->keep_role(role);
      shown.push_back(std::move(s));
    }
  }
  std::optional<Ax> top;
  if (front) {
    // The window server's front window there: the largest of the app's windows that fits in it.
    double area = -1;
    for (const auto& s : shown) {
      if (!s.extents.holds(x, y) || !fits_in(s.extents, front->bounds)) continue;
      if (s.extents.area() > area) {
        area = s.extents.area();
        top = s.window;
      }
    }
    // None fits: a popup the toolkit lists as no window of its own, such as an open menu.
    if (!top) {
      for (const auto& s : shown) {
        if (auto item = open_menu_item_at(s.window, x, y, deadline)) return *item;
      }
    }
  }
  if (!top) {
    // No list from the window server: a popup before a frame, the active frame before others.
    int best = -1;
    for (const auto& s : shown) {
      if (!s.extents.holds(x, y)) continue;
      const bool frame = s.role == ATSPI_ROLE_FRAME || s.role == ATSPI_ROLE_DIALOG;
      const int rank = frame ? (s.active ? 1 : 0) : 2;
      if (rank > best) {
        best = rank;
        top = s.window;
      }
    }
    if (!top) return std::unexpected(why);
    // A toolkit may keep an open menu's popup out of the windows it lists, with the menu's
    // items under their bar or menu item instead; the point may then lie on one of those.
    if (best < 2 && !front)
      if (auto item = open_menu_item_at(*top, x, y, deadline)) return *item;
  }
  // Down to the deepest element that holds the point: the toolkit's answer when it gives one
  // that does, else the children whose extents hold it.
  Ax at = *top;
  for (unsigned depth = 0; depth < kMostDepth; ++depth) {
    auto* now_at = token_of(at);
    std::optional<Ax> next;
    {
      Round round(impl_->connection, deadline);
      if (on_send_) on_send_({now_at->bus(), now_at->path(), kComponent, "GetAccessibleAtPoint"});
      auto asked = round.call(now_at->bus(), now_at->path(), kComponent, "GetAccessibleAtPoint",
                              g_variant_new("(iiu)", static_cast<gint32>(x), static_cast<gint32>(y),
                                            ATSPI_COORD_TYPE_SCREEN),
                              "((so))");
      GVariant* v = round.value(asked);
      if (v == nullptr && round.failure(asked) == Failure::timed_out) return std::unexpected(Failure::timed_out);
      if (v != nullptr) {
        GVariant* inner = g_variant_get_child_value(v, 0);
        next = element_of(inner, kTimeout);
        g_variant_unref(inner);
      }
    }
    bool late = false;
    if (next && *next == at) next.reset();
    if (next && !pressed_there(*next, x, y, opened_since, deadline, late)) next.reset();
    if (!next) next = child_holding(at, x, y, opened_since, deadline, late);
    // A descent cut short by the time-out has not reached the deepest element: the one it
    // stands on is no answer.
    if (late) return std::unexpected(Failure::timed_out);
    if (!next) break;
    at = *next;
  }
  return at;
}

RawList AtspiDesk::visible_rows(const RawList& children, Clock::time_point deadline) {
  Round round(impl_->connection, deadline);
  std::vector<std::pair<std::size_t, std::size_t>> asked;
  for (const auto& c : children.items) {
    if (!c) continue;
    auto* t = token_of(*c);
    if (on_send_) on_send_({t->bus(), t->path(), kAccessible, "GetRole"});
    asked.emplace_back(round.call(t->bus(), t->path(), kAccessible, "GetRole", nullptr, "(u)"),
                       round.call(t->bus(), t->path(), kAccessible, "GetState", nullptr, "(au)"));
  }
  RawList rows;
  std::size_t i = 0;
  for (const auto& c : children.items) {
    if (!c) continue;
    auto [role_call, state_call] = asked[i++];
    GVariant* r = round.value(role_call);
    auto states = states_of(round.value(state_call));
    if (r == nullptr || !states || !states->has(ATSPI_STATE_SHOWING)) continue;
    guint32 role = 0;
    g_variant_get(r, "(u)", &role);
    if (role == ATSPI_ROLE_TABLE_ROW || role == ATSPI_ROLE_TREE_ITEM || role == ATSPI_ROLE_LIST_ITEM) {
      token_of(*c)->keep_role(role);
      rows.items.push_back(*c);
    }
  }
  return rows;
}

std::optional<Ax> AtspiDesk::editable_above(const Ax& start, Clock::time_point deadline) {
  using Place = Impl::Place;
  std::vector<Place> climbed;
  std::optional<Place> found;
  bool known = false;
  std::optional<Ax> at = start;
  for (unsigned level = 0; level < kMostDepth && at; ++level) {
    const auto* t = token_of(*at);
    Place here{t->bus(), t->path()};
    {
      std::lock_guard lock(impl_->mutex);
      if (auto it = impl_->editable_above.find(here); it != impl_->editable_above.end()) {
        found = it->second;
        known = true;
        break;
      }
    }
    climbed.push_back(here);
    if (t->app_root()) {
      known = true;
      break;
    }
    Round round(impl_->connection, deadline);
    if (on_send_) on_send_({t->bus(), t->path(), kAccessible, "GetState"});
    auto state_call = round.call(t->bus(), t->path(), kAccessible, "GetState", nullptr, "(au)");
    auto parent_call = round.call(t->bus(), t->path(), kProperties, "Get",
                                  g_variant_new("(ss)", kAccessible, "Parent"), "(v)");
    auto states = states_of(round.value(state_call));
    if (!states) break;
    if (states->has(ATSPI_STATE_EDITABLE)) {
      found = here;
      known = true;
      break;
    }
    std::optional<Ax> parent;
    if (GVariant* v = round.value(parent_call)) {
      GVariant* inner = nullptr;
      g_variant_get(v, "(v)", &inner);
      if (g_variant_is_of_type(inner, G_VARIANT_TYPE("(so)"))) parent = element_of(inner, kListedTimeout);
      g_variant_unref(inner);
    } else {
      break;
    }
    if (!parent) known = true;
    at = std::move(parent);
  }
  if (known) {
    std::lock_guard lock(impl_->mutex);
    if (impl_->editable_above.size() > Impl::kMostKept) impl_->editable_above.clear();
    for (auto& c : climbed) impl_->editable_above[c] = found;
  }
  if (!found) return std::nullopt;
  return make_ax(found->first, found->second);
}

bool AtspiDesk::pressed_there(const Ax& element, double x, double y,
                              const std::vector<frame::DisplayBounds>& opened_since, Clock::time_point deadline,
                              bool& late) {
  auto* t = token_of(element);
  Round round(impl_->connection, deadline);
  if (on_send_) on_send_({t->bus(), t->path(), kComponent, "GetExtents"});
  auto asked = round.call(t->bus(), t->path(), kComponent, "GetExtents", g_variant_new("(u)", ATSPI_COORD_TYPE_SCREEN),
                          "((iiii))");
  auto extents = extents_of(round.value(asked));
  if (!extents && round.failure(asked) == Failure::timed_out) late = true;
  return extents && extents->holds(x, y) &&
         std::ranges::none_of(opened_since, [&](const frame::DisplayBounds& b) { return fits_in(*extents, b); });
}

std::optional<Ax> AtspiDesk::child_holding(const Ax& parent, double x, double y,
                                           const std::vector<frame::DisplayBounds>& opened_since,
                                           Clock::time_point deadline, bool& late) {
  // A notebook's page hangs under its tab, whose extents are the tab's alone: a showing child
  // that misses the point is passed through, one level deep, but never taken.
  constexpr unsigned kLevels = 2;
  constexpr std::size_t kMostLooked = 128;
  std::vector<Ax> level{parent};
  std::size_t looked = 0;
  // A child that did not answer in time may be the one that holds the point.
  bool cut = false;
  for (unsigned depth = 0; depth < kLevels && !level.empty(); ++depth) {
    std::vector<Ax> children;
    {
      Round round(impl_->connection, deadline);
      std::vector<std::size_t> asked;
      for (const auto& e : level) {
        auto* t = token_of(e);
        if (on_send_) on_send_({t->bus(), t->path(), kAccessible, "GetChildren"});
        asked.push_back(round.call(t->bus(), t->path(), kAccessible, "GetChildren", nullptr, "(a(so))"));
      }
      for (auto a : asked) {
        if (round.value(a) == nullptr && round.failure(a) == Failure::timed_out) cut = true;
        for (auto& c : list_of(round.value(a), kListCut).items) {
          if (c && looked < kMostLooked) {
            children.push_back(std::move(*c));
            ++looked;
          }
        }
      }
    }
    if (children.empty()) break;
    Round round(impl_->connection, deadline);
    std::vector<std::pair<std::size_t, std::size_t>> asked;
    for (const auto& c : children) {
      auto* t = token_of(c);
      if (on_send_) on_send_({t->bus(), t->path(), kComponent, "GetExtents"});
      asked.emplace_back(round.call(t->bus(), t->path(), kComponent, "GetExtents",
                                    g_variant_new("(u)", ATSPI_COORD_TYPE_SCREEN), "((iiii))"),
                         round.call(t->bus(), t->path(), kAccessible, "GetState", nullptr, "(au)"));
    }
    std::vector<Ax> through;
    for (std::size_t i = 0; i < children.size(); ++i) {
      auto extents = extents_of(round.value(asked[i].first));
      auto states = states_of(round.value(asked[i].second));
      if ((!extents && round.failure(asked[i].first) == Failure::timed_out) ||
          (!states && round.failure(asked[i].second) == Failure::timed_out))
        cut = true;
      if (!extents || !states || !states->has(ATSPI_STATE_SHOWING)) continue;
      if (std::ranges::any_of(opened_since, [&](const frame::DisplayBounds& b) { return fits_in(*extents, b); }))
        continue;
      if (extents->holds(x, y)) return children[i];
      through.push_back(children[i]);
    }
    level = std::move(through);
  }
  late = late || cut;
  return std::nullopt;
}

std::optional<Ax> AtspiDesk::element_at_point(float x, float y) {
  auto found = hit(x, y);
  if (!found) return std::nullopt;
  return *found;
}

std::optional<std::int32_t> AtspiDesk::pid_of(const Ax& element) {
  const AtspiToken* t = token_of(element);
  if (t == nullptr || t->system_wide()) return std::nullopt;
  return impl_->pid_of_bus(t->bus(), Clock::now() + t->timeout());
}

std::int32_t AtspiDesk::own_pid() { return static_cast<std::int32_t>(getpid()); }

std::optional<std::string> AtspiDesk::app_name(std::int32_t pid) {
  auto app = application(pid);
  if (!app) return std::nullopt;
  auto name = copy_one(*app, "AXTitle");
  if (name) {
    if (auto* s = std::get_if<std::string>(&*name)) return *s;
  }
  return std::nullopt;
}

std::optional<Ax> AtspiDesk::application(std::int32_t pid) {
  return impl_->application(pid, Clock::now() + kTimeout);
}

std::optional<Ax> AtspiDesk::system_wide() { return make_ax("", std::string(kSystemWidePath)); }

bool AtspiDesk::set_bool(const Ax& element, std::string_view name, bool value) {
  const AtspiToken* t = token_of(element);
  if (t == nullptr || !t->app_root() || name != assist::kManual) return false;
  return enable_accessibility(value);
}

std::optional<bool> accessibility_enabled() {
  GVariant* reply =
      call_session(kProperties, "Get", g_variant_new("(ss)", "org.a11y.Status", "IsEnabled"), "(v)");
  if (reply == nullptr) return std::nullopt;
  GVariant* inner = nullptr;
  g_variant_get(reply, "(v)", &inner);
  std::optional<bool> on;
  if (g_variant_is_of_type(inner, G_VARIANT_TYPE_BOOLEAN)) on = g_variant_get_boolean(inner) != FALSE;
  g_variant_unref(inner);
  g_variant_unref(reply);
  return on;
}

bool enable_accessibility(bool on) {
  GVariant* reply = call_session(kProperties, "Set",
                                 g_variant_new("(ssv)", "org.a11y.Status", "IsEnabled", g_variant_new_boolean(on)),
                                 "()");
  if (reply == nullptr) return false;
  g_variant_unref(reply);
  return true;
}

std::shared_ptr<Desk> host_desk() {
  if (auto bus = AtspiDesk::open()) return bus;
  return std::make_shared<FakeDesk>();
}

}  // namespace recorder_core::capture::element::platform
