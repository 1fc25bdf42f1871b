#pragma once
// Why an archive was not written, or not read: numeric codes with a little detail and no text.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "base/files.hpp"
#include "base/names.hpp"
#include "pqz/check.hpp"
#include "pqz/webp.hpp"

namespace pqz::error {

using base::files::ErrorKind;

// ---- Writing ---------------------------------------------------------------------------

enum class WriteCode : std::uint8_t {
  BadCover = 0,               // guide; webp
  BadFrame = 1,               // step; guide; webp
  Io = 2,                     // io
  Zip = 3,                    // nothing
  TooManyGuides = 4,          // nothing
  DuplicateGuideId = 5,       // guide
  BadCreatedBy = 6,           // nothing
  FramesDoNotMatchSteps = 7,  // guide
  GuideRefused = 9,           // fault (with its step fault and step index); guide
  TooManyEntries = 10,        // nothing
  TooLarge = 11,              // nothing
};
constexpr auto names_of(WriteCode) {
  using C = WriteCode;
  return base::names<C>({{C::BadCover, "badCover"},
                         {C::BadFrame, "badFrame"},
                         {C::Io, "io"},
                         {C::Zip, "zip"},
                         {C::TooManyGuides, "tooManyGuides"},
                         {C::DuplicateGuideId, "duplicateGuideId"},
                         {C::BadCreatedBy, "badCreatedBy"},
                         {C::FramesDoNotMatchSteps, "framesDoNotMatchSteps"},
                         {C::GuideRefused, "guideRefused"},
                         {C::TooManyEntries, "tooManyEntries"},
                         {C::TooLarge, "tooLarge"}});
}
inline std::string_view code(WriteCode code) { return base::code_of(code); }

// Only the members the code names (in the comments above) are meaningful.
struct WriteError {
  WriteCode kind;
  std::size_t guide = 0;
  std::size_t step = 0;
  webp::WebpFault webp = webp::WebpFault::not_webp;
  check::GuideFault fault = check::GuideFault::of(check::GuideFault::Code::unreadable);
  ErrorKind io = ErrorKind::other;

  std::uint8_t number() const { return static_cast<std::uint8_t>(kind); }
  std::string_view code() const { return error::code(kind); }
  bool operator==(const WriteError&) const = default;

  static WriteError of(WriteCode kind) { return WriteError{kind}; }
  static WriteError of_guide(WriteCode kind, std::size_t guide) {
    WriteError e{kind};
    e.guide = guide;
    return e;
  }
  static WriteError of_io(ErrorKind io) {
    WriteError e{WriteCode::Io};
    e.io = io;
    return e;
  }
};

// ---- Reading ---------------------------------------------------------------------------

// The numbered refusals; what each also holds is in its comment.
enum class Refusal : std::uint8_t {
  io = 13,                   // the error's kind
  not_zip = 14,              // entry index when one entry was at fault
  too_many_entries = 15,     //
  entry_count = 16,          //
  bad_name = 17,             // entry index; the NameFault as detail
  too_large = 18,            //
  entry_too_large = 19,      // entry index
  ratio = 20,                // entry index
  encrypted = 21,            // entry index
  method = 22,               // entry index
  overlap = 23,              //
  bad_data = 24,             // entry index
  mimetype_first = 25,       //
  mimetype_compressed = 26,  //
  mimetype_content = 27,     //
  no_envelope = 28,          //
  bad_envelope = 29,         //
  bad_format = 30,           //
  newer = 31,                //
  unlisted = 32,             // entry index
  missing_entry = 33,        //
  wrong_size = 34,           // entry index
  wrong_digest = 35,         // entry index
  bad_guide_list = 36,       //
  unused = 37,               // entry index
  bad_picture = 38,          // entry index; the WebpFault as detail
};
constexpr auto names_of(Refusal) {
  using R = Refusal;
  return base::names<R>({{R::io, "io"},
                         {R::not_zip, "notZip"},
                         {R::too_many_entries, "tooManyEntries"},
                         {R::entry_count, "entryCount"},
                         {R::bad_name, "badName"},
                         {R::too_large, "tooLarge"},
                         {R::entry_too_large, "entryTooLarge"},
                         {R::ratio, "ratio"},
                         {R::encrypted, "encrypted"},
                         {R::method, "method"},
                         {R::overlap, "overlap"},
                         {R::bad_data, "badData"},
                         {R::mimetype_first, "mimetypeFirst"},
                         {R::mimetype_compressed, "mimetypeCompressed"},
                         {R::mimetype_content, "mimetypeContent"},
                         {R::no_envelope, "noEnvelope"},
                         {R::bad_envelope, "badEnvelope"},
                         {R::bad_format, "badFormat"},
                         {R::newer, "newer"},
                         {R::unlisted, "unlisted"},
                         {R::missing_entry, "missingEntry"},
                         {R::wrong_size, "wrongSize"},
                         {R::wrong_digest, "wrongDigest"},
                         {R::bad_guide_list, "badGuideList"},
                         {R::unused, "unused"},
                         {R::bad_picture, "badPicture"}});
}
inline std::string_view code(Refusal refusal) { return base::code_of(refusal); }

struct Numbered {
  Refusal refusal;
  std::optional<std::size_t> entry;
  std::uint8_t detail = 0;
  ErrorKind io = ErrorKind::other;
  bool operator==(const Numbered&) const = default;
};

// A guide document refused with its fault (codes 0 to 12), by its index in "guides".
struct GuideRefusal {
  check::GuideFault fault;
  std::size_t guide = 0;
  bool operator==(const GuideRefusal&) const = default;
};

struct ReadError {
  std::variant<GuideRefusal, Numbered> kind;

  // One code space: 0 to 12 a guide's fault, 13 to 38 the numbered refusals.
  std::uint8_t number() const;
  std::string_view code() const;
  bool operator==(const ReadError&) const = default;

  static ReadError of(Refusal refusal) { return ReadError{Numbered{refusal, std::nullopt}}; }
  static ReadError at(Refusal refusal, std::size_t entry, std::uint8_t detail = 0) {
    return ReadError{Numbered{refusal, entry, detail}};
  }
  static ReadError of_io(ErrorKind io) { return ReadError{Numbered{Refusal::io, std::nullopt, 0, io}}; }
  static ReadError of_guide(check::GuideFault fault, std::size_t guide) {
    return ReadError{GuideRefusal{fault, guide}};
  }
};

}  // namespace pqz::error
