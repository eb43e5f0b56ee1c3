#include "fm/RdsTextTemplate.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "fm/RdsCharset.h"

namespace velorin {

namespace {

constexpr double kMaxSeconds = 86400.0;
constexpr int32_t kMaxTransmissions = 100000;
constexpr uint8_t kBlank = 0x20;

struct Cursor {
    const char* text;
    int32_t position;
    int32_t end;
    bool atEnd() const { return position >= end; }
    char peek(int32_t ahead = 0) const { return position + ahead < end ? text[position + ahead] : 0; }
};

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// "N", "N.N" followed by 's' or 't'; false (cursor unchanged) otherwise.
bool readDuration(Cursor& c, RdsDuration* duration)
{
    const int32_t start = c.position;
    double value = 0.0;
    int32_t digits = 0;
    while (isDigit(c.peek()) && digits < 9) {
        value = value * 10.0 + (c.peek() - '0');
        ++c.position;
        ++digits;
    }
    if (c.peek() == '.') {
        ++c.position;
        double scale = 0.1;
        while (isDigit(c.peek()) && digits < 12) {
            value += scale * (c.peek() - '0');
            scale *= 0.1;
            ++c.position;
            ++digits;
        }
    }
    const char unit = c.peek();
    if (digits == 0 || (unit != 's' && unit != 't')) {
        c.position = start;
        return false;
    }
    ++c.position;
    *duration = RdsDuration();
    if (unit == 's') {
        const double seconds = std::min(value, kMaxSeconds);
        duration->bits = std::max<int64_t>(1, std::llround(seconds * kRdsBitsPerSecond));
    } else {
        duration->transmissions = std::clamp(static_cast<int32_t>(std::lround(value)), 1, kMaxTransmissions);
    }
    return true;
}

// A signed position: "-2", "3".
bool readPosition(Cursor& c, int32_t* value)
{
    bool negative = false;
    if (c.peek() == '-') {
        negative = true;
        ++c.position;
    }
    if (!isDigit(c.peek())) return false;
    int32_t v = 0;
    while (isDigit(c.peek())) {
        v = std::min(v * 10 + (c.peek() - '0'), 1000000);
        ++c.position;
    }
    *value = negative ? -v : v;
    return v != 0;
}

// "<rule,rule,...:" with rule = position[..position]=duration.
bool readScrollRules(Cursor& c, std::vector<RdsScrollRule>& rules)
{
    if (c.peek() != '<') return false;
    ++c.position;
    for (;;) {
        RdsScrollRule rule;
        if (!readPosition(c, &rule.first)) return false;
        rule.last = rule.first;
        if (c.peek() == '.' && c.peek(1) == '.') {
            c.position += 2;
            if (!readPosition(c, &rule.last)) return false;
        }
        if (c.peek() != '=') return false;
        ++c.position;
        if (!readDuration(c, &rule.duration)) return false;
        rules.push_back(rule);
        if (c.peek() == ',') {
            ++c.position;
            continue;
        }
        if (c.peek() == ':') {
            ++c.position;
            return true;
        }
        return false;
    }
}

void addCharacter(RdsTextList& list, uint8_t code)
{
    RdsTextToken t;
    t.kind = RdsTextToken::Character;
    t.value = code;
    list.tokens.push_back(t);
}

// The text of one entry up to its end.
void readText(Cursor& c, int32_t encoding, RdsTextList& list)
{
    while (!c.atEnd()) {
        const char ch = c.peek();
        if (ch != '\\') {
            uint32_t codePoint = 0;
            const int32_t taken = readCharacter(c.text + c.position, c.end - c.position, encoding,
                                                &codePoint);
            c.position += std::max(taken, 1);
            addCharacter(list, rdsCharacterFor(codePoint, encoding));
            continue;
        }
        const char what = c.peek(1);
        if (c.position + 1 >= c.end) {
            ++c.position;  // a lone backslash at the end
            break;
        }
        if (what == 'T') {
            int32_t p = 2;
            RdsTextToken t;
            t.kind = RdsTextToken::Clock;
            if (c.peek(p) == '0') {
                t.zeroPad = 1;
                ++p;
            }
            if (isDigit(c.peek(p))) {
                t.width = static_cast<uint8_t>(c.peek(p) - '0');
                ++p;
            }
            const char unit = c.peek(p);
            if (unit == 'h' || unit == 'm' || unit == 's') {
                t.value = static_cast<uint8_t>(unit);
                list.tokens.push_back(t);
                c.position += p + 1;
            } else {
                c.position += 2;  // not a clock field: dropped
            }
            continue;
        }
        if (what == '+') {
            const char letter = c.peek(2);
            RdsTextToken t;
            t.kind = RdsTextToken::LinkStart;
            t.value = rdsLinkContentType(letter);
            if (t.value != 0) {
                list.tokens.push_back(t);
                list.hasLinks = true;
            }
            c.position += letter != 0 ? 3 : 2;
            continue;
        }
        if (what == '-') {
            RdsTextToken t;
            t.kind = RdsTextToken::LinkEnd;
            list.tokens.push_back(t);
            c.position += 2;
            continue;
        }
        // "\:", "\.", "\/", "\\" and any other character: itself.
        ++c.position;
        uint32_t codePoint = 0;
        const int32_t taken = readCharacter(c.text + c.position, c.end - c.position, encoding, &codePoint);
        c.position += std::max(taken, 1);
        addCharacter(list, rdsCharacterFor(codePoint, encoding));
    }
}

// The end of the entry that starts at `from`: the next "/" not escaped.
int32_t entryEnd(const char* text, int32_t from, int32_t end)
{
    for (int32_t i = from; i < end; ++i) {
        if (text[i] == '\\')
            ++i;
        else if (text[i] == '/')
            return i;
    }
    return end;
}

int32_t renderNumber(int32_t value, const RdsTextToken& t, uint8_t* out, int32_t room)
{
    char digits[12];
    int32_t n = 0;
    uint32_t v = static_cast<uint32_t>(std::max(value, 0));
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0 && n < 10);
    int32_t written = 0;
    for (int32_t pad = t.width - n; pad > 0 && written < room; --pad)
        out[written++] = t.zeroPad ? '0' : kBlank;
    while (n > 0 && written < room) out[written++] = static_cast<uint8_t>(digits[--n]);
    return written;
}

}  // namespace

