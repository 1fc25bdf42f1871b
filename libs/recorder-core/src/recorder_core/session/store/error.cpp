#include <cerrno>

#include "recorder_core/session/store.hpp"

namespace recorder_core::session::store {

namespace {

bool carries_cause(StoreError::Kind kind) {
  using K = StoreError::Kind;
  return kind != K::NotKeptOutOfBackups && kind != K::NoDataFolder && kind != K::LibraryNotConnected;
}

}  // namespace

std::string_view code(CauseKind kind) {
  switch (kind) {
    case CauseKind::not_found:
      return "notFound";
    case CauseKind::permission_denied:
      return "permissionDenied";
    case CauseKind::already_exists:
      return "alreadyExists";
    case CauseKind::storage_full:
      return "storageFull";
    case CauseKind::quota_exceeded:
      return "quotaExceeded";
    case CauseKind::crosses_devices:
      return "crossesDevices";
    case CauseKind::invalid_input:
      return "invalidInput";
    case CauseKind::invalid_data:
      return "invalidData";
    case CauseKind::timed_out:
      return "timedOut";
    case CauseKind::other:
      return "other";
  }
  return "other";
}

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

std::string_view StoreError::code() const {
  switch (kind_) {
    case Kind::FolderNotCreated:
      return "folderNotCreated";
    case Kind::NotKeptOutOfBackups:
      return "notKeptOutOfBackups";
    case Kind::ScreenshotNotSaved:
      return "screenshotNotSaved";
    case Kind::StepsNotSaved:
      return "stepsNotSaved";
    case Kind::ScreenshotsNotDeleted:
      return "screenshotsNotDeleted";
    case Kind::StepScreenshotNotDeleted:
      return "stepScreenshotNotDeleted";
    case Kind::LeftoversNotDeleted:
      return "leftoversNotDeleted";
    case Kind::NoDataFolder:
      return "noDataFolder";
    case Kind::LibraryNotConnected:
      return "libraryNotConnected";
  }
  return "folderNotCreated";
}

std::string_view StoreError::message() const {
  switch (kind_) {
    case Kind::FolderNotCreated:
      return "the recording's folder could not be created";
    case Kind::NotKeptOutOfBackups:
      return "the recording's folder could not be kept out of Time Machine";
    case Kind::ScreenshotNotSaved:
      return "a screenshot could not be saved";
    case Kind::StepsNotSaved:
      return "the recording's steps could not be saved";
    case Kind::ScreenshotsNotDeleted:
      return "the recording's screenshots could not be deleted";
    case Kind::StepScreenshotNotDeleted:
      return "the step's screenshot could not be deleted";
    case Kind::LeftoversNotDeleted:
      return "screenshots left by an earlier recording could not be deleted";
    case Kind::NoDataFolder:
      return "this machine does not say where app data belongs";
    case Kind::LibraryNotConnected:
      return "the library's folder is not connected";
  }
  return "";
}

bool StoreError::disk_full() const {
  return cause_ && (cause_->kind == CauseKind::storage_full || cause_->kind == CauseKind::quota_exceeded);
}

}  // namespace recorder_core::session::store
