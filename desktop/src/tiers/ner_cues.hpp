#pragma once

#include <array>
#include <string_view>

// The built-in recogniser's word lists, one copy for the recogniser and the test that reads its
// rules the plain way.
namespace quivra_desktop_lib::tiers {

// Legal-entity suffixes: each begins with a space.
inline constexpr std::array<std::string_view, 15> kOrgSuffixes = {
    " AG",       " GmbH",         " SA",         " S\u00E0rl", " Sarl",
    " Ltd.",     " Ltd",          " LLC",        " Inc.",      " Holding",
    " Treuhand", " Kantonalbank", " Privatbank", " Partners",  " Stiftung"};

// Person cues: each ends with a space.
struct PersonCue {
  std::string_view cue;
  bool one_name_word_enough;
  bool span_starts_at_cue;
};
inline constexpr std::array<PersonCue, 29> kPersonCues = {{
    {"Klient ", true, false},      {"Klientin ", true, false},  {"Mandant ", true, false},
    {"Mandantin ", true, false},   {"Kunde ", true, false},     {"Kundin ", true, false},
    {"Gegenpartei ", true, false}, {"Zeuge ", false, false},    {"Zeugin ", false, false},
    {"Patient ", true, false},     {"Patientin ", true, false}, {"Erblasser ", false, false},
    {"Herr ", true, true},         {"Frau ", true, true},       {"Dr. ", true, true},
    {"Prof. ", true, true},        {"Mr. ", true, true},        {"Mrs. ", true, true},
    {"Ms. ", true, true},          {"mit ", true, false},       {"von ", false, false},
    {"an ", false, false},         {"f\u00FCr ", false, false}, {"gegen ", false, false},
    {"tell ", true, false},        {"with ", true, false},      {"from ", false, false},
    {"client ", true, false},      {"patient ", false, false},
}};

}  // namespace quivra_desktop_lib::tiers
