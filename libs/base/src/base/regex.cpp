#include "base/regex.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <atomic>

namespace base::regex {

namespace {

// Backtracking memory of the interpreter, in KiB; the library's default is unbounded in
// practice (20 GB).
constexpr std::uint32_t HEAP_LIMIT_KIB = 64 * 1024;
constexpr std::size_t JIT_STACK_START = 32 * 1024;
constexpr std::size_t JIT_STACK_MAX = 1024 * 1024;

std::atomic<std::uint32_t>& match_limit() {
  static std::atomic<std::uint32_t> limit{MATCH_LIMIT};
  return limit;
}

// Match contexts, JIT stacks and match data are per thread; the compiled code is shared.
struct Scratch {
  pcre2_match_context* context = nullptr;
  pcre2_jit_stack* jit_stack = nullptr;
  pcre2_match_data* data = nullptr;
  std::uint32_t pairs = 0;

  Scratch() {
    context = pcre2_match_context_create(nullptr);
    jit_stack = pcre2_jit_stack_create(JIT_STACK_START, JIT_STACK_MAX, nullptr);
    if (context && jit_stack) pcre2_jit_stack_assign(context, nullptr, jit_stack);
    if (context) pcre2_set_heap_limit(context, HEAP_LIMIT_KIB);
  }
  ~Scratch() {
    pcre2_match_data_free(data);
    pcre2_jit_stack_free(jit_stack);
    pcre2_match_context_free(context);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  pcre2_match_data* data_for(std::uint32_t needed) {
    if (data == nullptr || pairs < needed) {
      pcre2_match_data_free(data);
      data = pcre2_match_data_create(needed, nullptr);
      pairs = data ? needed : 0;
    }
    return data;
  }
};

Scratch& scratch() {
  thread_local Scratch s;
  return s;
}

Refusal refusal_of(int rc) {
  switch (rc) {
    case PCRE2_ERROR_MATCHLIMIT:
      return Refusal::match_limit;
    case PCRE2_ERROR_DEPTHLIMIT:
      return Refusal::depth_limit;
    case PCRE2_ERROR_HEAPLIMIT:
      return Refusal::heap_limit;
    case PCRE2_ERROR_JIT_STACKLIMIT:
      return Refusal::jit_stack_limit;
    case PCRE2_ERROR_BADOFFSET:
    case PCRE2_ERROR_BADUTFOFFSET:
      return Refusal::bad_offset;
    default:
      break;
  }
  // Every UTF-8 error code lies between these two.
  if (rc <= PCRE2_ERROR_UTF8_ERR1 && rc >= PCRE2_ERROR_UTF8_ERR21) return Refusal::invalid_utf8;
  return Refusal::failed;
}

std::size_t utf8_length_at(std::string_view text, std::size_t at) {
  const auto b = static_cast<unsigned char>(text[at]);
  std::size_t n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
  return std::min(n, text.size() - at);
}

}  // namespace

struct Regex::Compiled {
  std::string pattern;
  pcre2_code* code = nullptr;
  std::uint32_t groups = 0;
  ~Compiled() { pcre2_code_free(code); }
};

std::string_view code(Refusal r) {
  switch (r) {
    case Refusal::match_limit:
      return "matchLimit";
    case Refusal::depth_limit:
      return "depthLimit";
    case Refusal::heap_limit:
      return "heapLimit";
    case Refusal::jit_stack_limit:
      return "jitStackLimit";
    case Refusal::invalid_utf8:
      return "invalidUtf8";
    case Refusal::bad_offset:
      return "badOffset";
    case Refusal::failed:
      return "matchFailed";
  }
  return "matchFailed";
}

std::expected<Regex, CompileError> Regex::compile(std::string_view pattern) {
  pcre2_compile_context* cc = pcre2_compile_context_create(nullptr);
  if (cc == nullptr) return std::unexpected(CompileError{"no memory for the compile context", 0});
  pcre2_set_newline(cc, PCRE2_NEWLINE_LF);
  pcre2_set_bsr(cc, PCRE2_BSR_UNICODE);
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                   PCRE2_UTF | PCRE2_UCP | PCRE2_DOLLAR_ENDONLY | PCRE2_NEVER_BACKSLASH_C,
                                   &error, &offset, cc);
  pcre2_compile_context_free(cc);
  if (code == nullptr) {
    PCRE2_UCHAR buffer[256];
    int n = pcre2_get_error_message(error, buffer, sizeof buffer);
    std::string message = n > 0 ? std::string(reinterpret_cast<const char*>(buffer), n) : "compile error";
    return std::unexpected(CompileError{std::move(message), offset});
  }
  // Where JIT is missing or refused (no executable memory), the interpreter does the same work.
  pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
  auto compiled = std::make_shared<Compiled>();
  compiled->pattern = std::string(pattern);
  compiled->code = code;
  pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &compiled->groups);
  return Regex(std::move(compiled));
}

