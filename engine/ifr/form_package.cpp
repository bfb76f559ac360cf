#include "engine/ifr/form_package.h"

#include "engine/ifr/ifr_opcodes.h"
#include "platform/efi/hii_package.h"

namespace kova::engine {
namespace {

// Bytes of the value that a one-of option or a default holds for its type; 1 for a type without a fixed size.
size_t ValueSize(uint8_t type) {
  switch (type) {
    case efi::ifr_type::kNumSize16:
    case efi::ifr_type::kString:
      return 2;
    case efi::ifr_type::kNumSize32:
    case efi::ifr_type::kDate:
      return 4;
    case efi::ifr_type::kNumSize64:
      return 8;
    case efi::ifr_type::kTime:
      return 3;
    case efi::ifr_type::kRef:
      return sizeof(efi::HiiRef);
    case efi::ifr_type::kOther:
    case efi::ifr_type::kBuffer:
      return 0;
    default:
      return 1;
  }
}

// The shortest length at which every field that the engine reads from the opcode is present.
size_t MinimumLength(const uint8_t* op, size_t length) {
  using namespace ifr;
  const auto ranged = [&](size_t header) {
    return length > header ? header + 1 + 3 * (size_t{1} << (op[header] & 3)) : header + 1;
  };
  switch (op[0]) {
    case kForm:
      return 6;
    case kSubtitle:
      return 4;
    case kText:
      return 6;
    case kOneOf:
    case kNumeric:
      return ranged(kQuestionHeaderEnd);
    case kCheckbox:
      return 14;
    case kPassword:
      return 17;
    case kOneOfOption:
      return length > 5 ? 6 + ValueSize(op[5]) : 6;
    case kAction:
      return 13;
    case kResetButton:
      return 8;
    case kFormSet:
      return 23;
    case kRef:
      return 13;
    case kNoSubmitIf:
    case kInconsistentIf:
      return 4;
    case kEqIdVal:
    case kEqIdId:
      return 6;
    case kEqIdValList:
      return length >= 6 ? 6 + 2 * size_t{OpU16(op, 4)} : 6;
    case kRule:
      return 3;
    case kDate:
    case kTime:
      return 14;
    case kString:
      return 16;
    case kRefresh:
      return 3;
    case kOrderedList:
      return 15;
    case kVarStore:
      return 23;
    case kVarStoreNameValue:
      return 20;
    case kVarStoreEfi:
      return 27;
    case kVarStoreDevice:
      return 4;
    case kDefault:
      return length > 4 ? 5 + ValueSize(op[4]) : 5;
    case kDefaultStore:
      return 6;
    case kFormMap:
      return 4;
    case kGuid:
    case kRefreshId:
      return 18;
    case kQuestionRef1:
      return 4;
    case kUint8:
      return 3;
    case kUint16:
      return 4;
    case kUint32:
      return 6;
    case kUint64:
      return 10;
    default:
      return 2;
  }
}

// Walks the opcodes; calls `start` with the offset of each. False at the first fault.
template <typename OnOpcode>
bool CheckOpcodes(ByteView package, OnOpcode start) {
  size_t depth = 0;
  size_t pos = FormPackage::kHeaderSize;
  while (pos < package.size()) {
    if (package.size() - pos < 2) return false;
    const uint8_t* op = package.data() + pos;
    const size_t length = OpLength(op);
    if (length < 2 || length > package.size() - pos || length < MinimumLength(op, length)) return false;
    if (op[0] == ifr::kEnd) {
      if (depth == 0) return false;
      --depth;
    }
    if (OpHasScope(op)) ++depth;
    start(pos);
    pos += length;
  }
  return depth == 0;
}

// The package's own length, when the header is that of a forms package that fits the bytes.
std::optional<size_t> PackageLength(ByteView bytes) {
  if (bytes.size() < FormPackage::kHeaderSize) return std::nullopt;
  const auto header = LoadUnaligned<efi::HiiPackageHeader>(bytes.data());
  if (header.type != efi::hii_package::kForms || header.Length() < FormPackage::kHeaderSize ||
      header.Length() > bytes.size())
    return std::nullopt;
  return header.Length();
}

}  // namespace

std::shared_ptr<const FormPackage> FormPackage::Copy(ByteView bytes) {
  const auto length = PackageLength(bytes);
  if (!length) return nullptr;
  auto package = std::make_shared<FormPackage>(CopyTag());
  package->bytes_.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(*length));
  package->starts_.assign(*length, false);
  if (!CheckOpcodes(package->bytes_, [&](size_t pos) { package->starts_[pos] = true; })) return nullptr;
  return package;
}

const uint8_t* ScopeEndOf(const uint8_t* op) {
  if (!OpHasScope(op)) return op;
  size_t depth = 1;
  const uint8_t* at = NextOp(op);
  for (;; at = NextOp(at)) {
    if (at[0] == ifr::kEnd) {
      if (--depth == 0) return at;
    }
    if (OpHasScope(at)) ++depth;
  }
}

const uint8_t* AfterScope(const uint8_t* op) { return NextOp(ScopeEndOf(op)); }

}  // namespace kova::engine
