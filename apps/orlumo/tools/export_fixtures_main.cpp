// Writes the export tests' archives into a folder, each filed first in a scratch library:
//   export-fixtures <folder> small|bench-50|redacted...   ->   <folder>/<name>.pqz
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "export_fixtures.hpp"

namespace fixtures = travoline_orlumo::export_fixtures;

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: export-fixtures <folder> small|bench-50|redacted...\n");
    return 2;
  }
  const std::filesystem::path out = argv[1];
  const auto library = std::filesystem::temp_directory_path() / ("orlumo-export-fixtures-" + std::to_string(getpid()));
  std::error_code ec;
  std::filesystem::create_directories(out, ec);
  int status = 0;
  for (int i = 2; i < argc && status == 0; ++i) {
    const std::string name = argv[i];
    std::expected<std::string, std::string> id = std::unexpected("unknown fixture " + name);
    if (name == "small") id = fixtures::file_small(library);
    if (name == "bench-50") id = fixtures::file_bench(library, {50});
    if (name == "redacted") id = fixtures::file_redacted(library);
    auto bytes = id ? fixtures::archive_of(library, *id, name == "small") : std::unexpected(id.error());
    if (!bytes) {
      std::fprintf(stderr, "export-fixtures: %s: %s\n", name.c_str(), bytes.error().c_str());
      status = 1;
      break;
    }
    std::ofstream file(out / (name + ".pqz"), std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    if (!file.flush()) status = 1;
  }
  std::filesystem::remove_all(library, ec);
  return status;
}
