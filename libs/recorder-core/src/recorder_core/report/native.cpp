#include "recorder_core/report/native.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <thread>

#include "base/files.hpp"
#include "base/ids.hpp"
#include "base/threads.hpp"
#include "base/unicode.hpp"
#include "recorder_core/report.hpp"
#include "recorder_core/report/native/platform/crash_logs.hpp"
#include "shell/paths.hpp"

namespace recorder_core::report::native {
namespace {

using base::json::Value;

constexpr std::int64_t kWeekSeconds = 604'800;
constexpr std::size_t kMaxFrames = 64;
constexpr std::size_t kNewest = 5;
// Logs are small and flat; deeper nesting is not one of ours.
constexpr std::size_t kMaxDepth = 16;

bool is_crash_log_name(std::string_view name) {
  return base::unicode::is_valid_utf8(name) && name.size() > 3 && name.starts_with(std::string(EXECUTABLE) + "-") &&
         name.ends_with(".ips");
}

bool plain_part(std::string_view part) {
  return !part.empty() && part.size() <= 32 &&
         std::all_of(part.begin(), part.end(),
                     [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; });
}

bool version_text(std::string_view v) {
  return std::all_of(v.begin(), v.end(), [](char c) {
    return c == '-' || c == '.' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  });
}

const Value* member(const Value& v, const char* key) {
  if (!v.is_object()) return nullptr;
  auto at = v.find(key);
  return at == v.end() ? nullptr : &*at;
}

const std::string* text_at(const Value& v, const char* key) {
  const Value* m = member(v, key);
  return m != nullptr && m->is_string() ? &m->get_ref<const std::string&>() : nullptr;
}

std::optional<std::size_t> index_at(const Value& v, const char* key) {
  const Value* m = member(v, key);
  if (m == nullptr || !m->is_number_integer() || (!m->is_number_unsigned() && m->get<std::int64_t>() < 0)) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(m->get<std::uint64_t>());
}

std::optional<Value> parsed(std::string_view text) {
  base::json::ReadOptions o;
  o.max_depth = kMaxDepth;
  o.duplicates = base::json::Duplicates::last_wins;
  auto v = base::json::parse(text, o);
  if (!v) return std::nullopt;
  return std::move(*v);
}

struct Thread {
  std::mutex mutex;
  std::jthread thread;
};
Thread& native_thread() {
  static Thread t;
  return t;
}

// Straight to the file, not by a rename: only this thread writes it, once a launch.
void write_record(const std::filesystem::path& file, std::string_view name) {
  if (base::files::make_folders(file.parent_path())) return;
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  while (!name.empty()) {
    const ssize_t n = ::write(fd, name.data(), name.size());
    if (n <= 0) break;
    name.remove_prefix(static_cast<std::size_t>(n));
  }
  ::close(fd);
}

}  // namespace

std::vector<std::filesystem::path> unread(const std::filesystem::path& folder, const std::optional<std::string>& record,
                                          const base::clock::Clock& clock) {
  std::vector<std::filesystem::path> kept;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return kept;
  const std::string after = record ? std::string(base::unicode::trim(*record)) : std::string();
  const std::int64_t now = clock.wall_ms() / 1000;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().filename().string();
    if (!is_crash_log_name(name)) continue;
    if (record) {
      if (name <= after) continue;
    } else {
      struct stat st {};
      if (::lstat(it->path().c_str(), &st) != 0) continue;
      const std::int64_t changed = st.st_mtim.tv_sec;
      if (changed > now || now - changed > kWeekSeconds) continue;
    }
    kept.push_back(it->path());
  }
  std::sort(kept.begin(), kept.end());
  return kept;
}

std::string cause(const Value& body) {
  std::string out;
  const auto add = [&](const std::string* part) {
    if (part == nullptr || !plain_part(*part)) return;
    if (!out.empty()) out += ' ';
    out += *part;
  };
  const Value* exception = member(body, "exception");
  const Value* termination = member(body, "termination");
  add(exception ? text_at(*exception, "type") : nullptr);
  add(exception ? text_at(*exception, "signal") : nullptr);
  add(termination ? text_at(*termination, "namespace") : nullptr);
  return out;
}

