// The three-way guide merge and the frame comparison behind it.
#include "travoline_orlumo/merge.hpp"

#include <webp/decode.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace travoline_orlumo::merge {

namespace doc = pqz::doc;

namespace {

constexpr std::string_view kStepUid = "stepUid";
constexpr std::string_view kCaptureAgent = "captureAgent";
constexpr std::uint32_t kTile = 16;
constexpr std::uint64_t kMeanMost = 24;

bool same_step(const doc::Step& a, const doc::Step& b) {
  return a.position == b.position && a.step_type == b.step_type && a.title == b.title &&
         a.body_richtext == b.body_richtext && a.links == b.links && a.estimated_minutes == b.estimated_minutes &&
         a.metadata == b.metadata && a.decision_options == b.decision_options && a.media == b.media;
}

struct Picture {
  std::unique_ptr<std::uint8_t, decltype(&WebPFree)> pixels{nullptr, &WebPFree};
  int width = 0;
  int height = 0;
  bool alpha = false;
};

std::optional<Picture> decoded(std::string_view webp) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(webp.data());
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(data, webp.size(), &features) != VP8_STATUS_OK || features.has_animation) return std::nullopt;
  Picture p;
  p.alpha = features.has_alpha != 0;
  p.pixels.reset(p.alpha ? WebPDecodeRGBA(data, webp.size(), &p.width, &p.height)
                         : WebPDecodeRGB(data, webp.size(), &p.width, &p.height));
  if (!p.pixels || p.width <= 0 || p.height <= 0) return std::nullopt;
  return p;
}

// The frame of a step both sides have.
Merged<std::optional<std::string>> merged_frame(std::optional<std::string>& ours, std::optional<std::string>& theirs) {
  if (!ours && !theirs) return std::optional<std::string>{};
  if (!ours || !theirs) return std::unexpected(Conflict{});
  if (*ours == *theirs) return std::move(ours);
  auto same = same_picture(*ours, *theirs);
  if (!same || !*same) return std::unexpected(Conflict{});
  return std::move(ours);
}

struct Kept {
  doc::Step step;
  std::optional<std::string> frame;
};

// A step both sides hold, field by field.
Merged<Kept> merged_step(const doc::Step* base, const doc::Step& ours, std::optional<std::string>& our_frame,
                         const doc::Step& theirs, std::optional<std::string>& their_frame) {
  Kept out;
  auto frame = merged_frame(our_frame, their_frame);
  if (!frame) return std::unexpected(Conflict{});
  out.frame = std::move(*frame);

  if (ours.media.has_value() != theirs.media.has_value()) return std::unexpected(Conflict{});
  std::optional<doc::Media> media;
  if (ours.media) {
    media = *ours.media;
    if (base && base->media) {
      auto notes = three_way(base->media->annotations, ours.media->annotations, theirs.media->annotations);
      if (!notes) return std::unexpected(Conflict{});
      media->annotations = std::move(*notes);
    } else if (ours.media->annotations != theirs.media->annotations) {
      return std::unexpected(Conflict{});
    }
  }

  auto step_type = three_way_from(base ? &base->step_type : nullptr, ours.step_type, theirs.step_type);
  auto title = three_way_from(base ? &base->title : nullptr, ours.title, theirs.title);
  auto body = three_way_from(base ? &base->body_richtext : nullptr, ours.body_richtext, theirs.body_richtext);
  auto links = three_way_from(base ? &base->links : nullptr, ours.links, theirs.links);
  auto minutes =
      three_way_from(base ? &base->estimated_minutes : nullptr, ours.estimated_minutes, theirs.estimated_minutes);
  if (!step_type || !title || !body || !links || !minutes) return std::unexpected(Conflict{});
  auto metadata = merged_metadata(base ? base->metadata : Metadata{}, ours.metadata, theirs.metadata);
  auto options =
      three_way_from(base ? &base->decision_options : nullptr, ours.decision_options, theirs.decision_options);
  if (!metadata || !options) return std::unexpected(Conflict{});

  out.step.step_type = std::move(*step_type);
  out.step.title = std::move(*title);
  out.step.body_richtext = std::move(*body);
  out.step.links = std::move(*links);
  out.step.estimated_minutes = *minutes;
  out.step.metadata = std::move(*metadata);
  out.step.decision_options = std::move(*options);
  out.step.media = std::move(media);
  return out;
}

const doc::Step* step_at(const std::vector<doc::Step>& steps, const std::map<std::string, std::size_t>& index,
                         const std::string& id) {
  auto it = index.find(id);
  return it == index.end() ? nullptr : &steps[it->second];
}

std::vector<std::string> reduced(const std::vector<std::string>& order, const std::set<std::string, std::less<>>& to) {
  std::vector<std::string> out;
  for (const std::string& id : order)
    if (to.contains(id)) out.push_back(id);
  return out;
}

}  // namespace

bool Said::operator==(const Said& other) const {
  return same_step(step, other.step) && annotations == other.annotations;
}

