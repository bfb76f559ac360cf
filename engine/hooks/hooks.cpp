#include "engine/hooks/hooks.h"

namespace kova::engine {
namespace {

std::span<const HookRow> TableRows;
HookDefaults Defaults;

// Calls `call` with each handler of the hook's signature and answers whether the id was present.
template <typename Routine, typename Call>
bool ForEachHandler(HookId id, Call&& call) {
  const auto handlers = FindHookHandlers(id);
  if (!handlers) return false;
  for (const HookHandler& handler : *handlers) {
    if (const auto* routine = std::get_if<Routine>(&handler)) call(*routine);
  }
  return true;
}

}  // namespace

void DoNothing() {}
uint64_t ReturnZero(uint64_t) { return 0; }
void DoNothingWithPair(uint64_t, uint64_t) {}

void SetHookTable(std::span<const HookRow> rows) { TableRows = rows; }

void SetHookDefaults(const HookDefaults& defaults) { Defaults = defaults; }
const HookDefaults& GetHookDefaults() { return Defaults; }

std::optional<std::span<const HookHandler>> FindHookHandlers(HookId id) {
  for (const HookRow& row : TableRows) {
    if (row.id == id) return row.handlers;
  }
  return std::nullopt;
}

void InvokeHook(HookId id, PlainRoutine fallback) {
  if (!ForEachHandler<PlainRoutine>(id, [](PlainRoutine routine) { routine(); }) && fallback) fallback();
}

uint64_t InvokeHookWithArg(HookId id, ArgRoutine fallback, uint64_t argument) {
  uint64_t result = 0;
  if (ForEachHandler<ArgRoutine>(id, [&](ArgRoutine routine) { result = routine(argument); })) return result;
  return fallback ? fallback(argument) : 0;
}

void InvokeHookWithArgs(HookId id, PollKeysRoutine fallback, efi::Event event, void* context) {
  if (!ForEachHandler<PollKeysRoutine>(id, [&](PollKeysRoutine routine) { routine(event, context); }) && fallback) {
    fallback(event, context);
  }
}

void InvokeHookWithArgs(HookId id, LoadDefaultsRoutine fallback, const CacheEntries& defaults_copy,
                        std::optional<Confirmation> confirmation) {
  const bool found = ForEachHandler<LoadDefaultsRoutine>(
      id, [&](LoadDefaultsRoutine routine) { routine(defaults_copy, confirmation); });
  if (!found && fallback) fallback(defaults_copy, confirmation);
}

void InvokeHookWithArgs(HookId id, PairRoutine fallback, uint64_t first, uint64_t second) {
  if (!ForEachHandler<PairRoutine>(id, [&](PairRoutine routine) { routine(first, second); }) && fallback) {
    fallback(first, second);
  }
}

void InvokeHookWithArgs(HookId id, EncodePasswordRoutine fallback, MutableByteView password) {
  if (!ForEachHandler<EncodePasswordRoutine>(id, [&](EncodePasswordRoutine routine) { routine(password); }) &&
      fallback) {
    fallback(password);
  }
}

uint8_t InvokePostPasswordHook() {
  uint8_t result = 0;
  const bool found = ForEachHandler<PasswordCheckRoutine>(
      HookId::kPostPasswordCheck, [&](PasswordCheckRoutine routine) { result |= static_cast<uint8_t>(routine()); });
  if (found) return result;
  return Defaults.check_boot_password ? static_cast<uint8_t>(Defaults.check_boot_password()) : 0;
}

EngineAction KeyToAction(const KeyRecord& key) {
  EngineAction action = EngineAction::kNone;
  const bool found = ForEachHandler<KeyRoutine>(HookId::kKeyToAction, [&](KeyRoutine routine) {
    KeyRecord copy = key;
    action = routine(copy);
  });
  if (found || !Defaults.map_key_to_action) return action;
  KeyRecord copy = key;
  return Defaults.map_key_to_action(copy);
}

void EFIAPI RaiseHookPollPostKeys(efi::Event event, void* context) {
  InvokeHookWithArgs(HookId::kPollPostKeys, Defaults.poll_post_hotkeys, event, context);
}

uint64_t QueryColors(ColorScheme& colors) {
  uint64_t result = 0;
  if (ForEachHandler<ColorsRoutine>(HookId::kQueryColors, [&](ColorsRoutine routine) { result = routine(colors); })) {
    return result;
  }
  return Defaults.default_colors ? Defaults.default_colors(colors) : 0;
}

EngineAction ClickToAction(const ClickRecord* click) {
  EngineAction action = EngineAction::kNone;
  if (ForEachHandler<ClickRoutine>(HookId::kClickToAction, [&](ClickRoutine routine) { action = routine(click); })) {
    return action;
  }
  return Defaults.map_click_to_action ? Defaults.map_click_to_action(click) : EngineAction::kNone;
}

}  // namespace kova::engine
