#pragma once
// Sample values: made-up values drawn over blurred personal information when data masking is
// on, the ink measurements they are fitted with, and their planning and drawing.
#include "recorder_core/capture/sample/ink.hpp"
#include "recorder_core/capture/sample/plan.hpp"
#include "recorder_core/capture/sample/values.hpp"
