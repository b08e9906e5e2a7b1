#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace quivra_x11_test {

// What CLIPBOARD's owner answered for one target: the type of the data and its 8-bit bytes, and
// whether they came by INCR.
struct TypedPaste {
  std::string type;
  std::string bytes;
  bool by_incr = false;
};

// A pasting client on a connection of its own, which tells the answer's type that xclip does not
// show and can stop in the middle of an INCR transfer. Each `limit` only ends a failing test.
class Paster {
 public:
  Paster();
  ~Paster();
  Paster(const Paster&) = delete;
  Paster& operator=(const Paster&) = delete;

  // Asks for `target` and reads the answer whole, INCR included. Nothing when the owner refuses or
  // has not finished within `limit`.
  std::optional<TypedPaste> paste(const std::string& target,
                                  std::chrono::milliseconds limit = std::chrono::seconds(10));

  // Asks for `target` and stops once the owner has put its first INCR chunk, leaving the chunk in
  // place, so the owner waits for it to be taken. Whether the answer got that far.
  bool hold_first_chunk(const std::string& target,
                        std::chrono::milliseconds limit = std::chrono::seconds(10));
  // Takes the chunk in place, which asks the owner for the next; the server has seen it on return.
  // Its bytes: empty for the chunk that ends the transfer.
  std::string take_chunk();
  // Waits until the owner has put the next chunk.
  bool wait_for_chunk(std::chrono::milliseconds limit = std::chrono::seconds(10));
  // Whether a chunk is in place now.
  bool chunk_in_place();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quivra_x11_test
