#pragma once
// A value of an IFR expression. Numbers of every type share one 64-bit field, so arithmetic and comparisons work
// on it whatever the type; a string is either an id of the expression's package list or a text made during the
// evaluation, which stays in memory rather than in the driver's package.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kova::engine {

enum class IfrType : uint8_t {
  kU8 = 0,
  kU16 = 1,
  kU32 = 2,
  kU64 = 3,
  kBoolean = 4,
  kTime = 5,
  kDate = 6,
  kString = 7,
  kUndefined = 8,
  kNoValue = 9,  // an expression that produced nothing (question expressions only)
};

struct IfrValue {
  IfrType type = IfrType::kUndefined;
  uint64_t number = 0;                 // types 0-6; for a string of the package, its id
  std::optional<std::u16string> text;  // a string made by an operator

  static IfrValue Number(IfrType type, uint64_t value) { return {type, value, std::nullopt}; }
  static IfrValue U64(uint64_t value) { return Number(IfrType::kU64, value); }
  static IfrValue Boolean(bool value) { return Number(IfrType::kBoolean, value ? 1 : 0); }
  static IfrValue StringId(uint16_t id) { return Number(IfrType::kString, id); }
  static IfrValue Text(std::u16string value) { return {IfrType::kString, 0, std::move(value)}; }
  static IfrValue Undefined() { return {}; }
  static IfrValue NoValue() { return {IfrType::kNoValue, 0, std::nullopt}; }

  bool is_number() const { return type <= IfrType::kDate; }  // types 0-6
  bool is_integer() const { return type <= IfrType::kU64; }  // types 0-3
  bool is_string() const { return type == IfrType::kString; }
  uint16_t string_id() const { return static_cast<uint16_t>(number); }

  bool operator==(const IfrValue&) const = default;
};

// The byte width that a value of the type takes in storage: 1, 2, 4, 8 for the integers, 1 for a boolean, 3 for a
// time, 4 for a date, 2 for a string id; 0 for the others.
uint16_t IfrTypeWidth(IfrType type);

}  // namespace kova::engine
