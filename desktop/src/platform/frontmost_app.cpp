/*
 * Turns a FrontmostApp into a JSON object for the front end, with keys kept in insertion order.
 */
#include "platform/frontmost_app.hpp"

namespace quivra_desktop_lib::platform {

nlohmann::ordered_json to_json(const FrontmostApp& app) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["identifier"] = app.identifier;
  out["name"] = app.name;
  out["os"] = app.os;
  // An absent title is written as null, never left out.
  out["windowTitle"] = app.window_title ? nlohmann::ordered_json(*app.window_title) : nullptr;
  return out;
}

}  // namespace quivra_desktop_lib::platform
