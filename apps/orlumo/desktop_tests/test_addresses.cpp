// A test build's addresses: read from the JSON file that ORLUMO_TEST_ADDRESSES names
// ({"updateManifest", "updateKey", "feedback", "trust"}, each a string that may be left out), so
// a test points the real program at its own servers, key and authority. No file: none at all.
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/json.hpp"
#include "travoline_orlumo/addresses.hpp"

namespace travoline_orlumo::addresses {

Addresses built() {
  Addresses a;
  const char* file = std::getenv("ORLUMO_TEST_ADDRESSES");
  if (!file) return a;
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  auto read = base::json::parse(text.str());
  if (!read || !read->is_object()) return a;
  auto take = [&](const char* key, std::string& into) {
    if (auto it = read->find(key); it != read->end() && it->is_string()) into = it->get<std::string>();
  };
  take("updateManifest", a.update_manifest);
  take("updateKey", a.update_key);
  take("feedback", a.feedback);
  take("trust", a.trust);
  return a;
}

}  // namespace travoline_orlumo::addresses
