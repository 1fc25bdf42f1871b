#include <cerrno>

#include "recorder_core/session/store/errors.hpp"

namespace recorder_core::session::store {

namespace {

using K = StoreError::Kind;

constexpr auto kMessages = base::names<K>({
    {K::FolderNotCreated, "the recording's folder could not be created"},
    {K::NotKeptOutOfBackups, "the recording's folder could not be kept out of Time Machine"},
    {K::ScreenshotNotSaved, "a screenshot could not be saved"},
    {K::StepsNotSaved, "the recording's steps could not be saved"},
    {K::ScreenshotsNotDeleted, "the recording's screenshots could not be deleted"},
    {K::StepScreenshotNotDeleted, "the step's screenshot could not be deleted"},
    {K::LeftoversNotDeleted, "screenshots left by an earlier recording could not be deleted"},
    {K::NoDataFolder, "this machine does not say where app data belongs"},
    {K::LibraryNotConnected, "the library's folder is not connected"},
});

bool carries_cause(K kind) {
  return kind != K::NotKeptOutOfBackups && kind != K::NoDataFolder && kind != K::LibraryNotConnected;
}

}  // namespace

Cause Cause::of_errno(int error) {
  CauseKind kind = CauseKind::other;
  switch (error) {
    case ENOENT:
      kind = CauseKind::not_found;
      break;
    case EACCES:
    case EPERM:
      kind = CauseKind::permission_denied;
      break;
    case EEXIST:
      kind = CauseKind::already_exists;
      break;
    case ENOSPC:
      kind = CauseKind::storage_full;
      break;
    case EDQUOT:
      kind = CauseKind::quota_exceeded;
      break;
    case EXDEV:
      kind = CauseKind::crosses_devices;
      break;
    case EINVAL:
    case ENAMETOOLONG:
      kind = CauseKind::invalid_input;
      break;
    case EILSEQ:
      kind = CauseKind::invalid_data;
      break;
    default:
      break;
  }
  return Cause{kind, std::generic_category().message(error)};
}

Cause Cause::of(std::error_code error) {
  if (error.category() == std::generic_category() || error.category() == std::system_category()) {
    return of_errno(error.value());
  }
  return Cause{CauseKind::other, error.message()};
}

StoreError::StoreError(Kind kind, Cause cause) : kind_(kind) {
  if (carries_cause(kind)) cause_ = std::move(cause);
}

StoreError::StoreError(Kind kind) : kind_(kind) {
  if (carries_cause(kind)) cause_ = Cause{CauseKind::other, ""};
}

std::string_view StoreError::code() const { return base::code_of(kind_); }

std::string_view StoreError::message() const { return kMessages.code(kind_); }

bool StoreError::disk_full() const {
  return cause_ && (cause_->kind == CauseKind::storage_full || cause_->kind == CauseKind::quota_exceeded);
}

}  // namespace recorder_core::session::store
