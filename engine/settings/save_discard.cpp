#include "engine/settings/save_discard.h"

#include <algorithm>

#include "common/wide_format.h"
#include "engine/hooks/hooks.h"
#include "engine/store/legacy_dev_order.h"
#include "engine/store/named_event.h"
#include "engine/store/order_list.h"
#include "platform/efi/guids.h"
#include "platform/variable.h"

namespace kova::engine {

bool ResetNeeded = false;
bool SavedInSession = false;

namespace {

namespace vi = variable_index;

constexpr uint16_t kNoOffset = 0xFFFF;
constexpr uint16_t kResetRequested = 1;

const StoreSeams& Seams() { return GetStoreSeams(); }

bool Confirmed(std::optional<Confirmation> confirmation) {
  if (!confirmation) return true;
  return Seams().confirm && Seams().confirm(*confirmation);
}

std::span<BootOptionRecord> Options(bool boot) {
  const auto source = boot ? Seams().boot_options : Seams().driver_options;
  return source ? source() : std::span<BootOptionRecord>();
}

// Variables that loading defaults never changes: the language, the user-defaults image, the disk security, the
// option bookkeeping and the language list.
bool KeptByDefaults(uint32_t index) {
  constexpr uint32_t kKept[] = {1, 3, 6, 9, 10, 13, 15, 24, 25};
  return std::find(std::begin(kKept), std::end(kKept), index) != std::end(kKept);
}

// Remembers the selected boot option across a change of the cache, and mirrors its member count afterwards.
class SelectedOptionKeeper {
 public:
  SelectedOptionKeeper() : number_(Seams().selected_boot_option ? Seams().selected_boot_option() : std::nullopt) {}
  void Restore() const {
    if (!Seams().reselect_boot_option) return;
    if (const auto members = Seams().reselect_boot_option(number_)) {
      (void)CacheSetBytes(vi::kSelectedMemberCount, 0, BytesOf(*members));
    }
  }

