#include "travoline_orlumo/libraries.hpp"

#include "recorder_core/session/store/layout.hpp"

namespace travoline_orlumo::libraries {

namespace {

class StorePlaces : public Places {
 public:
  std::expected<std::filesystem::path, Missing> root(const shell::App& app, Library library) override {
    namespace store = recorder_core::session::store;
    switch (library) {
      case Library::local: {
        auto r = store::own_library_root(app.data_dir());
        if (!r) return std::unexpected(Missing::other);
        return *r;
      }
      case Library::folder: {
        auto place = store::library_place(app.data_dir());
        std::error_code ec;
        if (!place || !std::filesystem::is_directory(*place, ec)) return std::unexpected(Missing::away);
        return *place;
      }
      case Library::server:
        break;
    }
    return std::unexpected(Missing::notThere);
  }
  bool on(const shell::App&, Library) override { return true; }
};

}  // namespace

base::Seam<Places>& places_seam() {
  static base::Seam<Places> seam([] { return std::make_shared<StorePlaces>(); });
  return seam;
}

}  // namespace travoline_orlumo::libraries
