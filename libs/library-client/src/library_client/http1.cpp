#include "library_client/http1.hpp"

#include <algorithm>

#include "base/ascii.hpp"

namespace library_client::http1 {

namespace {

bool is_tchar(char c) {
  return base::ascii::is_alnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// A complete head in `text` (the CRLF CRLF excluded); none when it does not read.
std::optional<Head> parse_head(std::string_view text) {
  Head head;
  std::size_t at = text.find("\r\n");
  std::string_view line = text.substr(0, at);
  if (line.size() < 12 || line.substr(0, 7) != "HTTP/1." || (line[7] != '0' && line[7] != '1') ||
      line[8] != ' ' || (line.size() > 12 && line[12] != ' ')) {
    return std::nullopt;
  }
  for (std::size_t i = 9; i < 12; ++i) {
    if (!base::ascii::is_digit(line[i])) return std::nullopt;
    head.status = static_cast<std::uint16_t>(head.status * 10 + (line[i] - '0'));
  }
  while (at != std::string_view::npos) {
    const std::size_t from = at + 2;
    at = text.find("\r\n", from);
    line = text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || !is_token(line.substr(0, colon))) return std::nullopt;
    const std::string_view value = trim_ows(line.substr(colon + 1));
    if (!is_field_value(value)) return std::nullopt;
    head.headers.emplace_back(base::ascii::lower(line.substr(0, colon)), std::string(value));
  }
  return head;
}

std::size_t count_of(const Headers& headers, std::string_view name) {
  return static_cast<std::size_t>(
      std::count_if(headers.begin(), headers.end(), [&](const auto& h) { return h.first == name; }));
}

}  // namespace

bool is_token(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), is_tchar); }

bool is_field_value(std::string_view s) {
  return std::none_of(s.begin(), s.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b < 0x20 && b != '\t') || b == 0x7F;
  });
}

std::string_view trim_ows(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::optional<std::string_view> header(const Headers& headers, std::string_view name) {
  const std::string wanted = base::ascii::lower(name);
  for (const auto& [n, v] : headers) {
    if (n == wanted) return std::string_view(v);
  }
  return std::nullopt;
}

std::optional<std::uint64_t> declared_length(const Headers& headers) {
  const auto value = header(headers, "content-length");
  if (!value) return std::nullopt;
  for (char c : *value) {
    const auto b = static_cast<unsigned char>(c);
    if ((b < 0x20 || b > 0x7E) && b != '\t') return std::nullopt;
  }
  std::string_view digits = *value;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : digits) {
    if (!base::ascii::is_digit(c)) return std::nullopt;
    const auto d = static_cast<std::uint64_t>(c - '0');
    if (n > (UINT64_MAX - d) / 10) return std::nullopt;
    n = n * 10 + d;
  }
  return n;
}

// ---- The reader ------------------------------------------------------------------------------

std::optional<std::uint64_t> Reader::remaining() const {
  return framing_ == Framing::length ? std::optional<std::uint64_t>(remaining_) : std::nullopt;
}

void Reader::took(std::uint64_t n) { remaining_ -= std::min(n, remaining_); }

Event Reader::fail() {
  state_ = State::bad;
  line_.clear();
  line_.shrink_to_fit();
  return {Event::Kind::malformed, {}};
}

bool Reader::spend(std::size_t n) {
  if (n > left()) return false;
  spent_ += n;
  return true;
}

Reader::Gathered Reader::gather(std::span<const std::uint8_t>& input, std::string_view end, std::size_t limit) {
  const std::size_t old = line_.size();
  if (old > limit) return Gathered::over;
  // One byte past the limit is enough to know it is over.
  const std::size_t can = std::min(input.size(), limit - old + 1);
  line_.append(reinterpret_cast<const char*>(input.data()), can);
  const std::size_t from = old >= end.size() - 1 ? old - (end.size() - 1) : 0;
  const std::size_t at = line_.find(end, from);
  if (at != std::string::npos) {
    const std::size_t keep = at + end.size();
    input = input.subspan(keep - old);
    line_.resize(keep);
    return Gathered::whole;
  }
  input = input.subspan(can);
  return line_.size() > limit ? Gathered::over : Gathered::partial;
}

