// Writes a header and a source that carry files' bytes as string literals.
// usage: embed_gen <header> <source> <header-include-name> <namespace> (<name> <path>)...
// A pair "--dir <folder>" embeds every regular file below the folder, named by its path in it.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string read_all(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "embed_gen: cannot read %s\n", path);
    std::exit(1);
  }
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_if_changed(const std::string& path, const std::string& text) {
  {
    std::ifstream in(path, std::ios::binary);
    if (in) {
      std::string old{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      if (old == text) return;
    }
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) {
    std::fprintf(stderr, "embed_gen: cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

std::string literal(const std::string& bytes) {
  static const char* hex = "0123456789abcdef";
  std::string s;
  s.reserve(bytes.size() * 4 + bytes.size() / 16 + 8);
  s += "\"";
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0 && i % 32 == 0) s += "\"\n    \"";
    auto c = static_cast<unsigned char>(bytes[i]);
    s += "\\x";
    s += hex[c >> 4];
    s += hex[c & 15];
  }
  s += "\"";
  return s;
}

std::string escaped(const std::string& name) {
  std::string s;
  for (char c : name) {
    if (c == '"' || c == '\\') s += '\\';
    s += c;
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5 || (argc - 5) % 2 != 0) {
    std::fprintf(stderr, "usage: embed_gen header source include namespace (name path)...\n");
    return 2;
  }
  std::string header_path = argv[1], source_path = argv[2], include = argv[3], ns = argv[4];

  std::ostringstream h;
  h << "// Generated at build time; do not edit.\n#pragma once\n#include <span>\n#include <string_view>\n"
    << "#include \"base/embed.hpp\"\n\nnamespace " << ns << " {\n"
    << "std::span<const base::embed::File> files();\n"
    << "const base::embed::File* find(std::string_view path);\n}\n";
  write_if_changed(header_path, h.str());

  std::ostringstream c;
  c << "// Generated at build time; do not edit.\n#include \"" << include << "\"\n\nnamespace " << ns
    << " {\nnamespace {\n";
  std::vector<std::pair<std::string, std::string>> inputs;  // name, path
  for (int i = 5; i < argc; i += 2) {
    if (std::string(argv[i]) == "--dir") {
      namespace fs = std::filesystem;
      std::vector<std::pair<std::string, std::string>> found;
      for (const auto& e : fs::recursive_directory_iterator(argv[i + 1]))
        if (e.is_regular_file())
          found.emplace_back(fs::relative(e.path(), argv[i + 1]).generic_string(), e.path().string());
      std::sort(found.begin(), found.end());
      inputs.insert(inputs.end(), found.begin(), found.end());
    } else {
      inputs.emplace_back(argv[i], argv[i + 1]);
    }
  }
  std::vector<std::pair<std::string, size_t>> names;
  for (const auto& [name, path] : inputs) {
    std::string bytes = read_all(path.c_str());
    c << "constexpr char data_" << names.size() << "[] =\n    " << literal(bytes) << ";\n";
    names.emplace_back(name, bytes.size());
  }
  c << "constexpr base::embed::File table[] = {\n";
  for (size_t i = 0; i < names.size(); ++i)
    c << "    {\"" << escaped(names[i].first) << "\", std::string_view(data_" << i << ", " << names[i].second
      << ")},\n";
  if (names.empty()) c << "    {\"\", std::string_view()},\n";
  c << "};\n}  // namespace\n\n"
    << "std::span<const base::embed::File> files() { return std::span(table, " << names.size() << "); }\n"
    << "const base::embed::File* find(std::string_view path) { return base::embed::find(files(), path); }\n"
    << "}\n";
  write_if_changed(source_path, c.str());
  return 0;
}
