#pragma once
// A fake desk installed for one test, with short ways to build a tree.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "recorder_core/capture/element/platform.hpp"
#include "recorder_core/capture/element/platform/fake_desk.hpp"

namespace recorder_core::capture::element::testing {

using platform::FakeDesk;
using platform::FakeNode;
using platform::Raw;
using platform::RawList;
using platform::RawPoint;
using platform::RawSize;

struct Desk {
  std::shared_ptr<FakeDesk> fake;
  base::Seam<platform::Desk>::Scoped scoped;
  explicit Desk(base::clock::Clock& clock = base::clock::system())
      : fake(std::make_shared<FakeDesk>(clock)), scoped(platform::desk_seam().scoped(fake)) {}

  // A node of that role with these attributes; a parent gets it as its last child.
  Ax node(std::string role, std::vector<std::pair<std::string, Raw>> attrs = {},
          std::optional<Ax> parent = std::nullopt, std::int32_t pid = 10) {
    FakeNode n{.pid = pid, .attributes = {}};
    n.attributes.emplace("AXRole", std::move(role));
    for (auto& [k, v] : attrs) n.attributes.insert_or_assign(k, std::move(v));
    if (parent) n.attributes.emplace("AXParent", *parent);
    auto ax = fake->add(std::move(n));
    if (parent) adopt(*parent, ax);
    return ax;
  }
  void adopt(const Ax& parent, const Ax& child) {
    auto& list = children_[&parent.token()];
    list.items.push_back(child);
    fake->set(parent, "AXChildren", list);
  }
  static std::pair<std::string, Raw> frame_pos(double x, double y) { return {"AXPosition", RawPoint{x, y}}; }
  static std::pair<std::string, Raw> frame_size(double w, double h) { return {"AXSize", RawSize{w, h}}; }

 private:
  std::map<const platform::AxToken*, RawList> children_;
};

}  // namespace recorder_core::capture::element::testing
