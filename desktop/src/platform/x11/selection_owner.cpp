#include "platform/x11/selection_owner.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "platform/x11/client_shares.hpp"
#include "platform/x11/foreign_requests.hpp"

namespace quivra_desktop_lib::platform::x11 {

namespace {

// A reader that stops deleting our chunks for this long has gone away.
constexpr std::chrono::seconds kStalledReader{5};

}  // namespace

SelectionOwner::SelectionOwner(Connection& connection) : connection_(connection) {
  for (std::size_t i = 0; i < kTextTargets.size(); ++i) {
    text_atoms_[i] = connection_.atom_names().atom_for(connection_.display(), kTextTargets[i].name);
  }
}

SelectionOwner::~SelectionOwner() {
  drop();
}

void SelectionOwner::serve(ClipboardItem item, Time since) {
  drop();
  value_atoms_.clear();
  for (const TypedValue& value : item.values) {
    value_atoms_.push_back(connection_.atom_names().atom_for(connection_.display(), value.type));
  }
  item_.emplace(std::move(item));
  since_ = since;
}

void SelectionOwner::drop() {
  while (!transfers_.empty()) end_transfer(transfers_.size() - 1);
  // The item's text goes from the output buffer with the item.
  if (std::exchange(sent_text_, false)) connection_.scrub_output_buffer();
  item_.reset();
  latin1_.reset();
  compound_.reset();
  value_atoms_.clear();
}

std::optional<ClipboardItem> SelectionOwner::take_item() {
  std::optional<ClipboardItem> item = std::move(item_);
  drop();
  return item;
}

std::vector<Atom> SelectionOwner::target_atoms() const {
  const Atoms& atoms = connection_.atoms();
  std::vector<Atom> list = {atoms.targets, atoms.timestamp};
  if (item_ && item_->text) list.insert(list.end(), text_atoms_.begin(), text_atoms_.end());
  list.insert(list.end(), value_atoms_.begin(), value_atoms_.end());
  return list;
}

std::vector<std::string> SelectionOwner::target_names() const {
  std::vector<std::string> names;
  if (!item_) return names;
  names = {"TARGETS", "TIMESTAMP"};
  if (item_->text) {
    for (const TextTarget& target : kTextTargets) names.emplace_back(target.name);
  }
  for (const TypedValue& value : item_->values) names.push_back(value.type);
  return names;
}

void SelectionOwner::handle(const XEvent& event) {
  Display* display = connection_.display();
  if (event.type == SelectionRequest) {
    const XSelectionRequestEvent& request = event.xselectionrequest;
    // Obsolete clients name no property; the target's name then serves as one.
    const Atom property = request.property != None ? request.property : request.target;
    send_selection_notify(display, request.requestor, request.selection, request.target,
                          answer(request, property) ? property : None, request.time);
    return;
  }
  if (event.type == SelectionClear) {
    // A clear that was queued before we took the selection back must not wipe the new item; nor
    // may a connection that failed meanwhile, whose item a new connection serves again.
    if (event.xselectionclear.selection == connection_.atoms().clipboard &&
        connection_.selection_owner(connection_.atoms().clipboard) != connection_.window() &&
        !connection_.broken()) {
      drop();
    }
    return;
  }
  if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete) {
    continue_transfer(event.xproperty);
  }
}

bool SelectionOwner::awaits(const XPropertyEvent& change) const {
  return change.state == PropertyDelete &&
         std::any_of(transfers_.begin(), transfers_.end(), [&](const Transfer& transfer) {
           return transfer.requestor == change.window && transfer.property == change.atom;
         });
}

void SelectionOwner::send_answers(bool scrub) {
  // One scrub covers every answer since the last: they all passed through the same buffer.
  if (scrub && std::exchange(sent_text_, false)) {
    connection_.scrub_output_buffer();
  } else {
    xcb_flush(XGetXCBConnection(connection_.display()));
  }
}

