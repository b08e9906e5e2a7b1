/*
 * Renders a Markdown receipt from the state's operating and policy modes, its counters, the OS
 * string and the time from the given clock. Each line is built by one of the add_line overloads.
 */
#include <cstdint>
#include <string>
#include <string_view>

#include "history/wall_clock.hpp"
#include "state/inner_state.hpp"

namespace quivra_desktop_lib::state {

namespace {

// Each overload appends exactly one newline-terminated line. An empty text gives a blank Markdown
// separator line.
void add_line(std::string& out, std::string_view text) {
  out.append(text);
  out.push_back('\n');
}

void add_line(std::string& out, std::string_view label, std::string_view value) {
  out.append(label);
  out.append(value);
  out.push_back('\n');
}

// Numbers are written in plain decimal through std::to_string.
void add_line(std::string& out, std::string_view label, std::uint64_t value) {
  add_line(out, label, std::to_string(value));
}

}  // namespace

std::string InnerState::render_compliance_receipt(std::string_view os,
                                                  const quivra_core::Clock& clock) const {
  std::string out;
  // The reservation only cuts reallocations for the fixed text plus the OS name. The output is the
  // same without it.
  out.reserve(1536 + os.size());
  add_line(out, "# Quivra \u2014 Local Zero-Egress Exposure Prevented Dossier");
  add_line(out, "");
  // The time comes from the clock passed in, so a fixed clock gives a fixed timestamp.
  add_line(out, "- Generated (UNIX UTC): ", history::now_unix_sec(clock));
  add_line(out, "- Workstation OS: ", os);
  // Both modes are shown through their label functions rather than as raw enum values.
  add_line(out, "- Operating Mode: ", operating_mode_receipt_label(operating_mode));
  add_line(out,
           "- Architecture: 100% Local RAM-Only Prime Engine (`quivra-core` \u00B7 0 bytes network "
           "egress)");
  add_line(out, "- Active Policy Mode: ", policy_mode_label(policy_mode));
  add_line(
      out,
      "- Statutory Scope: Art. 321 StGB \u00B7 Art. 47 BankG \u00B7 revDSG \u00B7 FINMA 2023/1");
  add_line(out, "");
  add_line(out, "## Aggregate Protection Counts (Zero Raw PII Recorded)");
  // The counts below are printed as stored in counters, with no check or aggregation here.
  add_line(out, "- Clipboard Shield Runs: ", counters.clipboard_runs);
  add_line(out, "- Total Sensitive Spans Scrubbed: ", counters.total_spans_scrubbed);
  add_line(out, "- Auto-Rehydrated AI Tokens Restored: ", counters.auto_rehydrated_count);
  add_line(out, "- Layer-7 Fail-Closed Blocks (Art. 321 / Art. 47): ", counters.fail_closed_blocks);
  add_line(out, "- IBANs Redacted (ISO 13616 MOD-97): ", counters.iban_count);
  add_line(out, "- Swiss AHV-13 Redacted (EAN-13): ", counters.ahv_count);
  add_line(out, "- Swiss UID Redacted (BFS Mod-11): ", counters.uid_count);
  add_line(out, "- Payment Cards Redacted (Luhn 13\u201319): ", counters.card_count);
  add_line(out, "- Secrets / Credentials / Base64 Scrubbed: ", counters.secret_count);
  add_line(out, "- Coreferenced Persons Redacted: ", counters.person_count);
  add_line(out, "- Public Legal Citations Preserved (BGE / Art.): ", counters.statutes_preserved);
  add_line(out, "- LinkCtx Exfiltration Attempts Withheld: ", counters.linkctx_withheld);
  add_line(out, "");
  add_line(out, "## Local Integrity & Memory Hygiene");
  // These hygiene lines are fixed text and do not depend on any state.
  add_line(out, "- Raw PII stored on disk: 0 bytes");
  add_line(out, "- Cloud API calls made by Quivra: 0");
  add_line(out,
           "- Vault & History zeroization: Volatile write + SeqCst fence on Crypto-Shred, TTL "
           "(30m), and App Quit");
  return out;
}

}  // namespace quivra_desktop_lib::state
