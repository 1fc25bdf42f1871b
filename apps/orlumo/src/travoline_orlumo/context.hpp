#pragma once
// The application's context: configuration, declared windows and the embedded pages.
#include "recorder_core/version.hpp"
#include "shell/app.hpp"

namespace travoline_orlumo {

inline constexpr std::string_view kProductName = "Travoline Orlumo";
inline constexpr std::string_view kIdentifier = "com.travoline.orlumo";
inline constexpr std::string_view kVersion = recorder_core::APP_VERSION;
// The scheme of join links and other links the app opens.
inline constexpr std::string_view kLinkScheme = "travoline-orlumo:";

shell::Context make_context();
// The same, made on a thread of its own with an 8 MiB stack.
shell::Context make_context_on_big_stack();

}  // namespace travoline_orlumo
