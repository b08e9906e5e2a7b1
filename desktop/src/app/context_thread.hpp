#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "app/application_context.hpp"

namespace quivra_desktop_lib::app {

// The generated context is large; its builder gets a roomy stack of its own.
inline constexpr std::size_t kContextThreadStack = 8U * 1024U * 1024U;
inline constexpr std::string_view kContextThreadFailedMessage =
    "unable to create thread with 8MiB stack";
inline constexpr std::string_view kContextPanickedMessage =
    "the generated application context panicked during creation";

// Runs `builder` on a thread named "generate_context" with a kContextThreadStack stack and waits
// for it. Errors: kContextThreadFailedMessage when the thread cannot be made,
// kContextPanickedMessage when the builder throws (its message is not kept).
[[nodiscard]] std::expected<ApplicationContext, std::string> build_context_on_own_thread(
    const ContextBuilder& builder);

}  // namespace quivra_desktop_lib::app
