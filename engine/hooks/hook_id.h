#pragma once
// The numbered points at which the board's handlers replace or extend the engine's behaviour.

#include <cstdint>

namespace kova::engine {

enum class HookId : uint32_t {
  kPostLogo = 0xFFFF0001,
  kPostPasswordCheck = 0xFFFF0002,
  kBeforeBoot = 0xFFFF0003,
  kResumeNormalBoot = 0xFFFF0004,
  kDriverInit = 0xFFFF0005,
  kPostFlowStart = 0xFFFF0006,
  kKeyToAction = 0xFFFF0007,
  kPollPostKeys = 0xFFFF0008,
  kBeforeLegacyBoot = 0xFFFF0009,
  kAfterLegacyBoot = 0xFFFF000A,
  kBeforeEfiBoot = 0xFFFF000B,
  kAfterEfiBoot = 0xFFFF000C,
  kChangesSaved = 0xFFFF000D,
  kDefaultsLoaded = 0xFFFF000E,
  kPostWaitTick = 0xFFFF000F,
  kUnused10 = 0xFFFF0010,
  kUnused11 = 0xFFFF0011,
  kUnused12 = 0xFFFF0012,
  kUnused13 = 0xFFFF0013,
  kEncodePassword = 0xFFFF0014,
  kQueryColors = 0xFFFF0015,
  kInputRejected = 0xFFFF0016,
  kUserDefaultsRestored = 0xFFFF0017,
  kDefaultsReady = 0xFFFF0018,
  kChangesDiscarded = 0xFFFF0019,
  kSetupValueChanged = 0xFFFF001A,
  kBootMenu = 0xFFFF001B,
  kBootSelectedOption = 0xFFFF001C,
  kLoadDefaults = 0xFFFF001D,
  kBeforeSetupReset = 0xFFFF001E,
  kClickToAction = 0xFFFF001F,
  kBeforeBootOption = 0xFFFF0020,
  kPostScreenShown = 0xFFFF0021,
  kSetupFormsReady = 0xFFFF0022,
  kPostTextScreenShown = 0xFFFF0023,
  kUnused24 = 0xFFFF0024,
  kQuietLogoDismissed = 0xFFFF0025,
  kSetupServicesStart = 0xFFFF0026,
  kUnused27 = 0xFFFF0027,
};

inline constexpr HookId kFirstHook = HookId::kPostLogo;
inline constexpr HookId kLastHook = HookId::kUnused27;

}  // namespace kova::engine
