#pragma once
// Before setup resets the machine, disks whose security is enabled but not locked are told to drop Software
// Settings Preservation, so that they come up locked again after the reset instead of keeping their unlocked state.

namespace kova::post {

// A handler of the hook before the reset that ends setup.
void DisableSataSettingsPreservation();

}  // namespace kova::post
