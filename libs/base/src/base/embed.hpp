#pragma once
// Files the program carries (contracts, catalogs, the page bundle); see cmake/Embed.cmake.
#include <span>
#include <string_view>

namespace base::embed {

struct File {
  std::string_view path;
  std::string_view bytes;
};

// The file at exactly this path, or none.
inline const File* find(std::span<const File> files, std::string_view path) {
  for (const File& f : files)
    if (f.path == path) return &f;
  return nullptr;
}

}  // namespace base::embed