 private:
  std::optional<uint16_t> number_;
};

std::u16string OptionVariableName(const char16_t* format, uint16_t number) {
  return Sprintf(format, static_cast<uint32_t>(number));
}

// Writes one listed variable; false when it held a change that did not reach its store.
bool SaveListedVariable(uint32_t index) {
  const Bytes cached = (*GetVariableCache().entries)[index];
  if (cached.empty()) return true;
  if (IsOk(WriteListedVariable(index, cached))) return true;
  return ReadListedVariable(index) == cached;
}

// Rebuilds an order from the option table and writes it with the options' active bits. True when every write
// succeeded.
bool SaveOrder(uint32_t index, bool boot) {
  const auto options = Options(boot);
  // Without an option table there is nothing to rebuild the order from; the cached value is saved as it stands.
  if (options.empty()) return SaveListedVariable(index);
  auto& entries = *GetVariableCache().entries;
  // Nothing cached is nothing changed: read as an order of disabled slots, it would turn every option off.
  if (entries[index].empty()) return true;
  const uint16_t marker = FreeOptionNumber(options);
  OrderList order = OrderFromBytes(entries[index], options.size(), marker);

  for (BootOptionRecord& option : options) {
    if (!option.hidden()) option.attributes &= ~BootOptionRecord::kActive;
  }
  for (const uint16_t number : order) {
    for (BootOptionRecord& option : options) {
      if (option.number == number && !option.hidden()) option.attributes |= BootOptionRecord::kActive;
    }
  }
  bool all_written = true;
  const char16_t* format = boot ? u"Boot%04X" : u"Driver%04X";
  for (const BootOptionRecord& option : options) {
    const std::u16string name = OptionVariableName(format, option.number);
    auto stored = ReadVariable(name, efi::kGlobalVariableGuid);
    if (!stored || stored->data.size() < sizeof(uint32_t)) continue;
    StoreUnaligned(stored->data.data(), option.attributes);
    all_written &= IsOk(WriteVariable(name, efi::kGlobalVariableGuid, kVariableNonVolatileAccess, stored->data));
  }
  // Disabled slots keep their options in the list, inactive, in table order.
  size_t next = 0;
  for (uint16_t& number : order) {
    if (number != marker) continue;
    while (next < options.size() && (options[next].active() || options[next].hidden())) ++next;
    if (next == options.size()) break;
    number = options[next++].number;
  }
  const Bytes value = OrderToBytes(order);
  const char16_t* order_name = boot ? u"BootOrder" : u"DriverOrder";
  if (boot) {
    const auto stored = ReadVariable(order_name, efi::kGlobalVariableGuid);
    if ((stored ? stored->data : Bytes()) != value) SignalNamedEvent(kBootOrderChangedEventGuid);
  }
  const Status status = value.empty()
                            ? DeleteVariable(order_name, efi::kGlobalVariableGuid)
                            : WriteVariable(order_name, efi::kGlobalVariableGuid, kVariableNonVolatileAccess, value);
  return all_written && IsOk(status);
}

}  // namespace

bool SaveAllChanges(std::optional<Confirmation> confirmation) {
  if (!Confirmed(confirmation)) return false;
  if (Seams().save_refused && Seams().save_refused()) return false;
  VariableCache& cache = GetVariableCache();
  if (!cache.entries) return false;
  const VariableWriteTrace trace("save");
  SignalNamedEvent(kBeforeSaveEventGuid);
  if (ResetNeeded) {
    if (const auto store = FindSpecialStoreVariable()) (void)CacheSetBytes(*store, 0, BytesOf(kResetRequested));
  }
  bool saved = true;
  for (uint32_t index = 0; index < cache.entries->size(); ++index) {
    switch (index) {
      case vi::kBootOrder:
        saved &= SaveOrder(index, true);
        break;
      case vi::kDriverOrder:
        saved &= SaveOrder(index, false);
        break;
      case vi::kLegacyDevOrder: {
        if (Options(true).empty()) {
          saved &= SaveListedVariable(index);
          break;
        }
        bool changed = false;
        saved &= IsOk(SaveLegacyDevOrder((*cache.entries)[index], Options(true), changed));
        if (changed) SignalNamedEvent(kBootOrderChangedEventGuid);
        break;
      }
      default:
        saved &= SaveListedVariable(index);
    }
  }
  if (Seams().delete_removed_options) Seams().delete_removed_options();
  InvokeHook(HookId::kChangesSaved, nullptr);
  SignalNamedEvent(kAfterSaveEventGuid);
  return saved;
}

bool SaveAllSettings() { return SaveAllChanges(std::nullopt); }

void LoadDefaults(DefaultsKind kind, std::optional<Confirmation> confirmation) {
  const VariableCache& cache = GetVariableCache();
  InvokeHookWithArgs(HookId::kLoadDefaults, LoadDefaultValues,
                     kind == DefaultsKind::kManufacturing ? cache.manufacturing : cache.standard, confirmation);
}

bool SaveChangesAndReset() {
  if (!SaveAllChanges(Confirmation::kSaveAndReset)) return false;
  SavedInSession = true;
  ResetNeeded = true;
  return true;
}

void DiscardAllChanges(bool ask) {
  if (ask && !Confirmed(Confirmation::kDiscard)) return;
  const SelectedOptionKeeper selected;
  // The orders read back from the stores name the deleted options again: their records return first.
  if (Seams().restore_removed_options) Seams().restore_removed_options();
  FreeNvramSnapshot();
  // A variable that was never stored takes its standard defaults again, as when setup was entered: read from its
  // missing store it would show (and a later save would write) zeros instead.
  VariableCache& cache = GetVariableCache();
  (void)InitVariableCache(&cache.standard);
  // The language was written through at once; the value from before setup goes back.
  if (cache.language_at_load && !cache.language_at_load->empty()) {
    (void)WriteListedVariable(vi::kLanguage, *cache.language_at_load);
  }
  InvokeHook(HookId::kChangesDiscarded, nullptr);
  selected.Restore();
  if (!SavedInSession) ResetNeeded = false;
  if (Seams().form_callbacks) Seams().form_callbacks(kBrowserActionRetrieve);
  if (Seams().refresh_text_application) Seams().refresh_text_application(false);
  SignalNamedEvent(kChangesDiscardedEventGuid);
}

bool DiscardAndExit() {
  if (!Confirmed(Confirmation::kExitWithoutSaving)) return false;
  if (!SavedInSession) ResetNeeded = false;
  DiscardAllChanges(false);
  SavedInSession = false;
  return true;
}

void LoadDefaultValues(const CacheEntries& defaults, std::optional<Confirmation> confirmation) {
  if (!Confirmed(confirmation)) return;
  VariableCache& cache = GetVariableCache();
  const EngineTables* tables = GetEngineTables();
  if (!cache.entries || !tables) return;
  const auto& seams = Seams();
  const SelectedOptionKeeper selected;
  if (seams.callbacks_active) seams.callbacks_active(true);

  if (tables->controls() && seams.question_offset) {
    const auto& controls = *tables->controls();
    for (const PageRecord& page : tables->pages()) {
      if (page.hii_handle == 0) continue;
      for (const uint32_t position : page.controls) {
        if (position >= controls.size()) continue;
        const ControlRecord& control = controls[position];
        if (control.question_offset == 0) continue;
        // A driver that sets its own default answers the callback with anything but "unsupported".
        if ((control.flags & ControlRecord::kInteractive) && seams.control_callback &&
            seams.control_callback(control, kBrowserActionDefaultStandard) != Status::kUnsupported) {
          continue;
        }
        const uint32_t index = control.variable_index;
        if ((control.flags & ControlRecord::kDefaultByExpression) || index >= defaults.size() ||
            index >= cache.entries->size() || defaults[index].empty() || KeptByDefaults(index)) {
          continue;
        }
        const Bytes& from = defaults[index];
        const size_t width = control.control_type == control_type::kOrderedList
                                 ? control.standard_default.size()
                                 : (seams.storage_width ? seams.storage_width(control) : control.width);
        const auto offset = seams.question_offset(control);
        if (width == 0 || !offset || *offset == kNoOffset || *offset + width > from.size()) continue;
        Bytes& entry = (*cache.entries)[index];
        if (index == vi::kBootOrder || index == vi::kDriverOrder) {
          entry = from;
        } else if (index == vi::kLegacyDevOrder) {
          if (seams.sort_legacy_groups) {
            if (auto sorted = seams.sort_legacy_groups(from); sorted && sorted->size() == from.size()) {
              entry = std::move(*sorted);
            }
          }
        } else {
          (void)CacheAccess(CacheOp::kSet, *cache.entries, index, *offset, ByteView(from).subspan(*offset, width));
        }
      }
    }
  }

  SignalNamedEvent(kDefaultsLoadedEventGuid);
  if (seams.callbacks_active) seams.callbacks_active(false);
  selected.Restore();
  ResetNeeded = true;
  InvokeHook(HookId::kDefaultsLoaded, nullptr);
  if (seams.refresh_text_application) seams.refresh_text_application(false);
}

}  // namespace kova::engine
