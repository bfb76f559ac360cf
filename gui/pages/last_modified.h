#pragma once
// The Last Modified log and Save & Exit. The summary ("Save & reset", F10) lists every setting of the board's forms
// that differs from its value when setup was first entered in this boot; its Ok writes Ov Mode's part, the
// favourites, the front page's layout and every setting, and only then that list as the log ("BiosEventLog"), so
// that a save cut short never leaves a log of changes that were not stored; then setup ends with a reset. When the
// forms refuse the save or a setting does not reach its store, no log is written and setup stays, with the edits.
// The viewer ("Last modified") lists the log of the last such save.
//
// "BiosEventLog" is a row of UTF-16 strings, each with its terminator and nothing between them: a time stamp
// "[yyyy/mm/dd hh:mm:ss]", then one "prompt [entry value]->[current value]" of at most 99 characters for each
// change. It is written only when something changed.

#include <cstdint>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "platform/efi/base.h"

namespace kova::gui {

inline constexpr efi::Guid kEventLogGuid = {
    0x4034591C, 0x48EA, 0x4CDC, {0x86, 0x4F, 0xE7, 0xCB, 0x61, 0xCF, 0xD0, 0xF2}};
inline constexpr size_t kMaxLogLineCharacters = 99;

// The values of every setting when setup was first entered in this boot: taken once.
void TakeSetupEntrySnapshot();
// Forgets it, as a new boot would (tests).
void ResetSetupEntrySnapshot();

struct ChangeLog {
  std::vector<std::u16string> lines;  // the changes, without the time stamp
  Bytes log;                          // the variable's content; empty without changes
};
// The settings changed since setup was entered, against the snapshot.
ChangeLog BuildChangeLog();

// The lines of a "BiosEventLog" content, read within its size whatever its last string.
std::vector<std::u16string> SplitLogLines(ByteView content);

// The summary (F10, and the action that opens it) and the viewer (the frame's "Last Modified").
void ShowSaveSummary();
void ShowLastModified();
// The summary's Ok: Ov Mode's part, favourites, layout, settings, and the log last (a save cut short never leaves a
// log of changes that were not stored); then setup ends with a reset. A save that a form's no-submit check refuses
// leaves setup running with the edits, nothing written and no reset asked.
void SaveAndExit();
void FreeLastModifiedPages();

}  // namespace kova::gui
