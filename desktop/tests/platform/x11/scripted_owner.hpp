#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quivra_x11_test {

// How the scripted owner answers a request for one target.
struct Reply {
  enum class Mode {
    property,  // the whole value in one property
    incr,      // INCR in chunks of `chunk` bytes, announcing `announced` (or the size)
    endless,   // INCR that never ends: `chunk` bytes after every deletion
    vanish,    // INCR whose owner window is destroyed after the first chunk
    trickle,   // INCR sending one byte every `every_ms` for `for_ms`, then a chunk in format 16
    refuse,    // SelectionNotify without a property
    silent,    // never answers
    retake,    // takes CLIPBOARD again, then answers as `property`
    end_reader,  // INCR that ends the reader's connection (XKillClient) after the first chunk
    end_asker,   // ends the requestor's connection instead of answering
  };
  Mode mode = Mode::property;
  std::string type;                // property type; the target itself when empty
  int format = 8;                  // of the property (`bytes` holds the items' bytes)
  std::string bytes;               // 8-bit data
  std::vector<std::string> atoms;  // 32-bit data: these atoms,
  std::size_t filler = 0;          // then this many more copies of INTEGER
  std::size_t chunk = 4096;
  std::size_t announced = 0;
  int delay_ms = 0;  // before any answer
  int every_ms = 0;
  int for_ms = 0;
};

// Another client on a connection of its own that takes CLIPBOARD and answers by a script: target
// name to reply. TARGETS lists the script's names unless the script answers TARGETS itself.
// Serves on a thread of its own until destroyed, which closes its connection.
class ScriptedOwner {
 public:
  explicit ScriptedOwner(std::map<std::string, Reply> script);
  ~ScriptedOwner();
  ScriptedOwner(const ScriptedOwner&) = delete;
  ScriptedOwner& operator=(const ScriptedOwner&) = delete;

  // Whether it became the owner.
  bool owns() const;
  // The window that owns the selection.
  unsigned long window() const;
  // How many conversion requests for `target` it has received; for all targets.
  int requests(const std::string& target) const;
  int total_requests() const;
  // How many INCR transfers it has sent to their empty last chunk, as their readers asked.
  int transfers_ended() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quivra_x11_test
