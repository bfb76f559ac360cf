#pragma once
// The hook table and its dispatch. Each hook is raised with a default routine chosen by the raiser. When the hook's
// id is in the table, exactly the handlers listed there run, in order, and the default does not (an empty list runs
// nothing); when the id is absent, the default runs once.

#include <cstdint>
#include <optional>
#include <span>
#include <variant>

#include "common/bytes.h"
#include "common/engine_action.h"
#include "engine/hooks/hook_id.h"
#include "engine/hooks/hook_records.h"
#include "engine/store/store_seams.h"
#include "engine/store/variable_cache.h"
#include "platform/efi/base.h"

namespace kova::engine {

// The handler signatures; each hook has one of them.
using PlainRoutine = void (*)();
using PasswordCheckRoutine = uint64_t (*)();  // the low byte is the result
using KeyRoutine = EngineAction (*)(KeyRecord& key);
using PollKeysRoutine = void (*)(efi::Event event, void* context);
using ArgRoutine = uint64_t (*)(uint64_t argument);
using EncodePasswordRoutine = void (*)(MutableByteView password);
using ColorsRoutine = uint64_t (*)(ColorScheme& colors);
// A defaults copy, and the question to ask before it is loaded (none when the caller asked already).
using LoadDefaultsRoutine = void (*)(const CacheEntries& defaults_copy, std::optional<Confirmation> confirmation);
using ClickRoutine = EngineAction (*)(const ClickRecord* click);
using PairRoutine = void (*)(uint64_t first, uint64_t second);

using HookHandler = std::variant<PlainRoutine, PasswordCheckRoutine, KeyRoutine, PollKeysRoutine, ArgRoutine,
                                 EncodePasswordRoutine, ColorsRoutine, LoadDefaultsRoutine, ClickRoutine, PairRoutine>;

struct HookRow {
  HookId id;
  std::span<const HookHandler> handlers;
};

// Routines that hooks list where a position does nothing.
void DoNothing();
uint64_t ReturnZero(uint64_t argument);
void DoNothingWithPair(uint64_t first, uint64_t second);

// The signature that the handlers of a hook have, as an index into HookHandler.
constexpr size_t HandlerKindOf(HookId id) {
  switch (id) {
    case HookId::kPostPasswordCheck:
      return 1;
    case HookId::kKeyToAction:
      return 2;
    case HookId::kPollPostKeys:
      return 3;
    case HookId::kUnused10:
    case HookId::kUnused11:
    case HookId::kUnused12:
    case HookId::kUnused13:
      return 4;
    case HookId::kEncodePassword:
      return 5;
    case HookId::kQueryColors:
      return 6;
    case HookId::kLoadDefaults:
      return 7;
    case HookId::kClickToAction:
      return 8;
    case HookId::kUnused24:
      return 9;
    default:
      return 0;
  }
}

// A table that holds every hook once, in ascending order, each with handlers of the hook's signature.
constexpr bool IsCompleteHookTable(std::span<const HookRow> rows) {
  const uint32_t first = static_cast<uint32_t>(kFirstHook);
  const uint32_t last = static_cast<uint32_t>(kLastHook);
  if (rows.size() != last - first + 1) return false;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (static_cast<uint32_t>(rows[i].id) != first + i) return false;
    for (const HookHandler& handler : rows[i].handlers) {
      if (handler.index() != HandlerKindOf(rows[i].id)) return false;
    }
  }
  return true;
}

// The table that dispatch reads; the driver sets the board's table before the engine starts.
void SetHookTable(std::span<const HookRow> rows);

// The handlers of a present id (possibly none), or nothing when the id is absent.
std::optional<std::span<const HookHandler>> FindHookHandlers(HookId id);

void InvokeHook(HookId id, PlainRoutine fallback);
// The last handler's result (0 for an empty list), or the default's.
uint64_t InvokeHookWithArg(HookId id, ArgRoutine fallback, uint64_t argument);
void InvokeHookWithArgs(HookId id, PollKeysRoutine fallback, efi::Event event, void* context);
void InvokeHookWithArgs(HookId id, LoadDefaultsRoutine fallback, const CacheEntries& defaults_copy,
                        std::optional<Confirmation> confirmation);
void InvokeHookWithArgs(HookId id, PairRoutine fallback, uint64_t first, uint64_t second);
void InvokeHookWithArgs(HookId id, EncodePasswordRoutine fallback, MutableByteView password);

// The defaults of the hooks that the engine raises directly, which the POST flow supplies.
struct HookDefaults {
  PasswordCheckRoutine check_boot_password = nullptr;
  PlainRoutine check_second_password = nullptr;  // before the first boot or setup
  KeyRoutine map_key_to_action = nullptr;
  PollKeysRoutine poll_post_hotkeys = nullptr;
  ColorsRoutine default_colors = nullptr;
  ClickRoutine map_click_to_action = nullptr;
};
void SetHookDefaults(const HookDefaults& defaults);
const HookDefaults& GetHookDefaults();

// Hook 0x02: the OR of the handlers' low result bytes.
uint8_t InvokePostPasswordHook();
// Hook 0x07: each handler gets a fresh copy of the key, so none sees another's changes.
EngineAction KeyToAction(const KeyRecord& key);
// Hook 0x08; ordinary raisers pass no event and no context. Also the notify function of the POST key timers.
void EFIAPI RaiseHookPollPostKeys(efi::Event event, void* context);
// Hook 0x15.
uint64_t QueryColors(ColorScheme& colors);
// Hook 0x1F.
EngineAction ClickToAction(const ClickRecord* click);

}  // namespace kova::engine
