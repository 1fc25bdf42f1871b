// The system's crash logs on Linux are the program's own: Debian keeps no core-dump journal by
// default, and one that does records command lines and full paths. At start-up the handlers
// of the fatal signals are installed on an alternate stack; each writes one log in the form the
// next launch reads, then lets the signal's default action end the process.
//
// Everything a handler needs is made at install: the folder's path, the log's header line and
// the buffers. In the handler nothing is allocated, output goes out by write(2), and dladdr
// names symbols and images under an alarm that ends a handler stuck in the loader.
#include <dirent.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "base/civil.hpp"
#include "base/files.hpp"
#include "base/json.hpp"
#include "recorder_core/report/native.hpp"
#include "recorder_core/report/native/platform/crash_logs.hpp"

namespace recorder_core::report::native::platform {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int kMaxFrames = 128;
constexpr int kMaxImages = 64;
constexpr std::size_t kKeptLogs = 20;
constexpr unsigned kLoaderSeconds = 2;

// Made at install, read by the handler.
struct Prepared {
  char folder[4096] = {};
  char header[1024] = {};
  std::size_t header_size = 0;
  void* own_base = nullptr;  // the executable's image, named EXECUTABLE whatever its file name
  void* frames[kMaxFrames] = {};
  const char* images[kMaxImages] = {};
  void* image_bases[kMaxImages] = {};
  struct sigaction before[std::size(kSignals)] = {};
};
Prepared prepared;
// The handlers' stack, for a fault that is a stack overflow; never freed.
alignas(16) char alternate_stack[128 * 1024];
std::atomic<bool> in_handler{false};
std::atomic<bool> standing{false};

// ---- async-signal-safe output -------------------------------------------------------------

struct Out {
  int fd;
  char buffer[4096];
  std::size_t used = 0;
  void flush() {
    std::size_t at = 0;
    while (at < used) {
      const ssize_t n = ::write(fd, buffer + at, used - at);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
    used = 0;
  }
  void put(const char* s, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      if (used == sizeof buffer) flush();
      buffer[used++] = s[i];
    }
  }
  void put(const char* s) { put(s, std::strlen(s)); }
  void number(unsigned long v) {
    char digits[24];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v != 0);
    while (n > 0) put(&digits[--n], 1);
  }
  // A JSON string: quotes, backslashes and control characters escaped.
  void text(const char* s) {
    static const char hex[] = "0123456789abcdef";
    put("\"");
    for (; *s != '\0'; ++s) {
      const unsigned char c = static_cast<unsigned char>(*s);
      if (c == '"' || c == '\\') {
        const char e[2] = {'\\', static_cast<char>(c)};
        put(e, 2);
      } else if (c < 0x20) {
        const char e[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
        put(e, 6);
      } else {
        put(reinterpret_cast<const char*>(&c), 1);
      }
    }
    put("\"");
  }
};

const char* signal_name(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    default: return "SIGNAL";
  }
}

const char* code_name(int sig, int code) {
  switch (code) {
    case SI_USER: return "SI_USER";
    case SI_TKILL: return "SI_TKILL";
    case SI_QUEUE: return "SI_QUEUE";
    case SI_KERNEL: return "SI_KERNEL";
    default: break;
  }
  switch (sig) {
    case SIGSEGV:
      switch (code) {
        case SEGV_MAPERR: return "SEGV_MAPERR";
        case SEGV_ACCERR: return "SEGV_ACCERR";
        case SEGV_BNDERR: return "SEGV_BNDERR";
        case SEGV_PKUERR: return "SEGV_PKUERR";
      }
      break;
    case SIGBUS:
      switch (code) {
        case BUS_ADRALN: return "BUS_ADRALN";
        case BUS_ADRERR: return "BUS_ADRERR";
        case BUS_OBJERR: return "BUS_OBJERR";
        case BUS_MCEERR_AR: return "BUS_MCEERR_AR";
        case BUS_MCEERR_AO: return "BUS_MCEERR_AO";
      }
      break;
    case SIGILL:
      switch (code) {
        case ILL_ILLOPC: return "ILL_ILLOPC";
        case ILL_ILLOPN: return "ILL_ILLOPN";
        case ILL_ILLADR: return "ILL_ILLADR";
        case ILL_ILLTRP: return "ILL_ILLTRP";
        case ILL_PRVOPC: return "ILL_PRVOPC";
        case ILL_PRVREG: return "ILL_PRVREG";
        case ILL_COPROC: return "ILL_COPROC";
        case ILL_BADSTK: return "ILL_BADSTK";
      }
      break;
    case SIGFPE:
      switch (code) {
        case FPE_INTDIV: return "FPE_INTDIV";
        case FPE_INTOVF: return "FPE_INTOVF";
        case FPE_FLTDIV: return "FPE_FLTDIV";
        case FPE_FLTOVF: return "FPE_FLTOVF";
        case FPE_FLTUND: return "FPE_FLTUND";
        case FPE_FLTRES: return "FPE_FLTRES";
        case FPE_FLTINV: return "FPE_FLTINV";
        case FPE_FLTSUB: return "FPE_FLTSUB";
      }
      break;
  }
  return "UNKNOWN";
}

