#pragma once
// The languages that the board offers. The firmware keeps "PlatformLangCodes" write-protected with its own short
// list, so the board answers reads of it itself by taking GetVariable's place in the runtime services table. The
// board's code is boot-service memory: the firmware's own GetVariable goes back before the operating system runs.

#include "common/status.h"

namespace kova::board {

// Stored as the variable stores it: ASCII, with the terminator.
inline constexpr char kPlatformLanguageCodes[] = "en-US;fr-FR;zh-cht;chs;ja-JP;de-DE;es-ES;ru-RU;ko-KR";

// Takes GetVariable's place and arranges for ExitBootServices to undo it.
Status InstallLanguageOverlay();

// Puts the firmware's GetVariable and the table's checksum back; nothing when the overlay is not installed.
void RemoveLanguageOverlay();

}  // namespace kova::board
