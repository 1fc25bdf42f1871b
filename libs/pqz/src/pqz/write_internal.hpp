#pragma once
// The writer's own choices beneath json_options and named_frames, pinned by its tests; no
// other user.
#include <cstdint>

#include "pqz/directory.hpp"
#include "pqz/doc.hpp"

namespace pqz::write {

// Deflated when size <= compressed size * "compressionRatio" (a product past 64 bits counts
// as the largest value).
directory::Method method_for(std::uint64_t size, std::uint64_t compressed_size);

// The guide documents are stored as valid UTF-8: every invalid sequence becomes U+FFFD.
doc::GuideDoc repaired(doc::GuideDoc doc);

}  // namespace pqz::write