// "<folder>/orlumo-<yyyy-mm-dd-HHMMSS>[_n].ips", from the civil date of the seconds.
void log_path(char* out, std::size_t size, long long seconds, int attempt) {
  const auto date = base::civil::from_days(seconds / 86400);
  const long long rest = seconds % 86400;
  char stamp[32];
  const unsigned long parts[] = {static_cast<unsigned long>(date.year), date.month, date.day,
                                 static_cast<unsigned long>(rest / 3600), static_cast<unsigned long>(rest / 60 % 60),
                                 static_cast<unsigned long>(rest % 60)};
  const int widths[] = {4, 2, 2, 2, 2, 2};
  std::size_t n = 0;
  for (int i = 0; i < 6; ++i) {
    if (i > 0 && i < 4) stamp[n++] = '-';
    unsigned long v = parts[i];
    for (int w = widths[i] - 1; w >= 0; --w) {
      stamp[n + static_cast<std::size_t>(w)] = static_cast<char>('0' + v % 10);
      v /= 10;
    }
    n += static_cast<std::size_t>(widths[i]);
  }
  stamp[n] = '\0';
  std::size_t at = 0;
  const auto add = [&](const char* s) {
    while (*s != '\0' && at + 1 < size) out[at++] = *s++;
  };
  add(prepared.folder);
  add("/");
  add(EXECUTABLE.data());
  add("-");
  add(stamp);
  // A second log in the same second: "_" sorts after ".", so by name it is still the newer.
  if (attempt > 0) {
    char suffix[3] = {'_', static_cast<char>('0' + attempt), '\0'};
    add(suffix);
  }
  add(".ips");
  out[at] = '\0';
}

int open_log() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  char path[4096 + 64];
  for (int attempt = 0; attempt < 10; ++attempt) {
    log_path(path, sizeof path, now.tv_sec, attempt);
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// The image's index in the log's list, added on first sight; -1 when the list is full.
int image_index(int& count, void* base, const char* name) {
  for (int i = 0; i < count; ++i) {
    if (prepared.image_bases[i] == base) return i;
  }
  if (count == kMaxImages) return -1;
  prepared.image_bases[count] = base;
  prepared.images[count] = name;
  return count++;
}

const char* file_name(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}

void write_log(int sig, const siginfo_t* info, int frames) {
  const int fd = open_log();
  if (fd < 0) return;
  Out out{fd};
  out.put(prepared.header, prepared.header_size);
  out.put("{\"exception\":{\"type\":");
  out.text(code_name(sig, info != nullptr ? info->si_code : SI_USER));
  out.put(",\"signal\":");
  out.text(signal_name(sig));
  out.put("},\"termination\":{\"namespace\":\"SIGNAL\"},\"faultingThread\":0,\"threads\":[{\"frames\":[");
  int images = 0;
  // The first two frames are this handler and the kernel's signal trampoline.
  for (int i = 2; i < frames; ++i) {
    // Past the faulting frame each address is a return address, which after a call that
    // never returns may lie in the next function: the call itself is one byte before.
    const char* at = static_cast<const char*>(prepared.frames[i]) - (i > 2 ? 1 : 0);
    Dl_info dl{};
    const bool known = ::dladdr(at, &dl) != 0;
    if (i > 2) out.put(",");
    out.put("{");
    bool comma = false;
    if (known) {
      const char* name = dl.dli_fbase == prepared.own_base ? EXECUTABLE.data()
                                                             : (dl.dli_fname != nullptr ? file_name(dl.dli_fname) : "");
      const int index = image_index(images, dl.dli_fbase, name);
      if (index >= 0) {
        out.put("\"imageIndex\":");
        out.number(static_cast<unsigned long>(index));
        comma = true;
      }
      if (dl.dli_sname != nullptr) {
        if (comma) out.put(",");
        out.put("\"symbol\":");
        out.text(dl.dli_sname);
      }
    }
    out.put("}");
  }
  out.put("]}],\"usedImages\":[");
  for (int i = 0; i < images; ++i) {
    if (i > 0) out.put(",");
    out.put("{\"name\":");
    out.text(prepared.images[i]);
    out.put("}");
  }
  out.put("]}\n");
  out.flush();
  ::close(fd);
}

void on_fatal_signal(int sig, siginfo_t* info, void*) {
  // The signal's default action comes back first, so the re-raise below (or a fault in here)
  // ends the process.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(sig, &fallback, nullptr);
  if (!in_handler.exchange(true) && !standing.load()) {
    const int frames = ::backtrace(prepared.frames, kMaxFrames);
    ::sigaction(SIGALRM, &fallback, nullptr);
    ::alarm(kLoaderSeconds);
    write_log(sig, info, frames);
    ::alarm(0);
  }
  // Raised again, it is delivered with its default action when this handler returns; a fault
  // is met again at the same instruction.
  ::raise(sig);
}

std::optional<std::filesystem::path> state_home() {
  if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg != nullptr && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') {
    const passwd* pw = ::getpwuid(::getuid());
    home = pw != nullptr ? pw->pw_dir : nullptr;
  }
  if (home == nullptr || home[0] != '/') return std::nullopt;
  return std::filesystem::path(home) / ".local" / "state";
}