Merged<Metadata> merged_metadata(const Metadata& base, const Metadata& ours, const Metadata& theirs) {
  auto value_in = [](const Metadata& object, const std::string& key) -> std::optional<nlohmann::json> {
    if (!object || !object->is_object()) return std::nullopt;
    auto it = object->find(key);
    if (it == object->end()) return std::nullopt;
    return *it;
  };
  std::set<std::string> keys;  // ascending byte order
  for (const Metadata* object : {&base, &ours, &theirs})
    if (*object && (*object)->is_object())
      for (auto it = (*object)->begin(); it != (*object)->end(); ++it) keys.insert(it.key());

  nlohmann::json out = nlohmann::json::object();
  for (const std::string& key : keys) {
    if (key == kCaptureAgent) {
      if (auto mine = value_in(ours, key)) out[key] = std::move(*mine);
      continue;
    }
    auto merged = three_way(value_in(base, key), value_in(ours, key), value_in(theirs, key));
    if (!merged) return std::unexpected(Conflict{});
    if (*merged) out[key] = std::move(**merged);
  }
  if (!ours && !theirs) return Metadata{};
  return Metadata{std::move(out)};
}

std::optional<std::map<std::string, std::size_t>> tagged(const std::vector<doc::Step>& steps) {
  std::map<std::string, std::size_t> out;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const auto& metadata = steps[i].metadata;
    if (!metadata || !metadata->is_object()) return std::nullopt;
    auto uid = metadata->find(kStepUid);
    if (uid == metadata->end() || !uid->is_string()) return std::nullopt;
    if (!out.emplace(uid->get<std::string>(), i).second) return std::nullopt;
  }
  return out;
}

std::vector<std::string> order_of(const std::vector<doc::Step>& steps) {
  std::vector<std::string> out;
  for (const doc::Step& step : steps) {
    if (!step.metadata || !step.metadata->is_object()) continue;
    auto uid = step.metadata->find(kStepUid);
    if (uid != step.metadata->end() && uid->is_string()) out.push_back(uid->get<std::string>());
  }
  return out;
}

Said said(const doc::Step& step) {
  Said out{step, std::nullopt};
  out.step.position = 0;
  if (out.step.media) out.annotations = std::move(out.step.media->annotations);
  out.step.media.reset();
  if (out.step.metadata && out.step.metadata->is_object()) out.step.metadata->erase(std::string(kCaptureAgent));
  return out;
}

bool says_the_same(const doc::Step& a, const doc::Step& b) { return said(a) == said(b); }

Merged<std::vector<std::string>> merged_order(const std::vector<doc::Step>& base, const std::vector<doc::Step>& ours,
                                              const std::vector<doc::Step>& theirs,
                                              const std::set<std::string, std::less<>>& kept) {
  const auto base_order = order_of(base), our_order = order_of(ours), their_order = order_of(theirs);
  std::set<std::string, std::less<>> in_ours(our_order.begin(), our_order.end());
  std::set<std::string, std::less<>> in_theirs(their_order.begin(), their_order.end());
  std::set<std::string, std::less<>> common;
  for (const std::string& id : base_order)
    if (in_ours.contains(id) && in_theirs.contains(id)) common.insert(id);
  const auto b = reduced(base_order, common), o = reduced(our_order, common), t = reduced(their_order, common);

  const std::vector<std::string>* leading = nullptr;
  const std::vector<std::string>* following = nullptr;
  if (o == b) {
    leading = &their_order;
    following = &our_order;
  } else if (t == b || o == t) {
    leading = &our_order;
    following = &their_order;
  } else {
    return std::unexpected(Conflict{});
  }

  std::vector<std::string> out;
  for (const std::string& id : *leading)
    if (kept.contains(id)) out.push_back(id);
  for (std::size_t i = 0; i < following->size(); ++i) {
    const std::string& id = (*following)[i];
    if (!kept.contains(id) || std::find(out.begin(), out.end(), id) != out.end()) continue;
    std::size_t at = 0;  // the front, unless an earlier id of the following order is placed
    for (std::size_t back = i; back-- > 0;) {
      auto found = std::find(out.begin(), out.end(), (*following)[back]);
      if (found != out.end()) {
        at = static_cast<std::size_t>(found - out.begin()) + 1;
        break;
      }
    }
    out.insert(out.begin() + static_cast<std::ptrdiff_t>(at), id);
  }
  return out;
}

std::optional<bool> same_picture(std::string_view a, std::string_view b) {
  auto one = decoded(a);
  if (!one) return std::nullopt;
  auto other = decoded(b);
  if (!other) return std::nullopt;
  if (one->width != other->width || one->height != other->height || one->alpha != other->alpha) return false;
  const std::size_t stride = one->alpha ? 4 : 3;
  const auto w = static_cast<std::uint32_t>(one->width), h = static_cast<std::uint32_t>(one->height);
  const std::uint8_t* p = one->pixels.get();
  const std::uint8_t* q = other->pixels.get();
  for (std::uint32_t ty = 0; ty < h; ty += kTile) {
    for (std::uint32_t tx = 0; tx < w; tx += kTile) {
      const std::uint32_t tw = std::min(kTile, w - tx), th = std::min(kTile, h - ty);
      std::uint64_t sum = 0;
      for (std::uint32_t y = ty; y < ty + th; ++y) {
        const std::size_t row = std::size_t(y) * w;
        for (std::uint32_t x = tx; x < tx + tw; ++x) {
          const std::size_t at = (row + x) * stride;
          for (std::size_t c = 0; c < 3; ++c) sum += std::uint64_t(std::abs(int(p[at + c]) - int(q[at + c])));
        }
      }
      if (sum / (3 * std::uint64_t(tw) * th) > kMeanMost) return false;
    }
  }
  return true;
}

