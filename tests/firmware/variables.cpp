/*
 * Serves the UEFI variable calls from one in-memory list and enforces the rules a driver meets on
 * real firmware. A write passes through Set, which checks the arguments, asks Check about locks
 * and the table of standard variables, and measures the record against the limits. Injected
 * failures come after that and before any change, so a failed write leaves the list as it was.
 * Successful writes are also logged and shown to the observer, while Put and Remove change the
 * list directly. The order of the list matters, because GetNextName walks it.
 */
#include "tests/firmware/variables.h"

#include <algorithm>
#include <cstring>

#include "common/byte_reader.h"

namespace kova::test {
namespace {

// The first two rules refuse deletions as well as writes and differ in the status: kReadOnly gives
// kWriteProtected, kRefused gives kInvalidParameter. The third lets Check go on to the attributes,
// size and content.
enum class Rule { kReadOnly, kRefused, kAttributesAndSize };
// What Check examines in the data once its size is in range; kAny leaves it at the size.
enum class Content { kAny, kLoadOption, kOrder, kDevicePath, kKeyOption };

struct GlobalVariable {
  std::u16string_view name;  // "####" stands for four upper-case hex digits
  Rule rule;
  // A write must carry exactly these attributes, apart from the append bit.
  uint32_t attributes;
  // Both bounds are inclusive and count the data alone, without header or name. Check applies them
  // to full writes, not to appends or deletions.
  uint64_t min_size;
  uint64_t max_size;
  Content content;
};

// The largest 64-bit value, so the comparison with max_size can't fail.
constexpr uint64_t kAnySize = ~0ull;
// A bit outside this mask makes Set and QueryInfo refuse the call. Being in the mask doesn't make
// a bit usable: Set still turns away hardware error records and time-based authenticated writes.
constexpr uint32_t kKnownAttributes = efi::kVariableNonVolatile | efi::kVariableBootServiceAccess |
                                      efi::kVariableRuntimeAccess | efi::kVariableHardwareErrorRecord |
                                      efi::kVariableTimeBasedAuthenticatedWriteAccess | efi::kVariableAppendWrite;
// Kept out of kKnownAttributes, so Set meets it among the unknown bits and can answer kUnsupported
// for it where other unknown bits give kInvalidParameter.
constexpr uint32_t kAuthenticatedWrite = 0x10;

// The standard variables under the global GUID and what the firmware lets a driver do with them.
constexpr GlobalVariable kGlobalVariables[] = {
    {u"LangCodes", Rule::kReadOnly, kBsRt, 1, kAnySize, Content::kAny},
    {u"PlatformLangCodes", Rule::kReadOnly, kBsRt, 1, kAnySize, Content::kAny},
    {u"Lang", Rule::kAttributesAndSize, kNvBsRt, 1, kAnySize, Content::kAny},
    {u"PlatformLang", Rule::kAttributesAndSize, kNvBsRt, 1, kAnySize, Content::kAny},
    {u"Timeout", Rule::kAttributesAndSize, kNvBsRt, 2, 2, Content::kAny},
    {u"ConIn", Rule::kAttributesAndSize, kNvBsRt, 4, kAnySize, Content::kDevicePath},
    {u"ConOut", Rule::kAttributesAndSize, kNvBsRt, 4, kAnySize, Content::kDevicePath},
    {u"ErrOut", Rule::kAttributesAndSize, kNvBsRt, 4, kAnySize, Content::kDevicePath},
    {u"ConInDev", Rule::kReadOnly, kBsRt, 4, kAnySize, Content::kAny},
    {u"ConOutDev", Rule::kReadOnly, kBsRt, 4, kAnySize, Content::kAny},
    {u"ErrOutDev", Rule::kReadOnly, kBsRt, 4, kAnySize, Content::kAny},
    {u"Boot####", Rule::kAttributesAndSize, kNvBsRt, 8, kAnySize, Content::kLoadOption},
    {u"BootOrder", Rule::kAttributesAndSize, kNvBsRt, 2, kAnySize, Content::kOrder},
    {u"BootNext", Rule::kAttributesAndSize, kNvBsRt, 2, 2, Content::kAny},
    {u"BootCurrent", Rule::kAttributesAndSize, kBsRt, 2, 2, Content::kAny},
    {u"BootOptionSupport", Rule::kReadOnly, kBsRt, 4, 4, Content::kAny},
    {u"Driver####", Rule::kAttributesAndSize, kNvBsRt, 8, kAnySize, Content::kLoadOption},
    {u"DriverOrder", Rule::kAttributesAndSize, kNvBsRt, 2, kAnySize, Content::kOrder},
    {u"SysPrep####", Rule::kAttributesAndSize, kNvBsRt, 8, kAnySize, Content::kLoadOption},
    {u"SysPrepOrder", Rule::kAttributesAndSize, kNvBsRt, 2, kAnySize, Content::kOrder},
    {u"PlatformRecovery####", Rule::kAttributesAndSize, kBsRt, 8, kAnySize, Content::kLoadOption},
    {u"Key####", Rule::kAttributesAndSize, kNvBsRt, 10, 22, Content::kKeyOption},
    {u"HwErrRecSupport", Rule::kAttributesAndSize, kNvBsRt, 2, 2, Content::kAny},
    {u"OsIndications", Rule::kAttributesAndSize, kNvBsRt, 8, 8, Content::kAny},
    {u"OsIndicationsSupported", Rule::kReadOnly, kBsRt, 8, 8, Content::kAny},
    {u"OsRecoveryOrder", Rule::kRefused, kNvBsRt, 2, kAnySize, Content::kAny},
    {u"SetupMode", Rule::kReadOnly, kBsRt, 1, 1, Content::kAny},
    {u"SecureBoot", Rule::kReadOnly, kBsRt, 1, 1, Content::kAny},
    {u"AuditMode", Rule::kRefused, kBsRt, 1, 1, Content::kAny},
    {u"DeployedMode", Rule::kAttributesAndSize, kBsRt, 1, 1, Content::kAny},
    {u"VendorKeys", Rule::kReadOnly, kBsRt, 1, 1, Content::kAny},
    {u"SignatureSupport", Rule::kReadOnly, kBsRt, 16, kAnySize, Content::kAny},
    {u"PK", Rule::kRefused, kNvBsRt, 1, kAnySize, Content::kAny},
    {u"KEK", Rule::kRefused, kNvBsRt, 1, kAnySize, Content::kAny},
    {u"PKDefault", Rule::kReadOnly, kBsRt, 1, kAnySize, Content::kAny},
    {u"KEKDefault", Rule::kReadOnly, kBsRt, 1, kAnySize, Content::kAny},
    {u"dbDefault", Rule::kReadOnly, kBsRt, 1, kAnySize, Content::kAny},
    {u"dbxDefault", Rule::kReadOnly, kBsRt, 1, kAnySize, Content::kAny},
    {u"dbtDefault", Rule::kReadOnly, kBsRt, 1, kAnySize, Content::kAny},
};

// Lower-case digits don't count, so "Boot000a" is no load option name and Check refuses it under
// the global GUID.
bool IsUpperHex(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'); }

// Compares position by position, with '#' taking one hex digit. "Boot001F" matches "Boot####";
// "BootNext" has the same length but fails at 'N', so the order of the table entries doesn't
// decide between them.
bool MatchesPattern(std::u16string_view name, std::u16string_view pattern) {
  if (name.size() != pattern.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    if (pattern[i] == u'#') {
      if (!IsUpperHex(name[i])) return false;
    } else if (pattern[i] != name[i]) {
      return false;
    }
  }
  return true;
}

// The result points into the constant table and stays valid. Null means that the name is not a
// standard one, which Check treats as an error under the global GUID.
const GlobalVariable* FindGlobal(std::u16string_view name) {
  for (const auto& variable : kGlobalVariables) {
    if (MatchesPattern(name, variable.name)) return &variable;
  }
  return nullptr;
}

// A device path that ends with an end-of-path node exactly at the end of `bytes`.
bool ValidDevicePathList(ByteView bytes) {
  ByteReader reader(bytes);
  if (reader.empty()) return false;
  bool ended = false;
  while (!reader.empty()) {
    const auto type = reader.Read<uint8_t>();
    const auto sub_type = reader.Read<uint8_t>();
    const auto length = reader.Read<uint16_t>();
    // The optionals are tested for having been read, not for being nonzero. A node's length
    // includes its 4-byte header, so a smaller value would wrap the subtraction.
    if (!type || !sub_type || !length || *length < 4 || !reader.Skip(*length - 4u)) return false;
    // Overwritten at each node, so the last node decides. The four bytes 7F FF 04 00 alone form a
    // valid path, and an end node in the middle is accepted if another one closes the data.
    ended = *type == 0x7F && *sub_type == 0xFF;
  }
  return ended;
}

// Walks the layout that MakeLoadOption writes: 4 bytes of attributes, a 2-byte path length, the
// description up to its zero, then the path. Bytes after the path are optional data and are not
// looked at.
bool ValidLoadOption(ByteView data) {
  ByteReader reader(data);
  const auto attributes = reader.Read<uint32_t>();
  const auto path_length = reader.Read<uint16_t>();
  if (!attributes || !path_length) return false;
  bool terminated = false;
  // The condition tests whether two more bytes could be read; a zero character still enters the
  // loop. That is how a description that ends properly is told from one that runs off the data.
  while (const auto c = reader.Read<uint16_t>()) {
    if (*c == 0) {
      terminated = true;
      break;
    }
  }
  if (!terminated) return false;
  const auto paths = reader.ReadBytes(*path_length);
  // A path length of zero fails here too, because an empty list is not a valid device path.
  return paths && ValidDevicePathList(*paths);
}

std::u16string NameOf(const efi::Char16* name) { return name == nullptr ? std::u16string() : std::u16string(name); }

// A variable's record as the firmware counts it against a variable's limit: the header, the name with its
// terminator and the data.
uint64_t RecordSize(size_t name_length, uint64_t data_size) {
  // For "Timeout" with 2 bytes of data this is 60 + 16 + 2 = 78, which StoredSize rounds up to 80.
  // Set holds the unrounded figure against the limit for one variable and the rounded one against
  // the store's capacity.
  return VariableStore::kRecordHeader + (name_length + 1) * 2 + data_size;
}

// What a record takes of the store, which keeps records 4-byte aligned.
uint64_t StoredSize(uint64_t record_size) { return (record_size + 3) & ~3ull; }

}  // namespace

// The path's length goes before the description but the path itself after it. A one-letter
// description with a bare 4-byte end node gives 4 + 2 + 4 + 4 = 14 bytes. To pass ValidLoadOption,
// `device_path` must bring its own end node.
Bytes MakeLoadOption(uint32_t attributes, std::u16string_view description, ByteView device_path,
                     ByteView optional_data) {
  Bytes option;
  AppendBytes(option, attributes);
  // The field has 16 bits, so the path must be shorter than 64 KiB.
  AppendBytes(option, static_cast<uint16_t>(device_path.size()));
  for (const char16_t c : description) AppendBytes(option, static_cast<uint16_t>(c));
  AppendBytes(option, uint16_t{0});
  AppendBytes(option, device_path);
  AppendBytes(option, optional_data);
  return option;
}

VariableStore::VariableStore() = default;

// Names compare exactly, case included, and the same name under another GUID is another variable.
// The pointer is into variables_, so an Erase or an insertion ends its validity.
VariableStore::Variable* VariableStore::Find(std::u16string_view name, const efi::Guid& guid) {
  for (auto& variable : variables_) {
    if (variable.guid == guid && variable.name == name) return &variable;
  }
  return nullptr;
}

const VariableStore::Variable* VariableStore::Find(std::u16string_view name, const efi::Guid& guid) const {
  // Casting const away is harmless here, since the other overload changes nothing and the result
  // becomes const again.
  return const_cast<VariableStore*>(this)->Find(name, guid);
}

void VariableStore::Erase(const Variable& variable) {
  // The index comes from the element's address, so a reference to a copy would give a meaningless
  // position. Later elements move down and keep their order, which GetNextName depends on.
  variables_.erase(variables_.begin() + (&variable - variables_.data()));
}

uint64_t VariableStore::Used(bool non_volatile) const {
  // The non-volatile store starts with the share that the firmware's own variables take, though
  // they are not in the list. The volatile one starts at zero.
  uint64_t used = non_volatile ? limits_.firmware_used : 0;
  for (const auto& variable : variables_) {
    if (((variable.attributes & efi::kVariableNonVolatile) != 0) != non_volatile) continue;
    used += StoredSize(RecordSize(variable.name.size(), variable.data.size()));
  }
  return used;
}

Status VariableStore::Get(const efi::Char16* name, const efi::Guid* guid, uint32_t* attributes, uint64_t* size,
                          void* data) {
  if (name == nullptr || guid == nullptr || size == nullptr) return Status::kInvalidParameter;
  // An empty name is reported as not found, whereas Set calls it an invalid parameter.
  if (name[0] == 0) return Status::kNotFound;
  const Variable* variable = Find(name, *guid);
  if (variable == nullptr) return Status::kNotFound;
  // Filled in before the size is checked, so a caller that gets kBufferTooSmall has the attributes
  // already.
  if (attributes != nullptr) *attributes = variable->attributes;
  // This comes before the null check on `data`, so a caller can pass size 0 with no buffer to
  // learn the size of a variable that holds data.
  if (*size < variable->data.size()) {
    *size = variable->data.size();
    return Status::kBufferTooSmall;
  }
  if (data == nullptr) return Status::kInvalidParameter;
  std::memcpy(data, variable->data.data(), variable->data.size());
  *size = variable->data.size();
  return Status::kSuccess;
}

Status VariableStore::GetNextName(uint64_t* name_size, efi::Char16* name, efi::Guid* guid) {
  if (name_size == nullptr || name == nullptr || guid == nullptr) return Status::kInvalidParameter;
  // The name passed in must end within the buffer the caller says it has.
  const uint64_t capacity = *name_size / 2;
  uint64_t length = 0;
  while (length < capacity && name[length] != 0) ++length;
  // No terminator was found within the buffer. A size of 0 or 1 ends here as well, since it has no
  // room for even the empty name that starts a listing.
  if (length == capacity) return Status::kInvalidParameter;

  // Volatile variables are listed before non-volatile ones, each in the order they were written.
  std::vector<const Variable*> order;
  for (const bool non_volatile : {false, true}) {
    for (const auto& variable : variables_) {
      if (((variable.attributes & efi::kVariableNonVolatile) != 0) == non_volatile) order.push_back(&variable);
    }
  }
  size_t next = 0;
  // An empty name asks for the first variable; otherwise the listing goes on after the one named.
  if (length != 0) {
    const std::u16string_view current(name, length);
    const auto found = std::find_if(order.begin(), order.end(), [&](const Variable* variable) {
      return variable->guid == *guid && variable->name == current;
    });
    // The position is looked up afresh on each call, so a caller that deletes the variable it was
    // just given can't continue from that name.
    if (found == order.end()) return Status::kInvalidParameter;
    next = static_cast<size_t>(found - order.begin()) + 1;
  }
  if (next >= order.size()) return Status::kNotFound;
  const Variable& variable = *order[next];
  const uint64_t needed = (variable.name.size() + 1) * 2;
  // `name` and `guid` are still untouched here, so the caller can enlarge the buffer and repeat
  // the call with the same position. "Lang" needs 10 bytes with its terminator.
  if (*name_size < needed) {
    *name_size = needed;
    return Status::kBufferTooSmall;
  }
  std::memcpy(name, variable.name.c_str(), needed);
  *guid = variable.guid;
  *name_size = needed;
  return Status::kSuccess;
}

// Decides whether the rules allow a write, without looking at what is stored or how much room is
// left; Set does that afterwards.
Status VariableStore::Check(std::u16string_view name, const efi::Guid& guid, uint32_t attributes, ByteView data,
                            bool deleting) const {
  // Locks come first and apply to any GUID, to deletions and to appends.
  for (const auto& [locked_name, locked_guid] : locked_) {
    if (locked_name == name && locked_guid == guid) return Status::kWriteProtected;
  }
  // Variables under other GUIDs have no entry in the table, so the lock is their one rule here.
  if (guid != kGlobalVariableGuid) return Status::kSuccess;
  const GlobalVariable* global = FindGlobal(name);
  if (global == nullptr) return Status::kInvalidParameter;
  switch (global->rule) {
    case Rule::kReadOnly:
      return Status::kWriteProtected;
    case Rule::kRefused:
      return Status::kInvalidParameter;
    case Rule::kAttributesAndSize:
      break;
  }
  // A deletion needs neither a size nor table attributes. Set compares its attributes with the
  // stored ones.
  if (deleting) return Status::kSuccess;
  if ((attributes & ~efi::kVariableAppendWrite) != global->attributes) return Status::kInvalidParameter;
  // `data` is just the part to be added, so the size and content of the whole value can't be
  // judged from it.
  if ((attributes & efi::kVariableAppendWrite) != 0) return Status::kSuccess;
  if (data.size() < global->min_size || data.size() > global->max_size) return Status::kInvalidParameter;
  switch (global->content) {
    case Content::kAny:
      return Status::kSuccess;
    case Content::kOrder:
      // An order is a list of 16-bit option numbers, so 3 bytes pass the table's minimum of 2 but
      // fail here.
      return data.size() % 2 == 0 ? Status::kSuccess : Status::kInvalidParameter;
    case Content::kLoadOption:
      return ValidLoadOption(data) ? Status::kSuccess : Status::kInvalidParameter;
    case Content::kDevicePath:
      return ValidDevicePathList(data) ? Status::kSuccess : Status::kInvalidParameter;
    case Content::kKeyOption: {
      // The key data's top two bits count the keys that follow the option number.
      const uint32_t key_data = LoadUnaligned<uint32_t>(data.data());
      // The fixed part is 10 bytes and each counted key adds 4: no keys gives 10, one gives 14 and
      // three give 22, the table's bounds. The minimum of 10 checked above also ensures that the 4
      // bytes of key_data can be read.
      return data.size() == 10 + 4 * (key_data >> 30) ? Status::kSuccess : Status::kInvalidParameter;
    }
  }
  return Status::kSuccess;
}

// The order of the checks decides which status a caller sees when several things are wrong, and
// injected failures strike just those writes that would otherwise have succeeded.
Status VariableStore::Set(const efi::Char16* name_pointer, const efi::Guid* guid, uint32_t attributes, uint64_t size,
                          const void* data_pointer) {
  if (name_pointer == nullptr || guid == nullptr || name_pointer[0] == 0) return Status::kInvalidParameter;
  if (size != 0 && data_pointer == nullptr) return Status::kInvalidParameter;
  if ((attributes & ~kKnownAttributes) != 0) {
    return (attributes & kAuthenticatedWrite) != 0 ? Status::kUnsupported : Status::kInvalidParameter;
  }
  // The bit is in the known mask, so it needs its own refusal. QueryInfo answers the same bit with
  // kUnsupported.
  if ((attributes & efi::kVariableHardwareErrorRecord) != 0) return Status::kInvalidParameter;
  // Writes that carry an authentication descriptor need a signature this store cannot check.
  if ((attributes & efi::kVariableTimeBasedAuthenticatedWriteAccess) != 0) return Status::kSecurityViolation;
  if ((attributes & efi::kVariableRuntimeAccess) != 0 && (attributes & efi::kVariableBootServiceAccess) == 0) {
    return Status::kInvalidParameter;
  }

  const std::u16string name = NameOf(name_pointer);
  const ByteView data(static_cast<const uint8_t*>(data_pointer), size);
  const bool append = (attributes & efi::kVariableAppendWrite) != 0;
  // Data of size 0 deletes, and so do attributes without any access or storage bit, even if data
  // comes with them. An append is not a deletion in either case.
  const bool deleting = !append && (size == 0 || (attributes & (kBsRt | efi::kVariableNonVolatile)) == 0);
  KOVA_TRY(Check(name, *guid, attributes, data, deleting));

  Variable* existing = Find(name, *guid);
  const uint32_t stored_attributes = attributes & ~efi::kVariableAppendWrite;
  if (deleting) {
    if (existing == nullptr) return Status::kNotFound;
    // Attributes of 0 delete the variable whatever it was stored with; other values must match the
    // stored ones.
    if (attributes != 0 && stored_attributes != existing->attributes) return Status::kInvalidParameter;
  } else {
    // Stops a write that has the non-volatile or the append bit but no access bits.
    if ((attributes & efi::kVariableBootServiceAccess) == 0) return Status::kInvalidParameter;
    // Attributes can't be changed by overwriting; the variable has to be deleted first. The check
    // also ensures that the old record lies in the store measured below.
    if (existing != nullptr && existing->attributes != stored_attributes) return Status::kInvalidParameter;
    // An empty append succeeds without creating the variable, logging a write or using up an
    // injected failure.
    if (append && size == 0) return Status::kSuccess;
    const bool non_volatile = (attributes & efi::kVariableNonVolatile) != 0;
    const uint64_t new_size = (append && existing != nullptr ? existing->data.size() : 0) + size;
    const uint64_t record = RecordSize(name.size(), new_size);
    if (record > (non_volatile ? limits_.max_variable : limits_.max_volatile_variable)) {
      return Status::kInvalidParameter;
    }
    const uint64_t old_record = existing == nullptr ? 0 : StoredSize(RecordSize(name.size(), existing->data.size()));
    const uint64_t capacity = non_volatile ? limits_.store_size : limits_.volatile_store_size;
    // The old record's space counts as free, because the new one replaces it. Used includes that
    // record, so the subtraction can't wrap.
    if (Used(non_volatile) - old_record + StoredSize(record) > capacity) return Status::kOutOfResources;
  }

  // Matches by name under any GUID, and returns before the counter below, so these failures don't
  // use up FailNextWrites.
  for (const auto& [failing_name, status] : failing_names_) {
    if (failing_name == name) return status;
  }
  if (failing_writes_ > 0) {
    --failing_writes_;
    return failing_status_;
  }
  // Asked last, so the switch sees just the writes that nothing else has stopped.
  if (faults_ != nullptr) {
    if (const auto fault = faults_->Call(FaultKind::kVariableWrite)) return *fault;
  }

  if (deleting) {
    Erase(*existing);
    writes_.push_back({name, *guid, 0, {}});
    // The observer gets a reference into writes_, which another successful write may reallocate,
    // so it must copy what it wants to keep.
    if (observer_) observer_(writes_.back());
    return Status::kSuccess;
  }
  // Copied out before the old record is erased, since the appended value begins with its data.
  Bytes value = append && existing != nullptr ? existing->data : Bytes();
  value.insert(value.end(), data.begin(), data.end());
  // The firmware writes a new record at the end of the store, so an updated variable moves to the end of the list.
  if (existing != nullptr) Erase(*existing);
  variables_.push_back({name, *guid, stored_attributes, value});
  writes_.push_back({name, *guid, stored_attributes, value});
  if (observer_) observer_(writes_.back());
  return Status::kSuccess;
}

// With the default limits and no non-volatile variables listed, the non-volatile store reports
// 262,044 bytes in total and 262,044 - 11,264 = 250,780 remaining. The maximum size is 33,792 - 60
// = 33,732, from which a variable's name must still be paid for.
Status VariableStore::QueryInfo(uint32_t attributes, uint64_t* maximum_storage, uint64_t* remaining_storage,
                                uint64_t* maximum_size) {
  if (maximum_storage == nullptr || remaining_storage == nullptr || maximum_size == nullptr || attributes == 0) {
    return Status::kInvalidParameter;
  }
  if ((attributes & ~kKnownAttributes) != 0 || (attributes & efi::kVariableBootServiceAccess) == 0) {
    return Status::kInvalidParameter;
  }
  if ((attributes & efi::kVariableHardwareErrorRecord) != 0) return Status::kUnsupported;
  const bool non_volatile = (attributes & efi::kVariableNonVolatile) != 0;
  const uint64_t capacity = non_volatile ? limits_.store_size : limits_.volatile_store_size;
  // Put ignores the capacity and a test can lower the limits, so use may exceed the capacity; the
  // cap keeps the subtraction below from wrapping.
  const uint64_t used = std::min(Used(non_volatile), capacity);
  *maximum_storage = capacity;
  *remaining_storage = capacity - used;
  *maximum_size = (non_volatile ? limits_.max_variable : limits_.max_volatile_variable) - kRecordHeader;
  return Status::kSuccess;
}

// Gives a copy, so it outlives later writes. A variable planted with empty data yields empty
// bytes, not nullopt.
std::optional<Bytes> VariableStore::Read(std::u16string_view name, const efi::Guid& guid) const {
  const Variable* variable = Find(name, guid);
  if (variable == nullptr) return std::nullopt;
  return variable->data;
}

std::optional<uint32_t> VariableStore::AttributesOf(std::u16string_view name, const efi::Guid& guid) const {
  const Variable* variable = Find(name, guid);
  if (variable == nullptr) return std::nullopt;
  return variable->attributes;
}

// Skips the locks, limits and injected failures, and is neither logged in writes_ nor shown to the
// observer. A replaced variable moves to the end of the list, as with Set. `name` and `data` must
// not point into the stored variable, which is erased before they are copied.
void VariableStore::Put(std::u16string_view name, const efi::Guid& guid, uint32_t attributes, ByteView data) {
  Remove(name, guid);
  variables_.push_back({std::u16string(name), guid, attributes, Bytes(data.begin(), data.end())});
}

bool VariableStore::Remove(std::u16string_view name, const efi::Guid& guid) {
  Variable* existing = Find(name, guid);
  if (existing == nullptr) return false;
  Erase(*existing);
  return true;
}

// Sets the count rather than adding to it, so a count of 0 cancels the failures still pending.
void VariableStore::FailNextWrites(uint64_t count, Status status) {
  failing_writes_ = count;
  failing_status_ = status;
}

void VariableStore::FailWritesOf(std::u16string_view name, Status status) {
  // Dropping the old entry first keeps one status for a name, and is all that kSuccess needs to
  // clear it.
  std::erase_if(failing_names_, [&](const auto& entry) { return entry.first == name; });
  if (status != Status::kSuccess) failing_names_.emplace_back(std::u16string(name), status);
}

void VariableStore::Lock(std::u16string_view name, const efi::Guid& guid) {
  locked_.emplace_back(std::u16string(name), guid);
}

// The write log, the locks and the injected failures survive, as does the order of the remaining
// variables.
void VariableStore::Reset() {
  std::erase_if(variables_,
                [](const Variable& variable) { return (variable.attributes & efi::kVariableNonVolatile) == 0; });
}

void VariableStore::LoadFirmwareDefaults() {
  const auto ascii = [](std::string_view text) {
    Bytes bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
  };
  const auto put_new = [&](std::u16string_view name, uint32_t attributes, ByteView data) {
    // Leaves a value that is already there, so a language or timeout kept through Reset isn't
    // overwritten by the default.
    if (Find(name, kGlobalVariableGuid) == nullptr) Put(name, attributes, data);
  };
  // Set would refuse the names written with plain Put here, as the table marks them read-only; Put
  // also renews them on each call.
  Put(u"PlatformLangCodes", kBsRt, ascii("en;fr;en-US;fr-FR"));
  Put(u"LangCodes", kBsRt, ascii("engfra"));
  put_new(u"PlatformLang", kNvBsRt, ascii("en"));
  put_new(u"Lang", kNvBsRt, ascii("eng"));
  put_new(u"Timeout", kNvBsRt, BytesOf(uint16_t{0}));
  Put(u"OsIndicationsSupported", kBsRt, BytesOf(uint64_t{0x41}));
  Put(u"BootOptionSupport", kBsRt, BytesOf(uint32_t{0x313}));
  Put(u"SecureBoot", kBsRt, BytesOf(uint8_t{0}));
  Put(u"SetupMode", kBsRt, BytesOf(uint8_t{1}));
}

}  // namespace kova::test