// The oldest logs go, as a system's crash folder is pruned, leaving room for one more.
void prune(const std::filesystem::path& folder) {
  std::vector<std::string> logs;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with(std::string(EXECUTABLE) + "-") && name.ends_with(".ips") && it->is_regular_file(ec)) {
      logs.push_back(name);
    }
  }
  std::sort(logs.begin(), logs.end());
  for (std::size_t i = 0; i + kKeptLogs - 1 < logs.size(); ++i) std::filesystem::remove(folder / logs[i], ec);
}

class LinuxCrashLogs final : public CrashLogs {
 public:
  std::optional<std::filesystem::path> folder(std::string_view identifier) const override {
    auto state = state_home();
    if (!state) return std::nullopt;
    return *state / std::string(identifier) / "crash-logs";
  }

  void install(std::string_view identifier, std::string_view version) override {
    std::lock_guard lock(mutex_);
    if (installed_) return;
    auto where = folder(identifier);
    if (!where || where->native().size() >= sizeof prepared.folder) return;
    if (base::files::make_folders(*where)) return;
    ::chmod(where->c_str(), 0700);
    prune(*where);
    auto header = base::json::write(base::json::Value{{"app_name", EXECUTABLE},
                                                      {"app_version", version},
                                                      {"bug_type", "309"},
                                                      {"bundleID", identifier}});
    if (!header || header->size() + 1 >= sizeof prepared.header) return;
    *header += '\n';
    std::memcpy(prepared.header, header->data(), header->size());
    prepared.header_size = header->size();
    std::memcpy(prepared.folder, where->c_str(), where->native().size() + 1);
    Dl_info self{};
    if (::dladdr(reinterpret_cast<void*>(&on_fatal_signal), &self) != 0) prepared.own_base = self.dli_fbase;
    // The first backtrace loads the unwinder, which allocates: done here, not in a handler.
    void* warm[4];
    (void)::backtrace(warm, 4);

    stack_t alternate{};
    alternate.ss_sp = alternate_stack;
    alternate.ss_size = sizeof alternate_stack;
    ::sigaltstack(&alternate, nullptr);
    struct sigaction action {};
    action.sa_sigaction = on_fatal_signal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &action, &prepared.before[i]);
    installed_ = true;
  }

  void stand_down() override {
    standing.store(true);
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    for (int sig : kSignals) ::sigaction(sig, &fallback, nullptr);
  }

 private:
  std::mutex mutex_;
  bool installed_ = false;
};

}  // namespace

std::unique_ptr<CrashLogs> host_crash_logs() { return std::make_unique<LinuxCrashLogs>(); }

}  // namespace recorder_core::report::native::platform