Merged<Version> merge(const doc::Guide& base, Version ours, Version theirs) {
  const auto base_index = tagged(base.steps);
  if (!base_index) return std::unexpected(Conflict{});
  const auto our_index = tagged(ours.guide.steps);
  if (!our_index) return std::unexpected(Conflict{});
  const auto their_index = tagged(theirs.guide.steps);
  if (!their_index) return std::unexpected(Conflict{});
  if (ours.frames.size() != ours.guide.steps.size() || theirs.frames.size() != theirs.guide.steps.size())
    return std::unexpected(Conflict{});

  std::set<std::string, std::less<>> ids;
  for (const auto* index : {&*base_index, &*our_index, &*their_index})
    for (const auto& [id, at] : *index) ids.insert(id);

  std::map<std::string, Kept, std::less<>> kept;
  for (const std::string& id : ids) {
    const doc::Step* b = step_at(base.steps, *base_index, id);
    auto o = our_index->find(id);
    auto t = their_index->find(id);
    const bool in_ours = o != our_index->end(), in_theirs = t != their_index->end();
    if (!in_ours && !in_theirs) continue;  // both deleted it
    if (in_ours && !in_theirs) {
      const doc::Step& mine = ours.guide.steps[o->second];
      if (b && says_the_same(mine, *b)) continue;  // theirs deleted an unedited step
      kept.emplace(id, Kept{mine, std::move(ours.frames[o->second])});
      continue;
    }
    if (!in_ours) {
      const doc::Step& other = theirs.guide.steps[t->second];
      if (b && says_the_same(other, *b)) continue;
      kept.emplace(id, Kept{other, std::move(theirs.frames[t->second])});
      continue;
    }
    auto step = merged_step(b, ours.guide.steps[o->second], ours.frames[o->second], theirs.guide.steps[t->second],
                            theirs.frames[t->second]);
    if (!step) return std::unexpected(Conflict{});
    kept.emplace(id, std::move(*step));
  }

  std::set<std::string, std::less<>> kept_ids;
  for (const auto& [id, step] : kept) kept_ids.insert(id);
  auto order = merged_order(base.steps, ours.guide.steps, theirs.guide.steps, kept_ids);
  if (!order || order->size() != kept.size()) return std::unexpected(Conflict{});

  auto title = three_way(base.title, ours.guide.title, theirs.guide.title);
  auto description = three_way(base.description, ours.guide.description, theirs.guide.description);
  auto outcome = three_way(base.outcome, ours.guide.outcome, theirs.guide.outcome);
  auto tags = three_way(base.tags, ours.guide.tags, theirs.guide.tags);
  auto minutes = three_way(base.estimated_minutes, ours.guide.estimated_minutes, theirs.guide.estimated_minutes);
  auto metadata = merged_metadata(base.metadata, ours.guide.metadata, theirs.guide.metadata);
  if (!title || !description || !outcome || !tags || !minutes || !metadata) return std::unexpected(Conflict{});

  Version out;
  out.guide.id = std::move(ours.guide.id);
  out.guide.title = std::move(*title);
  out.guide.description = std::move(*description);
  out.guide.outcome = std::move(*outcome);
  out.guide.kind = std::move(ours.guide.kind);
  out.guide.visibility = std::move(ours.guide.visibility);
  out.guide.tags = std::move(*tags);
  out.guide.estimated_minutes = *minutes;
  out.guide.metadata = std::move(*metadata);
  for (const std::string& id : *order) {
    auto it = kept.find(id);
    if (it == kept.end()) return std::unexpected(Conflict{});
    it->second.step.position = static_cast<std::uint32_t>(out.guide.steps.size());
    out.guide.steps.push_back(std::move(it->second.step));
    out.frames.push_back(std::move(it->second.frame));
    kept.erase(it);  // a repeated id finds nothing the second time
  }
  return out;
}

std::vector<std::optional<std::string>> frames_of(const doc::Guide& guide, const pqz::read::Package& package) {
  std::vector<std::optional<std::string>> out;
  out.reserve(guide.steps.size());
  for (const doc::Step& step : guide.steps) {
    std::optional<std::string> frame;
    if (step.media) {
      if (auto bytes = package.frame(step.media->file))
        frame.emplace(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    }
    out.push_back(std::move(frame));
  }
  return out;
}

}  // namespace travoline_orlumo::merge
