#pragma once
// The manifest of a recording or guide, whole: its records, building from the session's facts,
// reading bytes back and checking them, the rewrites of single keys, and reopening steps.
#include "recorder_core/session/manifest/building.hpp"
#include "recorder_core/session/manifest/reading.hpp"
#include "recorder_core/session/manifest/records.hpp"
#include "recorder_core/session/manifest/reopen.hpp"
#include "recorder_core/session/manifest/rewrites.hpp"
#include "recorder_core/session/manifest/step_record.hpp"