Event Reader::on_head() {
  auto parsed = parse_head(std::string_view(line_).substr(0, line_.size() - 4));
  line_.clear();
  if (!parsed) return fail();
  if (parsed->status >= 100 && parsed->status < 200) {
    interim_ = parsed->status;
    return {Event::Kind::interim, {}};
  }
  const Headers& h = parsed->headers;
  // A second framing header leaves two readings of where the body ends: neither is taken.
  if (count_of(h, "transfer-encoding") > 1 || count_of(h, "content-length") > 1) return fail();
  if (parsed->status == 204 || parsed->status == 304) {
    framing_ = Framing::none;
    state_ = State::done;
  } else if (const auto coding = header(h, "transfer-encoding")) {
    std::string_view last = *coding;
    if (const std::size_t comma = last.rfind(','); comma != std::string_view::npos) last = last.substr(comma + 1);
    framing_ = base::ascii::lower(trim_ows(last)) == "chunked" ? Framing::chunked : Framing::close;
    state_ = framing_ == Framing::chunked ? State::chunk_size : State::body;
  } else if (header(h, "content-length")) {
    const auto length = declared_length(h);
    if (!length) return fail();
    framing_ = Framing::length;
    remaining_ = *length;
    state_ = State::body;
  } else {
    framing_ = Framing::close;
    state_ = State::body;
  }
  head_ = std::move(*parsed);
  return {Event::Kind::head, {}};
}

Event Reader::on_chunk_size() {
  const std::size_t line_bytes = line_.size();
  std::string_view size = std::string_view(line_).substr(0, line_bytes - 2);
  if (const std::size_t semi = size.find(';'); semi != std::string_view::npos) size = size.substr(0, semi);
  size = trim_ows(size);
  if (size.empty()) return fail();
  std::uint64_t n = 0;
  for (char c : size) {
    if (!base::ascii::is_hex_digit(c) || n > (UINT64_MAX >> 4)) return fail();
    n = n << 4 | static_cast<std::uint64_t>(base::ascii::is_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
  }
  line_.clear();
  // The line and the CRLF after the data are paid for by the data, as far as it goes.
  const std::uint64_t framing = line_bytes + (n == 0 ? 0 : 2);
  if (!spend(static_cast<std::size_t>(framing > n ? framing - n : 0))) return fail();
  if (n == 0) {
    state_ = State::trailers;
  } else {
    remaining_ = n;
    state_ = State::chunk_data;
  }
  return {Event::Kind::more, {}};
}

Event Reader::next(std::span<const std::uint8_t>& input) {
  const auto body = [&](State after) -> Event {
    if (remaining_ == 0 && framing_ == Framing::length) {
      state_ = State::done;
      return {Event::Kind::end, {}};
    }
    if (input.empty()) return {Event::Kind::more, {}};
    const std::size_t n = framing_ == Framing::close
                              ? input.size()
                              : static_cast<std::size_t>(std::min<std::uint64_t>(input.size(), remaining_));
    const auto piece = input.first(n);
    input = input.subspan(n);
    if (framing_ != Framing::close) {
      remaining_ -= n;
      if (remaining_ == 0) state_ = after;
    }
    return {Event::Kind::data, piece};
  };
  while (true) {
    switch (state_) {
      case State::heads:
        switch (gather(input, "\r\n\r\n", left())) {
          case Gathered::partial:
            return {Event::Kind::more, {}};
          case Gathered::over:
            return fail();
          case Gathered::whole:
            spent_ += line_.size();
            return on_head();
        }
        break;
      case State::body:
        return body(State::body);
      case State::chunk_data:
        return body(State::chunk_end);
      case State::chunk_size:
        switch (gather(input, "\r\n", kLineLimit)) {
          case Gathered::partial:
            return {Event::Kind::more, {}};
          case Gathered::over:
            return fail();
          case Gathered::whole:
            if (on_chunk_size().kind == Event::Kind::malformed) return {Event::Kind::malformed, {}};
            break;
        }
        break;
      case State::chunk_end:
        switch (gather(input, "\r\n", 2)) {
          case Gathered::partial:
            return {Event::Kind::more, {}};
          case Gathered::over:
            return fail();
          case Gathered::whole:
            if (line_ != "\r\n") return fail();
            line_.clear();
            state_ = State::chunk_size;
            break;
        }
        break;
      case State::trailers:
        // Trailers are skipped up to the empty line.
        switch (gather(input, "\r\n", left())) {
          case Gathered::partial:
            return {Event::Kind::more, {}};
          case Gathered::over:
            return fail();
          case Gathered::whole: {
            const bool last = line_ == "\r\n";
            spent_ += line_.size();
            line_.clear();
            if (last) {
              state_ = State::done;
              return {Event::Kind::end, {}};
            }
            break;
          }
        }
        break;
      case State::done:
        return {Event::Kind::end, {}};
      case State::bad:
        return {Event::Kind::malformed, {}};
    }
  }
}

Event Reader::closed() {
  if (state_ == State::body && framing_ == Framing::close) state_ = State::done;
  if (state_ == State::done) return {Event::Kind::end, {}};
  return fail();
}

}  // namespace library_client::http1
