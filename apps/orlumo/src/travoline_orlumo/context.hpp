#pragma once
// The application's context: configuration, declared windows and the embedded pages.
#include "shell/app.hpp"

namespace travoline_orlumo {

inline constexpr std::string_view product_name = "Travoline Orlumo";
inline constexpr std::string_view identifier = "com.travoline.orlumo";
inline constexpr std::string_view version = "1.5.1";

shell::Context make_context();
// The same, made on a thread of its own with an 8 MiB stack.
shell::Context make_context_on_big_stack();

}  // namespace travoline_orlumo
