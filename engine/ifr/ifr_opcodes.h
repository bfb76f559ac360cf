#pragma once
// IFR opcode numbers and the fixed field positions that the engine reads, as the UEFI binary layout defines them.

#include <cstdint>

#include "platform/efi/base.h"

namespace kova::engine::ifr {

inline constexpr uint8_t kForm = 0x01;
inline constexpr uint8_t kSubtitle = 0x02;
inline constexpr uint8_t kText = 0x03;
inline constexpr uint8_t kOneOf = 0x05;
inline constexpr uint8_t kCheckbox = 0x06;
inline constexpr uint8_t kNumeric = 0x07;
inline constexpr uint8_t kPassword = 0x08;
inline constexpr uint8_t kOneOfOption = 0x09;
inline constexpr uint8_t kSuppressIf = 0x0A;
inline constexpr uint8_t kLocked = 0x0B;
inline constexpr uint8_t kAction = 0x0C;
inline constexpr uint8_t kResetButton = 0x0D;
inline constexpr uint8_t kFormSet = 0x0E;
inline constexpr uint8_t kRef = 0x0F;
inline constexpr uint8_t kNoSubmitIf = 0x10;
inline constexpr uint8_t kInconsistentIf = 0x11;
inline constexpr uint8_t kEqIdVal = 0x12;
inline constexpr uint8_t kEqIdId = 0x13;
inline constexpr uint8_t kEqIdValList = 0x14;
inline constexpr uint8_t kRule = 0x18;
inline constexpr uint8_t kGrayOutIf = 0x19;
inline constexpr uint8_t kDate = 0x1A;
inline constexpr uint8_t kTime = 0x1B;
inline constexpr uint8_t kString = 0x1C;
inline constexpr uint8_t kRefresh = 0x1D;
inline constexpr uint8_t kDisableIf = 0x1E;
inline constexpr uint8_t kMap = 0x22;
inline constexpr uint8_t kOrderedList = 0x23;
inline constexpr uint8_t kVarStore = 0x24;
inline constexpr uint8_t kVarStoreNameValue = 0x25;
inline constexpr uint8_t kVarStoreEfi = 0x26;
inline constexpr uint8_t kVarStoreDevice = 0x27;
inline constexpr uint8_t kEnd = 0x29;
inline constexpr uint8_t kRead = 0x2D;
inline constexpr uint8_t kWrite = 0x2E;
inline constexpr uint8_t kQuestionRef1 = 0x40;
inline constexpr uint8_t kUint8 = 0x42;
inline constexpr uint8_t kUint16 = 0x43;
inline constexpr uint8_t kUint32 = 0x44;
inline constexpr uint8_t kUint64 = 0x45;
inline constexpr uint8_t kValue = 0x5A;
inline constexpr uint8_t kDefault = 0x5B;
inline constexpr uint8_t kDefaultStore = 0x5C;
inline constexpr uint8_t kFormMap = 0x5D;
inline constexpr uint8_t kGuid = 0x5F;
inline constexpr uint8_t kModalTag = 0x61;
inline constexpr uint8_t kRefreshId = 0x62;

inline constexpr uint8_t kScopeBit = 0x80;
inline constexpr uint8_t kLengthMask = 0x7F;

// Fields of the statement and question headers.
inline constexpr size_t kPromptField = 2;
inline constexpr size_t kHelpField = 4;
inline constexpr size_t kQuestionIdField = 6;
inline constexpr size_t kVarStoreIdField = 8;
inline constexpr size_t kVarStoreInfoField = 10;
inline constexpr size_t kQuestionFlagsField = 12;
inline constexpr size_t kQuestionHeaderEnd = 13;

// Fields behind the question header.
inline constexpr size_t kRefFormIdField = 13;
inline constexpr size_t kRefQuestionIdField = 15;
inline constexpr size_t kRefFormSetGuidField = 17;
inline constexpr size_t kRefDevicePathField = 33;
inline constexpr size_t kPasswordMinimumField = 13;  // u16, as its maximum; a STRING has bytes
inline constexpr size_t kPasswordMaximumField = 15;
inline constexpr size_t kStringMinimumField = 13;
inline constexpr size_t kStringMaximumField = 14;

// Fields of the other opcodes.
inline constexpr size_t kFormTitleField = 4;
inline constexpr size_t kFormSetGuidField = 2;
inline constexpr size_t kFormSetTitleField = 18;
inline constexpr size_t kFormSetHelpField = 20;
inline constexpr size_t kFormSetClassGuidsField = 23;
inline constexpr size_t kGuidExtendedOpcodeField = 18;
inline constexpr size_t kGuidExtendedValueField = 19;
inline constexpr size_t kVarStoreGuidField = 2;  // VARSTORE: GUID, id, size, name
inline constexpr size_t kVarStoreOwnIdField = 18;
inline constexpr size_t kVarStoreSizeField = 20;
inline constexpr size_t kVarStoreNameField = 22;
inline constexpr size_t kVarStoreEfiIdField = 2;  // VARSTORE_EFI and VARSTORE_NAME_VALUE: id, GUID, ...
inline constexpr size_t kVarStoreEfiGuidField = 4;
inline constexpr size_t kVarStoreEfiAttributesField = 20;
inline constexpr size_t kVarStoreEfiSizeField = 24;
inline constexpr size_t kVarStoreEfiNameField = 26;
inline constexpr size_t kEqIdValListCountField = 4;  // EQ_ID_VAL_LIST: question id, count, the values
inline constexpr size_t kEqIdValListValuesField = 6;

// Question flags.
inline constexpr uint8_t kFlagReadOnly = 0x01;
inline constexpr uint8_t kFlagCallback = 0x04;
inline constexpr uint8_t kFlagResetRequired = 0x10;

// Option and default flags.
inline constexpr uint8_t kOptionDefault = 0x10;
inline constexpr uint8_t kOptionDefaultMfg = 0x20;
inline constexpr uint8_t kCheckboxDefault = 0x01;
inline constexpr uint8_t kCheckboxDefaultMfg = 0x02;

// DATE and TIME storage in bits 4-5 of their flags.
inline constexpr uint8_t kStorageMask = 0x30;
inline constexpr uint8_t kStorageRealTimeClock = 0x10;

// Extended opcodes of the class GUID opcode.
inline constexpr uint8_t kExtendedClass = 3;
inline constexpr uint8_t kExtendedSubclass = 4;

// Default ids: the engine keeps 0x20, not the UEFI manufacturing class 1, as its manufacturing default.
inline constexpr uint16_t kStandardDefaultId = 0x0000;
inline constexpr uint16_t kManufacturingDefaultId = 0x0020;

inline constexpr efi::Guid kPlatformSetupClass = {
    0x93039971, 0x8545, 0x4B04, {0xB4, 0x5E, 0x32, 0xEB, 0x83, 0x26, 0x04, 0x0E}};
inline constexpr efi::Guid kDriverHealthClass = {
    0xF22FC20C, 0x8CF4, 0x45EB, {0x8E, 0x06, 0xAD, 0x4E, 0x50, 0xB9, 0x5D, 0xD3}};
inline constexpr efi::Guid kUserCredentialClass = {
    0x337F4407, 0x5AEE, 0x4B83, {0xB2, 0xA7, 0x4E, 0xAD, 0xCA, 0x30, 0x88, 0xCD}};
inline constexpr efi::Guid kStandardFormMethod = {
    0x3BD2F4EC, 0xE524, 0x46E4, {0xA9, 0xD8, 0x51, 0x01, 0x17, 0x42, 0x55, 0x62}};
inline constexpr efi::Guid kCheckboxSwitch = {
    0x7FDE1BF0, 0xD936, 0x4E50, {0xAE, 0xF6, 0x56, 0xA1, 0x6D, 0x46, 0x1C, 0xB6}};

}  // namespace kova::engine::ifr
