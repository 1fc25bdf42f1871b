// libFuzzer target: any bytes as an HTTP/1.1 answer, read whole and again in pieces whose sizes
// the input's first byte picks. Both readings must agree, and the reader must never hold more
// framing than its allowance.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "library_client/http1.hpp"

namespace {

using library_client::http1::Event;
using library_client::http1::Reader;

struct Outcome {
  std::vector<std::uint16_t> interims;
  std::uint16_t status = 0;
  std::string body;
  bool whole = false;  // the body ended; else the answer was refused
  bool operator==(const Outcome&) const = default;
};

Outcome read(std::span<const std::uint8_t> bytes, std::size_t piece) {
  Reader reader;
  Outcome out;
  while (true) {
    const std::size_t n = std::min(piece, bytes.size());
    std::span<const std::uint8_t> input = bytes.first(n);
    bytes = bytes.subspan(n);
    while (true) {
      const Event e = n == 0 ? reader.closed() : reader.next(input);
      if (reader.held() > library_client::http1::kAllowance) std::abort();
      switch (e.kind) {
        case Event::Kind::interim:
          out.interims.push_back(reader.interim_status());
          break;
        case Event::Kind::head:
          out.status = reader.head().status;
          break;
        case Event::Kind::data:
          out.body.append(reinterpret_cast<const char*>(e.data.data()), e.data.size());
          break;
        case Event::Kind::end:
          out.whole = true;
          return out;
        case Event::Kind::malformed:
          return out;
        case Event::Kind::more:
          if (!input.empty()) std::abort();  // "more" only once every byte was taken
          break;
      }
      if (e.kind == Event::Kind::more) break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = 1 + data[0] % 17;
  const std::span<const std::uint8_t> answer(data + 1, size - 1);
  const Outcome whole = read(answer, answer.size() + 1);
  const Outcome pieces = read(answer, piece);
  // A refusal may come sooner when fewer bytes are seen at once, never a different reading.
  if (whole.whole != pieces.whole) std::abort();
  if (whole.whole && !(whole == pieces)) std::abort();
  return 0;
}