Value stack(const Value& body) {
  Value frames = Value::array();
  const auto faulting = index_at(body, "faultingThread");
  const Value* threads = member(body, "threads");
  if (!faulting || threads == nullptr || !threads->is_array() || threads->size() <= *faulting) {
    return {{"frames", frames}};
  }
  const Value* thread_frames = member((*threads)[*faulting], "frames");
  if (thread_frames == nullptr || !thread_frames->is_array()) return {{"frames", frames}};
  const Value* images = member(body, "usedImages");
  const std::size_t n = std::min(kMaxFrames, thread_frames->size());
  for (std::size_t i = 0; i < n; ++i) {
    const Value& f = (*thread_frames)[i];
    Value frame = Value::object();
    if (const std::string* symbol = text_at(f, "symbol")) frame["function"] = *symbol;
    const auto image = index_at(f, "imageIndex");
    const std::string* module = nullptr;
    if (image && images != nullptr && images->is_array() && *image < images->size()) {
      module = text_at((*images)[*image], "name");
    }
    if (module != nullptr) frame["module"] = *module;
    frame["in_app"] = module != nullptr && *module == EXECUTABLE;
    frames.push_back(std::move(frame));
  }
  std::reverse(frames.begin(), frames.end());
  return {{"frames", frames}};
}

std::optional<Value> event_of(std::string_view text, std::string_view identifier) {
  const std::size_t lf = text.find('\n');
  if (lf == std::string_view::npos) return std::nullopt;
  auto header = parsed(text.substr(0, lf));
  if (!header || !header->is_object()) return std::nullopt;
  const std::string* bundle = text_at(*header, "bundleID");
  const std::string* bug_type = text_at(*header, "bug_type");
  const std::string* version = text_at(*header, "app_version");
  if (bundle == nullptr || *bundle != identifier || bug_type == nullptr || *bug_type != "309" || version == nullptr ||
      !version_text(*version)) {
    return std::nullopt;
  }
  auto body = parsed(text.substr(lf + 1));
  if (!body) return std::nullopt;
  return Value{{"release", std::string(EXECUTABLE) + "@" + *version},
               {"level", "fatal"},
               {"exception", Value::array({{{"type", "native"}, {"value", cause(*body)}, {"stacktrace", stack(*body)}}})},
               {"event_id", base::ids::random_id()}};
}

void report_unread(const std::filesystem::path& folder, const std::filesystem::path& record_file,
                   std::string_view identifier) {
  std::optional<std::string> record;
  if (auto read = base::files::read_whole(record_file, {.follow = base::files::Follow::no, .at_most = 4096})) {
    record = std::move(*read);
  }
  const auto logs = unread(folder, record);
  if (logs.empty()) return;
  Client* client = CLIENT.load();
  const std::size_t first = logs.size() > kNewest ? logs.size() - kNewest : 0;
  for (std::size_t i = logs.size(); i-- > first;) {
    auto text = base::files::read_whole(logs[i], {.follow = base::files::Follow::no, .at_most = kMaxLogBytes});
    if (!text) continue;
    auto event = event_of(*text, identifier);
    if (event && client != nullptr) client->capture(std::move(*event));
  }
  write_record(record_file, logs.back().filename().string());
}

void report_since_last_launch(std::string_view identifier) {
  Client* client = CLIENT.load();
  if (!ALLOWED.load() || client == nullptr || !client->can_send()) return;
  auto folder = platform::crash_logs()->folder(identifier);
  auto data = shell::paths::data_dir(identifier);
  if (!folder || !data) return;
  auto& t = native_thread();
  std::lock_guard lock(t.mutex);
  if (t.thread.joinable()) t.thread.join();
  t.thread = base::threads::spawn("native-crashes", [folder = *folder, record = *data / RECORD,
                                                     id = std::string(identifier)](std::stop_token) {
    report_unread(folder, record, id);
  });
}

void join_for_tests() {
  auto& t = native_thread();
  std::lock_guard lock(t.mutex);
  if (t.thread.joinable()) t.thread.join();
}

}  // namespace recorder_core::report::native
