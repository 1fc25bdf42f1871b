#include "travoline_orlumo/managed.hpp"

namespace travoline_orlumo::managed {

namespace {

class NoPolicy final : public Source {
 public:
  Managed read() override { return {}; }
};

}  // namespace

base::Seam<Source>& source_seam() {
  static base::Seam<Source> seam([] { return std::make_shared<NoPolicy>(); });
  return seam;
}

Managed managed() { return source_seam().get()->read(); }

}  // namespace travoline_orlumo::managed
