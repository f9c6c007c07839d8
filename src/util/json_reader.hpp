// The launcher's strict JSON reader: RFC 8259 over checked UTF-8, read in place by a cursor
// (`Reader`, json_cursor.hpp) that turns values straight into records, or into a small document
// tree that remembers positions (`parse`, for small documents).
//
// Every fault is a LauncherError whose text names what is wrong and ends with
// " at line L column C" (json_fault.hpp). Faults are found in document order: a record's refusal
// of a key wins over a syntax fault further on. Members a record skips are checked but never
// stored, so reading a large or hostile document costs memory for what the records keep, not for
// the text. Duplicate object keys are kept in the tree in document order; records refuse them
// (json_record.hpp), maps keep the later value (read_map, json_values.hpp).
#pragma once

#include "util/json_cursor.hpp"
#include "util/json_fault.hpp"
#include "util/json_record.hpp"
#include "util/json_value.hpp"
#include "util/json_values.hpp"
