#pragma once
// The names pqz's record readers (the contract and the documents) read with.
#include "base/expected.hpp"
#include "base/json.hpp"

namespace pqz::records {

namespace json = base::json;
using json::Record;
using json::RecordShape;
using json::Result;
using json::Unknown;
using json::Value;

}  // namespace pqz::records
