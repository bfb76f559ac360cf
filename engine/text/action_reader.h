#pragma once
// The input of the engine's text-mode objects, one action at a time: a key, a click or the ticks of a 100 ms timer
// that counts while nobody reads. The reader is itself the action that objects are offered; the one that takes it
// clears it. Key bindings and click regions turn a matching key or a click inside a rectangle into a handler call.

#include <cstdint>
#include <memory>

#include "common/result.h"
#include "engine/hooks/hook_records.h"
#include "engine/tables/engine_tables.h"
#include "engine/text/engine_object.h"
#include "platform/event.h"

namespace kova::engine {

enum class ActionKind : uint16_t { kNone = 0, kKey = 1, kTick = 2, kClick = 3 };

inline constexpr uint64_t kTickMilliseconds = 100;

class ActionReader {
 public:
  // Starts the tick timer; a reader whose timer could not start reads keys alone.
  static std::unique_ptr<ActionReader> Create();
  ActionReader() = default;  // without the timer: for callers that make up their actions
  ActionReader(const ActionReader&) = delete;
  ActionReader& operator=(const ActionReader&) = delete;

  // A held action stays; else the ticks counted since the last read become one tick action; else a key within
  // the short wait. EFI_UNSUPPORTED when nothing came.
  Status Read();
  // Drops the held action; the tick count goes on.
  void Clear();

  ActionKind kind() const { return kind_; }
  const KeyRecord& key() const { return key_; }
  uint32_t ticks() const { return ticks_; }
  const ClickRecord& click() const { return click_; }

  // Makes up an action, as callers that have one of their own do.
  void SetKey(const KeyRecord& key);
  void SetClick(const ClickRecord& click);

 private:
  static void EFIAPI CountTick(efi::Event event, void* context);

  ActionKind kind_ = ActionKind::kNone;
  KeyRecord key_{};
  uint32_t ticks_ = 0;
  ClickRecord click_{};
  volatile uint32_t tick_counter_ = 0;
  TimerEvent timer_;
};

// The reader that the engine's modal boxes share while one runs, and that a text-mode front end keeps there while
// it runs.
ActionReader* SharedActionReader();

// Makes the shared reader for a scope when there is none, and removes only the one that it made.
class ScopedSharedReader {
 public:
  ScopedSharedReader();
  ScopedSharedReader(const ScopedSharedReader&) = delete;
  ScopedSharedReader& operator=(const ScopedSharedReader&) = delete;
  ~ScopedSharedReader();
  ActionReader* get() const { return SharedActionReader(); }

 private:
  bool made_ = false;
};
// For the text-mode front end: puts its reader in the shared place (null to take it out again).
void SetSharedActionReader(std::unique_ptr<ActionReader> reader);

// A key that fires a handler: the key's scan code and character must equal, its shift state match.
struct KeyBindingRow {
  uint16_t scan_code;
  char16_t character;
  uint32_t shift_mask;
  uint32_t flag;  // left to the handler
};

class KeyBinding : public EngineObject {
 public:
  void Init(const KeyBindingRow& row) { row_ = row; }
  Status OnAction(ActionReader& action) override;
  uint32_t flag() const { return row_.flag; }

 private:
  KeyBindingRow row_{};
};

// A rectangle of cells (inclusive) that fires a handler when clicked, unless the current page is modal.
struct ClickRegionRow {
  uint32_t left;
  uint32_t top;
  uint32_t right;
  uint32_t bottom;
  uint32_t flag;
};

class ClickRegion : public EngineObject {
 public:
  // `current_page` names the page shown now; without one no region fires.
  using CurrentPage = const PageRecord* (*)();
  void Init(const ClickRegionRow& row, CurrentPage current_page) {
    row_ = row;
    current_page_ = current_page;
  }
  Status OnAction(ActionReader& action) override;
  const ClickRegionRow& region() const { return row_; }

 private:
  ClickRegionRow row_{};
  CurrentPage current_page_ = nullptr;
};

}  // namespace kova::engine
