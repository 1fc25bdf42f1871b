#pragma once
// The answer side of HTTP/1.1 read from bytes alone: interim heads, the final head, then the
// body by length, in the chunked coding or to the close. The reader keeps only the bytes it has
// not consumed, and every head, interim head, chunk line and trailer of one answer draws on one
// allowance, so what a peer makes it hold is bounded whatever it sends.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace library_client::http1 {

// Name and value; names of answers in lower case, in the order they came.
using Headers = std::vector<std::pair<std::string, std::string>>;

struct Head {
  std::uint16_t status = 0;
  Headers headers;
};

enum class Framing { none, length, chunked, close };

// The framing bytes one answer may spend: its heads, chunk lines and trailers together. A chunk
// line is paid back by the data of its chunk, so a long body in many chunks spends nothing.
inline constexpr std::size_t kAllowance = 64 * 1024;
// The longest chunk-size line, extensions and CRLF included.
inline constexpr std::size_t kLineLimit = 4096;

bool is_token(std::string_view s);
// Visible ASCII, tab and bytes above 0x7F; never CR, LF, NUL, another control byte or DEL.
bool is_field_value(std::string_view s);
std::string_view trim_ows(std::string_view s);

// The value of the first header of that name (compared in lower case), or none.
std::optional<std::string_view> header(const Headers& headers, std::string_view name);
// The first "content-length", read as decimal with an optional "+"; none for anything else.
std::optional<std::uint64_t> declared_length(const Headers& headers);

// What one call of `Reader::next` came to.
struct Event {
  enum class Kind {
    more,       // every given byte was taken; more are needed
    interim,    // a 1xx head, in `Reader::interim_status`
    head,       // the final head, in `Reader::head`
    data,       // body bytes, in `data`
    end,        // the body is whole
    malformed,  // the answer does not read, or spent more than its allowance; final
  };
  Kind kind = Kind::more;
  std::span<const std::uint8_t> data;  // within the input given, valid as long as it is
};

class Reader {
 public:
  explicit Reader(std::size_t allowance = kAllowance) : allowance_(allowance) {}

  // Takes bytes from the front of `input` (which shrinks by what was taken) up to the next
  // event. Body bytes are handed back in place, never copied.
  Event next(std::span<const std::uint8_t>& input);
  // The stream ended: the body's end when it runs to the close, else malformed.
  Event closed();
  // Body bytes of a length-framed answer read past the reader; at most `remaining()`.
  void took(std::uint64_t n);

  bool has_head() const { return head_.has_value(); }
  const Head& head() const { return *head_; }
  std::uint16_t interim_status() const { return interim_; }
  Framing framing() const { return framing_; }
  // The body bytes still to come of a length-framed answer; none for another framing.
  std::optional<std::uint64_t> remaining() const;
  // Whether a head, a chunk line or the trailers have begun and not ended: the caller bounds
  // how long that may take in all.
  bool in_framing() const { return !line_.empty() || state_ == State::trailers; }
  // The framing bytes held, not yet consumed.
  std::size_t held() const { return line_.size(); }

 private:
  enum class State { heads, body, chunk_size, chunk_data, chunk_end, trailers, done, bad };

  enum class Gathered { whole, partial, over };

  Event fail();
  // Takes bytes into `line_` until it ends with `end`, holding at most `limit` bytes.
  Gathered gather(std::span<const std::uint8_t>& input, std::string_view end, std::size_t limit);
  bool spend(std::size_t n);
  std::size_t left() const { return allowance_ - spent_; }
  Event on_head();
  Event on_chunk_size();

  std::size_t allowance_;
  std::size_t spent_ = 0;
  State state_ = State::heads;
  std::string line_;
  std::optional<Head> head_;
  std::uint16_t interim_ = 0;
  Framing framing_ = Framing::none;
  std::uint64_t remaining_ = 0;
};

}  // namespace library_client::http1
