#pragma once
// The only road by which recordings and library guides reach the disk, whole: its errors, the
// layout of folders, ids, frame names and private files, the states, listings and sweeps of
// folders found on disk, the recording store, and the filing of guides into libraries.
#include "recorder_core/session/store/errors.hpp"
#include "recorder_core/session/store/filing.hpp"
#include "recorder_core/session/store/holds.hpp"
#include "recorder_core/session/store/layout.hpp"
#include "recorder_core/session/store/recording.hpp"
