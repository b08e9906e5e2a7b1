// Prints the bridge script as the program builds it: "web_view", or "loopback TOKEN".
#include <cstdio>
#include <string>
#include <string_view>

#include "page/bridge_script.hpp"

int main(int argc, char** argv) {
  namespace page = quivra_desktop_lib::page;
  std::string script;
  if (argc == 2 && std::string_view(argv[1]) == "web_view") {
    script = page::web_view_bridge_script();
  } else if (argc == 3 && std::string_view(argv[1]) == "loopback") {
    script = page::loopback_bridge_script(argv[2]);
  } else {
    std::fputs("usage: web_view | loopback TOKEN\n", stderr);
    return 2;
  }
  std::fwrite(script.data(), 1, script.size(), stdout);
  return 0;
}
