#pragma once
// The store's errors: nine kinds with fixed messages, six of them carrying the system error
// that caused them.
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

#include "base/names.hpp"

namespace recorder_core::session::store {

enum class CauseKind {
  not_found,
  permission_denied,
  already_exists,
  storage_full,     // ENOSPC
  quota_exceeded,   // EDQUOT
  crosses_devices,  // EXDEV
  invalid_input,
  invalid_data,
  timed_out,  // the store stayed busy past a deadline
  other,
};
constexpr auto names_of(CauseKind) {
  using C = CauseKind;
  return base::names<C>({{C::not_found, "notFound"},
                         {C::permission_denied, "permissionDenied"},
                         {C::already_exists, "alreadyExists"},
                         {C::storage_full, "storageFull"},
                         {C::quota_exceeded, "quotaExceeded"},
                         {C::crosses_devices, "crossesDevices"},
                         {C::invalid_input, "invalidInput"},
                         {C::invalid_data, "invalidData"},
                         {C::timed_out, "timedOut"},
                         {C::other, "other"}});
}
inline std::string_view code(CauseKind kind) { return base::code_of(kind); }

// The system error behind a store error: its kind and message.
struct Cause {
  CauseKind kind = CauseKind::other;
  std::string message;

  static Cause of(std::error_code error);  // errno values in std::generic_category
  static Cause of_errno(int error);
  bool operator==(const Cause&) const = default;
};

class StoreError {
 public:
  enum class Kind {
    FolderNotCreated,
    NotKeptOutOfBackups,
    ScreenshotNotSaved,
    StepsNotSaved,
    ScreenshotsNotDeleted,
    StepScreenshotNotDeleted,
    LeftoversNotDeleted,
    NoDataFolder,
    LibraryNotConnected,
  };

  StoreError(Kind kind, Cause cause);  // a kind that carries no cause drops it
  explicit StoreError(Kind kind);

  Kind kind() const { return kind_; }
  const std::optional<Cause>& cause() const { return cause_; }
  std::string_view code() const;     // camelCase of the variant
  std::string_view message() const;  // the error's whole text; the cause is not in it
  // Whether the cause means a full disk (storage full or quota exceeded).
  bool disk_full() const;
  bool operator==(const StoreError&) const = default;

 private:
  Kind kind_;
  std::optional<Cause> cause_;
};

constexpr auto names_of(StoreError::Kind) {
  using K = StoreError::Kind;
  return base::names<K>({{K::FolderNotCreated, "folderNotCreated"},
                         {K::NotKeptOutOfBackups, "notKeptOutOfBackups"},
                         {K::ScreenshotNotSaved, "screenshotNotSaved"},
                         {K::StepsNotSaved, "stepsNotSaved"},
                         {K::ScreenshotsNotDeleted, "screenshotsNotDeleted"},
                         {K::StepScreenshotNotDeleted, "stepScreenshotNotDeleted"},
                         {K::LeftoversNotDeleted, "leftoversNotDeleted"},
                         {K::NoDataFolder, "noDataFolder"},
                         {K::LibraryNotConnected, "libraryNotConnected"}});
}
inline std::string_view code(StoreError::Kind kind) { return base::code_of(kind); }

// The error of that kind with the cause of an I/O failure, for BASE_TAKE's last argument:
// BASE_TAKE(bytes, read_whole(file), with_cause(Kind::StepsNotSaved)).
inline auto with_cause(StoreError::Kind kind) {
  return [kind](auto error) {
    if constexpr (std::is_same_v<decltype(error), int>) {
      return StoreError(kind, Cause::of_errno(error));
    } else {
      return StoreError(kind, Cause::of(error));
    }
  };
}

}  // namespace recorder_core::session::store
