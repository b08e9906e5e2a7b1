#pragma once

#include <string_view>

// The two sidecar servers, carried in the executable and written as each engine's server.py.
// The texts are the files beside this header, byte for byte.
namespace quivra_desktop_lib::engines {

// The named-entity server (GLiNER2 model) answering the Tier 2 client on 127.0.0.1.
[[nodiscard]] std::string_view gliner2_server_script() noexcept;
// The chat-completions server (LFM3 model on MLX) answering the Tier 3 audit on 127.0.0.1.
[[nodiscard]] std::string_view lfm3_server_script() noexcept;

}  // namespace quivra_desktop_lib::engines
