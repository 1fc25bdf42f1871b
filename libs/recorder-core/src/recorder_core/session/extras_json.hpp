#pragma once
// The JSON forms of the step extras. Two writers give the same keys and values: the text
// writer keeps the declared key order ("type" first), the value writer sorts keys by name.
// Readers never clean; they take the object form or an array of the values in key order,
// skip unknown keys, and refuse a whole list for one bad entry. A repeated key is refused by
// the strict parse of the text that holds the value (`base::json::read_text`).
#include <string>
#include <vector>

#include "base/json.hpp"
#include "recorder_core/session/extras.hpp"

namespace recorder_core::session::extras {

base::json::Ordered ordered_of(const Annotation& a);
base::json::Ordered ordered_of(const Note& n);
base::json::Ordered ordered_of(const Link& l);
base::json::Ordered ordered_of(const TextStep& t);  // "uid" left out when absent
base::json::Ordered ordered_of(const std::vector<Annotation>& list);
base::json::Ordered ordered_of(const std::vector<Note>& list);
base::json::Ordered ordered_of(const std::vector<TextStep>& list);

base::json::Value value_of(const Annotation& a);
base::json::Value value_of(const Note& n);
base::json::Value value_of(const Link& l);
base::json::Value value_of(const TextStep& t);
base::json::Value value_of(const std::vector<Annotation>& list);
base::json::Value value_of(const std::vector<Note>& list);
base::json::Value value_of(const std::vector<TextStep>& list);

// Compact text in the declared order; fails only on a non-finite coordinate.
template <class T>
std::expected<std::string, base::json::WriteError> text_of(const T& form) {
  return base::json::write(ordered_of(form));
}

base::json::Result<Annotation> read_annotation(const base::json::Value& v);
base::json::Result<std::vector<Annotation>> read_annotations(const base::json::Value& v);
base::json::Result<Note> read_note(const base::json::Value& v);
base::json::Result<std::vector<Note>> read_notes(const base::json::Value& v);
base::json::Result<Link> read_link(const base::json::Value& v);
base::json::Result<TextStep> read_text_step(const base::json::Value& v);
base::json::Result<std::vector<TextStep>> read_text_steps(const base::json::Value& v);
base::json::Result<TextEdit> read_text_edit(const base::json::Value& v);

}  // namespace recorder_core::session::extras
