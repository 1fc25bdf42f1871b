#include "recorder_core/capture/resolution.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "recorder_core/preferences/preferences.hpp"

namespace recorder_core::capture::resolution {
namespace {

std::size_t saturated_index(double v) {
  if (!(v > 0)) return 0;
  if (v >= double(std::numeric_limits<std::size_t>::max())) return std::numeric_limits<std::size_t>::max();
  return std::size_t(v);
}

std::uint8_t to_byte(float v) { return std::uint8_t(std::clamp(std::round(v), 0.0f, 255.0f)); }

}  // namespace

bool full_resolution() {
  return preferences::with([](const preferences::Preferences& p) { return p.fullResolution; });
}

std::expected<bool, Refused> set_full_resolution(const shell::App& app, bool on) {
  auto saved = preferences::change_kept(app, [on](preferences::Preferences& p) { p.fullResolution = on; });
  if (!saved) return std::unexpected(Refused::notWritten);
  return saved->fullResolution;
}

std::vector<std::vector<Share>> shares(double scale, std::size_t destination, std::size_t source) {
  std::vector<std::vector<Share>> out(destination);
  for (std::size_t i = 0; i < destination; ++i) {
    const double start = double(i) * scale;
    const double end = double(i + 1) * scale;
    const std::size_t first = saturated_index(std::floor(start));
    const std::size_t last = std::min(source, saturated_index(std::ceil(end)));
    for (std::size_t j = first; j < last; ++j) {
      const double overlap = std::min(double(j + 1), end) - std::max(double(j), start);
      if (overlap > 0) out[i].push_back({j, float(overlap / scale)});
    }
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> shrunk(std::span<const std::uint8_t> pixels, std::uint32_t sw,
                                                std::uint32_t sh, std::uint32_t dw, std::uint32_t dh) {
  if (dw == 0 || dh == 0) return std::vector<std::uint8_t>{};
  // Fewer pixels than the size says would be read past their end.
  if (sw == 0 || sh == 0 || pixels.size() / 4 / sw < sh) return std::nullopt;
  const std::size_t src_row = std::size_t(sw) * 4;
  const std::size_t dst_row = std::size_t(dw) * 4;
  std::vector<std::uint8_t> out(dst_row * dh);

  if (std::uint64_t(sw) == 2 * std::uint64_t(dw) && std::uint64_t(sh) == 2 * std::uint64_t(dh)) {
    for (std::size_t y = 0; y < dh; ++y) {
      const std::uint8_t* top = pixels.data() + 2 * y * src_row;
      const std::uint8_t* bottom = top + src_row;
      std::uint8_t* to = out.data() + y * dst_row;
      for (std::size_t i = 0; i < dst_row; ++i) {
        const std::size_t at = (i / 4) * 8 + i % 4;
        to[i] = std::uint8_t((unsigned(top[at]) + top[at + 4] + bottom[at] + bottom[at + 4] + 2) / 4);
      }
    }
    return out;
  }

  const auto columns = shares(double(sw) / double(dw), dw, sw);
  const auto rows = shares(double(sh) / double(dh), dh, sh);
  std::vector<float> sum(dst_row);
  std::vector<float> row(dst_row);
  for (std::size_t y = 0; y < dh; ++y) {
    std::ranges::fill(sum, 0.0f);
    for (const Share& r : rows[y]) {
      const std::uint8_t* from = pixels.data() + r.source * src_row;
      for (std::size_t x = 0; x < dw; ++x) {
        float c[4] = {0, 0, 0, 0};
        for (const Share& s : columns[x])
          for (int k = 0; k < 4; ++k) c[k] += float(from[s.source * 4 + k]) * s.weight;
        for (int k = 0; k < 4; ++k) row[x * 4 + k] = c[k];
      }
      for (std::size_t i = 0; i < dst_row; ++i) sum[i] += row[i] * r.weight;
    }
    std::uint8_t* to = out.data() + y * dst_row;
    for (std::size_t i = 0; i < dst_row; ++i) to[i] = to_byte(sum[i]);
  }
  return out;
}

}  // namespace recorder_core::capture::resolution