bool SelectionOwner::answer(const XSelectionRequestEvent& request, Atom property) {
  const Atoms& atoms = connection_.atoms();
  // Our window's properties carry the time probe and the buffer scrub, which an answer written
  // there would break; no reader of ours asks from it.
  if (!item_ || request.selection != atoms.clipboard || request.owner != connection_.window() ||
      request.requestor == connection_.window()) {
    return false;
  }
  // A request made before we took the selection asks for an item that was not this one.
  if (request.time != CurrentTime && static_cast<std::int32_t>(request.time - since_) < 0) {
    return false;
  }
  Display* display = connection_.display();
  if (request.target == atoms.targets) {
    std::vector<std::uint32_t> list;
    for (const Atom atom : target_atoms()) list.push_back(static_cast<std::uint32_t>(atom));
    put_property(display, request.requestor, property, XA_ATOM, 32, list.data(), list.size());
    return true;
  }
  if (request.target == atoms.timestamp) {
    const auto time = static_cast<std::uint32_t>(since_);
    put_property(display, request.requestor, property, XA_INTEGER, 32, &time, 1);
    return true;
  }
  for (std::size_t i = 0; item_->text && i < text_atoms_.size(); ++i) {
    if (request.target == text_atoms_[i]) {
      const TypedBytes text = text_as(request.target, kTextTargets[i].form);
      return send(request.requestor, property, text.type, text.bytes);
    }
  }
  for (std::size_t i = 0; i < value_atoms_.size(); ++i) {
    if (request.target == value_atoms_[i]) {
      return send(request.requestor, property, request.target, item_->values[i].value);
    }
  }
  return false;
}

SelectionOwner::TypedBytes SelectionOwner::text_as(Atom target, TextForm form) {
  const std::string_view utf8 = item_->text->view();
  if (form == TextForm::utf8) return {target, utf8};
  if (!latin1_) latin1_ = latin1_from_utf8(utf8);
  // TEXT lets the owner pick the encoding and name it by the answer's type.
  if (form == TextForm::latin1 || latin1_->complete) return {XA_STRING, latin1_->bytes.view()};
  if (!compound_) {
    // Compound text has no way to carry ESC or NUL; UTF8_STRING carries every text as it is.
    if (!compound_text_carries(utf8)) return {connection_.atoms().utf8_string, utf8};
    compound_ = compound_text_from_utf8(utf8);
  }
  return {connection_.atoms().compound_text, compound_->view()};
}

bool SelectionOwner::send(Window requestor, Atom property, Atom type, std::string_view data) {
  Display* display = connection_.display();
  if (data.size() <= connection_.max_property_bytes()) {
    put_property(display, requestor, property, type, 8, data.data(), data.size());
    sent_text_ = true;
    return true;
  }
  // Readers that stopped reading must not turn away one that reads, nor one client's readers
  // another's.
  std::vector<HeldTransfer> held;
  held.reserve(transfers_.size());
  for (const Transfer& transfer : transfers_) {
    held.push_back({connection_.client_of(transfer.requestor), transfer.last_activity});
  }
  if (const auto gives_way = transfer_giving_way(held, connection_.client_of(requestor))) {
    end_transfer(*gives_way);
  }
  // Watch the reader's window before announcing, so its first deletion is not missed.
  connection_.masks().hold(requestor, PropertyChangeMask);
  const auto announced = static_cast<std::uint32_t>(data.size());
  put_property(display, requestor, property, connection_.atoms().incr, 32, &announced, 1);
  transfers_.push_back({requestor, property, type, data, 0, std::chrono::steady_clock::now()});
  return true;
}

void SelectionOwner::continue_transfer(const XPropertyEvent& event) {
  const auto found = std::find_if(transfers_.begin(), transfers_.end(), [&](const Transfer& t) {
    return t.requestor == event.window && t.property == event.atom;
  });
  if (found == transfers_.end()) return;
  Transfer& transfer = *found;
  const std::size_t left = transfer.data.size() - transfer.offset;
  const std::size_t chunk = std::min(left, connection_.max_property_bytes());
  put_property(connection_.display(), transfer.requestor, transfer.property, transfer.type, 8,
               transfer.data.data() + transfer.offset, chunk);
  xcb_flush(XGetXCBConnection(connection_.display()));
  if (chunk > 0) connection_.scrub_output_buffer();
  transfer.offset += chunk;
  transfer.last_activity = std::chrono::steady_clock::now();
  // The zero-length chunk just written ends the transfer.
  if (chunk == 0) end_transfer(static_cast<std::size_t>(found - transfers_.begin()));
}

void SelectionOwner::end_transfer(std::size_t index) {
  connection_.masks().release(transfers_[index].requestor, PropertyChangeMask);
  transfers_.erase(transfers_.begin() + static_cast<std::ptrdiff_t>(index));
}

std::optional<SteadyTime> SelectionOwner::next_deadline() const {
  std::optional<SteadyTime> next;
  for (const Transfer& transfer : transfers_) {
    const SteadyTime due = transfer.last_activity + kStalledReader;
    if (!next || due < *next) next = due;
  }
  return next;
}

void SelectionOwner::expire(SteadyTime now) {
  for (std::size_t i = transfers_.size(); i-- > 0;) {
    if (transfers_[i].last_activity + kStalledReader <= now) end_transfer(i);
  }
}

}  // namespace quivra_desktop_lib::platform::x11
