// Help texts: one English text per parameter id, for the web interface's
// help box. The texts are data (pages/HelpTextData.inc): each entry lists the
// id names it serves and its text. initHelpTexts resolves the names against
// the parameter id table, so an id the table does not name yet simply has no
// help until it is added there.
#pragma once

#include <string_view>

#include "model/ParameterIds.h"

namespace velorin {

// The help text of every id; after initHelpTexts no entry is null and the
// empty text stands for no help.
extern const char* helpTexts[ID_IDCOUNT];

// Sets every entry to the empty text, then stores each text in the entries of
// the ids it serves. Runs once (after initOptionLists); later calls do nothing.
void initHelpTexts();

// The text of an id; the empty text outside 0 .. 15,065. Never null.
const char* helpText(int id);
// True when 1 <= id <= 15,065 and the id has a text.
bool hasHelp(int id);

// The help data as written, before resolution.
struct HelpEntry {
    const char* ids;  // id names, separated by blanks
    const char* text;
};
int helpEntryCount();
const HelpEntry& helpEntry(int index);

// The text an entry gives the named id; the empty text when no entry names it.
const char* helpTextForName(std::string_view idName);
// Number of id names the data lists, and how many of them the id table
// resolved at initHelpTexts.
int listedHelpIdCount();
int resolvedHelpIdCount();

}  // namespace velorin
