// RDS text templates: the texts of PS, RadioText and PTYN as a list of
// screens, each shown for a number of seconds or of whole transmissions.
//
// Syntax (entries are split by "/"):
//   "2s:TEXT"   the text for 2 seconds ("1.5s" and "3t", three whole
//               transmissions, work alike); an entry without a prefix is
//               shown for its kind's default duration;
//   "<1=1.5s,2..-2=2t,-1=1.5s:TEXT"  the text scrolled through the screen one
//               character at a time, with a duration per position (negative
//               positions count from the last one; a position no rule
//               names is shown for one transmission);
//   "\T" [0][width] h|m|s   hour, minute or second of the local time when the
//               screen comes up, right-aligned in `width` characters, padded
//               with "0" after the "0" flag, else with spaces;
//   "\+W" ... "\-"  a link (web address) marked for RadioText Plus;
//   "\:", "\.", "\/", "\\"  the character itself (so does any other escaped
//               character).
// Durations count sent bits (1,187.5 per second), so every screen keeps its
// length whatever the processing speed. Texts are converted to the RDS
// character table from the input encoding when the template is parsed.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace velorin {

constexpr int32_t kRdsTemplateSize = 8192;  // characters of a template
constexpr double kRdsBitsPerSecond = 1187.5;
constexpr int32_t kRdsMaxRendered = 8192;  // characters of a rendered entry
constexpr int32_t kRdsMaxLinks = 2;

// How long a screen stays: `bits` sent bits, or `transmissions` whole
// transmissions of the screen (exactly one of them is above 0).
struct RdsDuration {
    int64_t bits = 0;
    int32_t transmissions = 0;
};

// One piece of an entry's text.
struct RdsTextToken {
    enum Kind : uint8_t { Character, Clock, LinkStart, LinkEnd };
    Kind kind = Character;
    uint8_t value = 0x20;  // RDS character; clock unit 'h', 'm' or 's'; link content type
    uint8_t width = 0;     // clock field width
    uint8_t zeroPad = 0;
};

// A scroll entry's duration for the positions first .. last (1-based;
// negative: from the end, -1 is the last position).
struct RdsScrollRule {
    int32_t first = 1;
    int32_t last = 1;
    RdsDuration duration;
};

struct RdsTextEntry {
    RdsDuration duration;
    bool scroll = false;
    int32_t firstToken = 0;
    int32_t tokenCount = 0;
    int32_t firstRule = 0;
    int32_t ruleCount = 0;
};

// A parsed template: immutable once published.
struct RdsTextList {
    int32_t width = 8;
    std::vector<RdsTextEntry> entries;
    std::vector<RdsTextToken> tokens;
    std::vector<RdsScrollRule> rules;
    bool hasLinks = false;
};

// The local time the clock fields show.
struct RdsLocalTime {
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
};

// A marked range of a rendered text.
struct RdsLink {
    uint8_t contentType = 0;
    int32_t start = 0;
    int32_t length = 0;
};

// RadioText Plus content type of a link letter ("W": a web address).
uint8_t rdsLinkContentType(char letter);

// Parses at most kRdsTemplateSize characters of the template (stopping at a
// terminator) for screens of `width` characters. An empty template is one
// blank. Never fails: text that is not a valid prefix or escape is taken as
// text. defaultDuration is the duration of an entry without a prefix.
std::unique_ptr<RdsTextList> parseRdsTemplate(const char* text, int32_t encoding, int32_t width,
                                              RdsDuration defaultDuration);

// Renders an entry at the time into out (at most maxLength characters) and
// returns its length; links receives the marked ranges (at most
// kRdsMaxLinks) when given.
int32_t renderRdsEntry(const RdsTextList& list, const RdsTextEntry& entry, const RdsLocalTime& time,
                       uint8_t* out, int32_t maxLength, RdsLink* links = nullptr,
                       int32_t* linkCount = nullptr);

// The duration of scroll position p (1-based) of an entry with `positions`
// positions.
RdsDuration rdsScrollDuration(const RdsTextList& list, const RdsTextEntry& entry, int32_t p,
                              int32_t positions);

}  // namespace velorin
