#include "engine/expr/control_values.h"

#include <algorithm>
#include <map>
#include <utility>

#include "engine/expr/control_callbacks.h"
#include "engine/expr/expression.h"
#include "engine/ifr/form_package.h"
#include "engine/ifr/ifr_opcodes.h"
#include "engine/store/variable_cache.h"
#include "platform/efi/system_table.h"
#include "platform/firmware.h"

namespace kova::engine {
namespace {

constexpr uint16_t kStandardDefaultsStoreId = 1;
constexpr uint8_t kStorageVariable = 0x00;
constexpr uint8_t kStorageClock = 0x10;
constexpr uint8_t kStorageWakeup = 0x20;
constexpr uint16_t kNoConditionValue = 0xFFFE;
constexpr uint8_t kQuestionOpcodes[] = {ifr::kOneOf, ifr::kCheckbox, ifr::kNumeric, ifr::kPassword, ifr::kAction,
                                        ifr::kRef,   ifr::kDate,     ifr::kTime,    ifr::kString,   ifr::kOrderedList};

Status RuntimeGetTime(efi::Time* time) { return GetRuntimeServices()->get_time(time, nullptr); }
Status RuntimeSetTime(const efi::Time* time) { return GetRuntimeServices()->set_time(time); }
Status RuntimeGetWakeup(efi::Time* time) {
  bool enabled = false, pending = false;
  return GetRuntimeServices()->get_wakeup_time(&enabled, &pending, time);
}
Status RuntimeSetWakeup(bool enable, const efi::Time* time) {
  return GetRuntimeServices()->set_wakeup_time(enable, time);
}

ClockSeams g_clock{RuntimeGetTime, RuntimeSetTime, RuntimeGetWakeup, RuntimeSetWakeup};

RecordOpcodes OpcodesOf(const ControlRecord& control) {
  const auto& seams = GetRecordConditionSeams();
  if (seams.opcodes_of == nullptr) return {};
  return seams.opcodes_of(control).value_or(RecordOpcodes{});
}

const uint8_t* PackageEnd(const RecordOpcodes& opcodes) { return opcodes.package.data() + opcodes.package.size(); }

bool Fits(const RecordOpcodes& opcodes, const uint8_t* op, size_t bytes) {
  return op != nullptr && op >= opcodes.package.data() && op + bytes <= PackageEnd(opcodes) && OpLength(op) >= bytes;
}

// Where a date or time question keeps its value.
uint8_t StorageOf(const RecordOpcodes& opcodes) {
  const uint8_t* q = opcodes.question;
  if (q == nullptr) return kStorageClock;
  if ((q[0] == ifr::kDate || q[0] == ifr::kTime) && Fits(opcodes, q, 14)) return q[13] & ifr::kStorageMask;
  if (q[0] == ifr::kRef && Fits(opcodes, q, 13)) return q[12] & ifr::kStorageMask;
  return kStorageVariable;
}

std::optional<QuestionStorage> VariableStorage(const ControlRecord& control) {
  const auto& traversal = GetTraversalSeams();
  if (traversal.storage_of == nullptr) return std::nullopt;
  return traversal.storage_of(control);
}

// The EQ_ID_VAL or EQ_ID_VAL_LIST right after the control's first SUPPRESS_IF or GRAY_OUT_IF (or after a NOT there).
const uint8_t* ConditionEquality(const RecordOpcodes& opcodes) {
  const uint8_t* c = opcodes.condition;
  if (!Fits(opcodes, c, 2) || (c[0] != ifr::kSuppressIf && c[0] != ifr::kGrayOutIf)) return nullptr;
  const uint8_t* next = NextOp(c);
  if (Fits(opcodes, next, 2) && next[0] == ifr_expr::kNot) next = NextOp(next);
  if (!Fits(opcodes, next, 6) || (next[0] != ifr::kEqIdVal && next[0] != ifr::kEqIdValList)) return nullptr;
  return next;
}

}  // namespace

const ClockSeams& GetClockSeams() { return g_clock; }
void SetClockSeams(const ClockSeams& seams) { g_clock = seams; }

uint16_t ControlValueWidth(const ControlRecord& control) {
  switch (control.control_type) {
    case control_type::kText:
      return 2;
    case control_type::kDate:
      return 4;
    case control_type::kTime:
      return 3;
    case control_type::kSelection:
    case control_type::kCheckbox:
    case control_type::kNumeric:
    case control_type::kPassword:
    case control_type::kString: {
      const auto storage = VariableStorage(control);
      return storage ? storage->width : 0;
    }
    case control_type::kOrderedList: {
      const RecordOpcodes opcodes = OpcodesOf(control);
      if (!Fits(opcodes, opcodes.question, 14) || opcodes.question[0] != ifr::kOrderedList) return 0;
      return opcodes.question[13];
    }
    default:
      return 0;
  }
}

Result<efi::Time> ReadDateTimeQuestion(const ControlRecord& control) {
  efi::Time time{};
  const RecordOpcodes opcodes = OpcodesOf(control);
  switch (StorageOf(opcodes)) {
    case kStorageClock:
      KOVA_TRY(g_clock.get_time(&time));
      return time;
    case kStorageWakeup:
      KOVA_TRY(g_clock.get_wakeup_time(&time));
      return time;
    case kStorageVariable:
      break;
    default:
      return Status::kUnsupported;
  }
  const auto storage = VariableStorage(control);
  const auto& seams = GetRecordConditionSeams();
  if (!storage || seams.cache_get == nullptr) return Status::kUnsupported;
  uint8_t bytes[4] = {};
  const uint16_t width = control.control_type == control_type::kDate ? 4 : 3;
  KOVA_TRY(
      seams.cache_get(storage->variable, storage->offset, MutableByteView(bytes, std::min(width, storage->width))));
  if (control.control_type == control_type::kDate) {
    time.year = LoadUnaligned<uint16_t>(bytes);
    time.month = bytes[2];
    time.day = bytes[3];
  } else {
    time.hour = bytes[0];
    time.minute = bytes[1];
    time.second = bytes[2];
  }
  return time;
}

Status WriteDateTimeQuestion(const ControlRecord& control, const efi::Time& time) {
  const RecordOpcodes opcodes = OpcodesOf(control);
  switch (StorageOf(opcodes)) {
    case kStorageClock:
      return g_clock.set_time(&time);
    case kStorageWakeup:
      return g_clock.set_wakeup_time(true, &time);
    case kStorageVariable:
      break;
    default:
      return Status::kUnsupported;
  }
  const auto storage = VariableStorage(control);
  const auto& seams = GetRecordConditionSeams();
  if (!storage || seams.cache_set == nullptr) return Status::kUnsupported;
  const efi::Time stored = ReadDateTimeQuestion(control).value_or(efi::Time{});
  const auto keep = [](uint8_t value, uint8_t limit, uint8_t old, uint8_t fallback) {
    if (value <= limit) return value;
    return old <= limit ? old : fallback;
  };
  if (control.control_type == control_type::kDate) {
    uint8_t bytes[4];
    StoreUnaligned<uint16_t>(bytes, time.year);
    bytes[2] = keep(time.month, 12, stored.month, 1);
    bytes[3] = keep(time.day, 31, stored.day, 1);
    return seams.cache_set(storage->variable, storage->offset, ByteView(bytes, std::min<size_t>(4, storage->width)));
  }
  const uint8_t bytes[3] = {keep(time.hour, 23, stored.hour, 0), keep(time.minute, 59, stored.minute, 0),
                            keep(time.second, 59, stored.second, 0)};
  return seams.cache_set(storage->variable, storage->offset, ByteView(bytes, std::min<size_t>(3, storage->width)));
}

namespace {

// What a refreshed question's store held when the engine last read it, by variable and offset.
std::map<std::pair<uint32_t, uint32_t>, Bytes>& LastStoredValues() {
  static auto* values = new std::map<std::pair<uint32_t, uint32_t>, Bytes>();
  return *values;
}

// Whether the cached value is the user's own: it differs from what the store held when the engine last looked (the
// last refresh, or else the building of the cache).
bool IsUnsavedEdit(uint32_t variable, uint32_t offset, ByteView cached) {
  const auto last = LastStoredValues().find({variable, offset});
  ByteView baseline;
  if (last != LastStoredValues().end()) {
    baseline = ByteView(last->second);
  } else {
    const ByteView built = StoredWhenCacheBuilt(variable);
    if (built.size() < size_t{offset} + cached.size()) return false;
    baseline = built.subspan(offset, cached.size());
  }
  return baseline.size() == cached.size() && !std::equal(baseline.begin(), baseline.end(), cached.begin());
}

}  // namespace

Status RefreshControlValue(const ControlRecord& control) {
  const auto storage = VariableStorage(control);
  const auto& traversal = GetTraversalSeams();
  if (!storage || storage->width == 0 || traversal.read_variable == nullptr || traversal.cache_get == nullptr ||
      traversal.cache_set_quiet == nullptr)
    return Status::kSuccess;
  const bool ordered = control.control_type == control_type::kOrderedList;
  const size_t length = storage->width;
  const size_t read_size = ordered ? length : ControlValueWidth(control);
  const Bytes contents = traversal.read_variable(storage->variable);
  if (contents.size() < size_t{storage->offset} + std::max(read_size, length)) return Status::kSuccess;
  if (read_size < length) return Status::kUnsupported;
  switch (control.control_type) {
    case control_type::kDate:
    case control_type::kTime:
      if (StorageOf(OpcodesOf(control)) != kStorageVariable) return Status::kSuccess;
      break;
    case control_type::kSelection:
    case control_type::kCheckbox:
    case control_type::kNumeric:
    case control_type::kPassword:
    case control_type::kOrderedList:
    case control_type::kString:
      break;
    default:
      return Status::kUnsupported;
  }
  const ByteView fresh(contents.data() + storage->offset, length);
  Bytes cached(length, 0);
  KOVA_TRY(traversal.cache_get(storage->variable, storage->offset, cached));
  // A value that the user changed and has not saved stays; what the store holds is compared from now on.
  const bool edited = IsUnsavedEdit(storage->variable, storage->offset, cached);
  LastStoredValues()[{storage->variable, storage->offset}] = Bytes(fresh.begin(), fresh.end());
  if (!edited && !std::equal(fresh.begin(), fresh.end(), cached.begin()))
    return traversal.cache_set_quiet(storage->variable, storage->offset, fresh);
  // The driver of an interactive question may still supply its value (it may have set the cached one itself).
  if ((control.flags & ControlRecord::kInteractive) != 0)
    return RunInteractiveControlCallback(control, control.question_id, EngineCallbackAction::kRetrieve);
  return Status::kSuccess;
}

bool PasswordNeedsEncoding(const ControlRecord& control) {
  constexpr uint32_t kPasswordVariables[] = {5, 6};
  return std::find(std::begin(kPasswordVariables), std::end(kPasswordVariables), control.variable_index) !=
         std::end(kPasswordVariables);
}

uint32_t GetConditionVariableIndex(const ControlRecord& control) {
  const uint8_t* equality = ConditionEquality(OpcodesOf(control));
  if (equality == nullptr) return 0;
  const uint16_t id = LoadUnaligned<uint16_t>(equality + 2);
  const EngineTables* tables = GetEngineTables();
  const auto page = PageRecordAt(control.page_id);
  if (tables == nullptr || tables->controls() == nullptr || !page || (*page)->hii_handle == 0) return 0;
  const auto& controls = *tables->controls();
  const auto first_on = [&](const PageRecord& p) -> std::optional<uint32_t> {
    for (const uint32_t position : p.controls) {
      if (position < controls.size() && controls[position].question_id == id &&
          controls[position].control_type != control_type::kRule) {
        return controls[position].variable_index;
      }
    }
    return std::nullopt;
  };
  if (const auto found = first_on(**page)) return *found;
  for (const PageRecord& other : tables->pages()) {
    if (&other != *page && other.hii_handle == (*page)->hii_handle) {
      if (const auto found = first_on(other)) return *found;
    }
  }
  return 0;
}

uint16_t GetConditionQuestionValue(const ControlRecord& control) {
  const RecordOpcodes opcodes = OpcodesOf(control);
  const uint8_t* equality = ConditionEquality(opcodes);
  if (equality == nullptr) return kNoConditionValue;
  if (equality[0] == ifr::kEqIdVal) return LoadUnaligned<uint16_t>(equality + 4);
  if (LoadUnaligned<uint16_t>(equality + 4) == 0 || !Fits(opcodes, equality, 8)) return kNoConditionValue;
  return LoadUnaligned<uint16_t>(equality + 6);
}

std::optional<ConditionEqualityOpcode> FindConditionEqualityOpcode(const ControlRecord& control, uint32_t& variable) {
  const EngineTables* tables = GetEngineTables();
  const RecordOpcodes opcodes = OpcodesOf(control);
  if (tables == nullptr || opcodes.question == nullptr) return std::nullopt;
  ControlRecord probe;
  probe.hii_handle = control.hii_handle;
  probe.page_id = control.page_id;
  probe.question = control.question;
  probe.question_id = control.question_id;
  const uint8_t* scope = opcodes.condition;
  while (Fits(opcodes, scope, 2) && scope < opcodes.question) {
    const uint8_t* found = nullptr;
    if (scope[0] == ifr::kSuppressIf || scope[0] == ifr::kGrayOutIf) {
      int depth = 0;
      for (const uint8_t* at = scope; Fits(opcodes, at, 2) && at < opcodes.question; at = NextOp(at)) {
        if (at[0] == ifr::kEnd && --depth <= 0) break;
        if (at[0] == ifr::kEqIdVal || at[0] == ifr::kEqIdValList) {
          found = at;
          break;
        }
        if (OpHasScope(at)) ++depth;
      }
    }
    const auto variables = tables->variables();
    if (found && variable < variables.size()) {
      for (const ConditionGuidEntry& entry : tables->condition_guids()) {
        if (entry.variable_guid == variables[variable].vendor_guid) return ConditionEqualityOpcode{found, &entry};
      }
    }
    const size_t size = GetScopeSize(ByteView(scope, static_cast<size_t>(PackageEnd(opcodes) - scope)));
    if (size == 0) return std::nullopt;
    scope += size;
    if (scope >= opcodes.question) return std::nullopt;
    probe.condition = scope;
    variable = GetConditionVariableIndex(probe);
  }
  return std::nullopt;
}

std::optional<Bytes> GrowOpcodeBuffer(size_t extra, ControlRecord& control) {
  const RecordOpcodes opcodes = OpcodesOf(control);
  const bool in_package = opcodes.question != nullptr;
  const uint8_t* question = in_package ? opcodes.question : control.question;
  if (question == nullptr) return std::nullopt;
  // The copy's size comes from the real lengths: no conditions when there are none before the question, and the
  // question opcode as long as it is.
  const uint8_t* first = in_package ? opcodes.condition : control.condition;
  const uint8_t* condition = first && first < question ? first : nullptr;
  const size_t before = condition ? static_cast<size_t>(question - condition) : 0;
  const size_t length = OpLength(question);
  Bytes copy(extra * kGrownOpcodeRoom + before + length, 0);
  if (condition) std::copy_n(condition, before, copy.begin());
  std::copy_n(question, length, copy.begin() + static_cast<ptrdiff_t>(before));
  control.condition = condition ? copy.data() : nullptr;
  control.question = copy.data() + before;
  return copy;
}

Status ApplyDefaultStoreToPage(const ControlRecord& control, uint16_t default_id) {
  const auto page = PageRecordAt(control.page_id);
  const EngineTables* tables = GetEngineTables();
  if (!page || (*page)->hii_handle == 0 || tables == nullptr || tables->controls() == nullptr)
    return Status::kUnsupported;
  const auto& controls = *tables->controls();
  Status status = Status::kSuccess;
  for (const uint32_t position : (*page)->controls) {
    if (position >= controls.size()) continue;
    const ControlRecord& question = controls[position];
    const auto storage = VariableStorage(question);
    if (!storage || storage->width == 0) continue;
    const auto write = [&](ByteView value) {
      const ByteView bytes = value.first(std::min<size_t>(value.size(), storage->width));
      status = CacheSetBytes(storage->variable, storage->offset, bytes);
    };
    bool listed = false;
    for (const ControlRecord::Default& entry : question.defaults) {
      if ((entry.default_id & 0xFF) != (default_id & 0xFF)) continue;
      write(entry.value);
      listed = true;
    }
    // A standard default that an option's or a check box's flags give has no DEFAULT opcode, so no list entry.
    if (!listed && (default_id & 0xFF) == ifr::kStandardDefaultId && !question.standard_default.empty())
      write(question.standard_default);
    if ((question.flags & ControlRecord::kDefaultByExpression) == 0) continue;
    const auto computed = EvaluateDefaultValueExpression(question);
    if (!computed) continue;
    write(*computed);
    if (default_id == kStandardDefaultsStoreId) {
      VariableCache& cache = GetVariableCache();
      if (storage->variable < cache.standard.size())
        (void)CacheAccess(CacheOp::kSet, cache.standard, storage->variable, storage->offset, ByteView(*computed));
    }
  }
  return status;
}

Result<uint32_t> FindQuestionPositionOnPage(uint32_t page_id, uint16_t question_id) {
  const auto page = PageRecordAt(page_id);
  if (!page) return page.status();
  const EngineTables* tables = GetEngineTables();
  if (tables->controls() == nullptr) return Status::kNotFound;
  const auto& controls = *tables->controls();
  for (uint32_t i = 0; i < (*page)->controls.size(); ++i) {
    const uint32_t position = (*page)->controls[i];
    if (position >= controls.size()) continue;
    const RecordOpcodes opcodes = OpcodesOf(controls[position]);
    const uint8_t* q = opcodes.question;
    if (!Fits(opcodes, q, 8)) continue;
    const bool is_question =
        std::find(std::begin(kQuestionOpcodes), std::end(kQuestionOpcodes), q[0]) != std::end(kQuestionOpcodes);
    if (is_question && LoadUnaligned<uint16_t>(q + 6) == question_id) return i;
  }
  return Status::kNotFound;
}

}  // namespace kova::engine