std::size_t Regex::groups() const { return compiled_->groups; }
const std::string& Regex::pattern() const { return compiled_->pattern; }

Result<std::optional<Match>> Regex::search(std::string_view text, std::size_t start, bool checked) const {
  Scratch& s = scratch();
  pcre2_match_data* data = s.data_for(compiled_->groups + 1);
  if (s.context == nullptr || data == nullptr) return std::unexpected(Refusal::failed);
  pcre2_set_match_limit(s.context, match_limit().load(std::memory_order_relaxed));
  // An empty view may have no storage; PCRE2 wants a pointer all the same.
  const char* subject = text.data() != nullptr ? text.data() : "";
  int rc = pcre2_match(compiled_->code, reinterpret_cast<PCRE2_SPTR>(subject), text.size(), start,
                       checked ? PCRE2_NO_UTF_CHECK : 0, data, s.context);
  if (rc == PCRE2_ERROR_NOMATCH) return std::optional<Match>();
  if (rc < 0) return std::unexpected(refusal_of(rc));
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
  Match m;
  m.groups_.resize(compiled_->groups + 1);
  for (std::uint32_t i = 0; i <= compiled_->groups; ++i) {
    // Groups past the highest one set (rc counts them) and unset groups hold PCRE2_UNSET.
    if (i < static_cast<std::uint32_t>(rc) && ovector[2 * i] != PCRE2_UNSET) {
      m.groups_[i] = Span{ovector[2 * i], ovector[2 * i + 1]};
    }
  }
  return std::optional<Match>(std::move(m));
}

Result<std::optional<Match>> Regex::find_at(std::string_view text, std::size_t start) const {
  if (start == 0) return search(text, 0, false);
  // PCRE2 checks only the text a search from `start` can see; the whole text must be valid.
  static const Regex whole_text_check = *Regex::compile("");
  auto checked = whole_text_check.search(text, 0, false);
  if (!checked) return std::unexpected(checked.error());
  if (start > text.size()) return std::unexpected(Refusal::bad_offset);
  if (start < text.size() && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
    return std::unexpected(Refusal::bad_offset);
  }
  return search(text, start, true);
}

Result<bool> Regex::is_match(std::string_view text) const {
  auto m = search(text, 0, false);
  if (!m) return std::unexpected(m.error());
  return m->has_value();
}

Result<std::vector<Match>> Regex::all(std::string_view text) const {
  std::vector<Match> out;
  std::size_t at = 0;
  bool checked = false;  // the whole text is checked once, by the first search
  while (at <= text.size()) {
    auto m = search(text, at, checked);
    if (!m) return std::unexpected(m.error());
    checked = true;
    if (!m->has_value()) break;
    Match found = std::move(**m);
    if (found.end() > found.start()) {
      at = found.end();
    } else if (found.end() < text.size()) {
      at = found.end() + utf8_length_at(text, found.end());
    } else {
      at = text.size() + 1;
    }
    out.push_back(std::move(found));
  }
  return out;
}

void set_match_limit_for_tests(std::uint32_t limit) { match_limit().store(limit); }
void reset_match_limit_for_tests() { match_limit().store(MATCH_LIMIT); }

}  // namespace base::regex
