#pragma once
// The edit box: a title, a prompt and a text field over the page. Ok (or Enter in the field) copies the text into
// the caller's buffer; Cancel and ESC leave it as it was.

#include <cstdint>
#include <span>

#include "common/status.h"
#include "platform/efi/hii_package.h"

namespace kova::gui {

// `buffer` holds `buffer.size()` characters with the terminator; its text is what the field starts with. Title and
// prompt come from `package`, or are the driver's "Edit Box" and "Please input.............." without one.
// EFI_SUCCESS when the text was taken, EFI_ABORTED when the box was cancelled.
Status ShowEditBox(efi::HiiHandle package, efi::StringId title, efi::StringId prompt, std::span<char16_t> buffer);

}  // namespace kova::gui