uint8_t rdsLinkContentType(char letter)
{
    switch (letter) {
    case 'W': return 29;  // a web address
    default: return 0;
    }
}

std::unique_ptr<RdsTextList> parseRdsTemplate(const char* text, int32_t encoding, int32_t width,
                                              RdsDuration defaultDuration)
{
    auto list = std::make_unique<RdsTextList>();
    list->width = width;
    const int32_t end = text ? static_cast<int32_t>(strnlen(text, kRdsTemplateSize)) : 0;
    int32_t from = 0;
    do {
        const int32_t stop = entryEnd(text, from, end);
        RdsTextEntry entry;
        entry.duration = defaultDuration;
        entry.firstToken = static_cast<int32_t>(list->tokens.size());
        entry.firstRule = static_cast<int32_t>(list->rules.size());
        Cursor c{text, from, stop};
        if (c.peek() == '<') {
            if (readScrollRules(c, list->rules)) {
                entry.scroll = true;
            } else {
                list->rules.resize(entry.firstRule);
                c.position = from;  // not a scroll prefix: all of it is text
            }
        } else {
            RdsDuration d;
            const int32_t start = c.position;
            if (readDuration(c, &d) && c.peek() == ':') {
                ++c.position;
                entry.duration = d;
            } else {
                c.position = start;
            }
        }
        readText(c, encoding, *list);
        entry.tokenCount = static_cast<int32_t>(list->tokens.size()) - entry.firstToken;
        entry.ruleCount = static_cast<int32_t>(list->rules.size()) - entry.firstRule;
        if (entry.tokenCount == 0) {
            addCharacter(*list, kBlank);
            entry.tokenCount = 1;
        }
        list->entries.push_back(entry);
        from = stop + 1;
    } while (from <= end);
    return list;
}

int32_t renderRdsEntry(const RdsTextList& list, const RdsTextEntry& entry, const RdsLocalTime& time,
                       uint8_t* out, int32_t maxLength, RdsLink* links, int32_t* linkCount)
{
    int32_t length = 0;
    int32_t count = 0;
    int32_t open = -1;
    for (int32_t k = 0; k < entry.tokenCount && length < maxLength; ++k) {
        const RdsTextToken& t = list.tokens[static_cast<size_t>(entry.firstToken) + static_cast<size_t>(k)];
        switch (t.kind) {
        case RdsTextToken::Character: out[length++] = t.value; break;
        case RdsTextToken::Clock: {
            const int32_t value = t.value == 'h' ? time.hour : (t.value == 'm' ? time.minute : time.second);
            length += renderNumber(value, t, out + length, maxLength - length);
            break;
        }
        case RdsTextToken::LinkStart:
            if (links && count < kRdsMaxLinks && open < 0) {
                open = count;
                links[count].contentType = t.value;
                links[count].start = length;
                links[count].length = 0;
                ++count;
            }
            break;
        case RdsTextToken::LinkEnd:
            if (links && open >= 0) {
                links[open].length = length - links[open].start;
                open = -1;
            }
            break;
        }
    }
    if (links && open >= 0) links[open].length = length - links[open].start;
    if (linkCount) *linkCount = count;
    return length;
}

RdsDuration rdsScrollDuration(const RdsTextList& list, const RdsTextEntry& entry, int32_t p,
                              int32_t positions)
{
    auto resolve = [positions](int32_t v) { return v < 0 ? positions + 1 + v : v; };
    for (int32_t k = 0; k < entry.ruleCount; ++k) {
        const RdsScrollRule& rule = list.rules[static_cast<size_t>(entry.firstRule) + static_cast<size_t>(k)];
        if (p >= resolve(rule.first) && p <= resolve(rule.last)) return rule.duration;
    }
    RdsDuration once;
    once.transmissions = 1;
    return once;
}

}  // namespace velorin
