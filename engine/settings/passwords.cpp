#include "engine/settings/passwords.h"

#include <algorithm>
#include <cstring>
#include <span>

#include <bearssl_hash.h>

#include "engine/hooks/hooks.h"
#include "engine/store/defaults.h"
#include "engine/store/store_seams.h"
#include "engine/store/variable_cache.h"
#include "platform/pool.h"

namespace kova::engine {
namespace {

namespace vi = variable_index;

bool IsPasswordVariable(uint32_t index) { return index == vi::kPasswords || index == vi::kDiskSecurity; }

bool NeedsEncoding(const ControlRecord& control) {
  const auto& seams = GetStoreSeams();
  if (seams.password_needs_encoding) return seams.password_needs_encoding(control);
  return IsPasswordVariable(control.variable_index);
}

// The stored value of a password question: its maximum length in characters, and that many characters.
struct StoredPassword {
  size_t characters = 0;
  Bytes value;
};

std::optional<StoredPassword> ReadStored(const ControlRecord& control) {
  const auto& seams = GetStoreSeams();
  if (!seams.question_maximum || !seams.question_offset) return std::nullopt;
  const auto offset = seams.question_offset(control);
  const size_t characters = seams.question_maximum(control);
  if (!offset || characters == 0) return std::nullopt;
  StoredPassword stored{characters, Bytes(2 * characters, 0)};
  if (IsError(CacheGetBytes(control.variable_index, *offset, stored.value))) return std::nullopt;
  return stored;
}

}  // namespace

Bytes ReadPasswordVariable() {
  const EngineTables* tables = GetEngineTables();
  if (tables && tables->variables().size() > vi::kPasswords) {
    if (auto cached = CacheCopyBuffer(vi::kPasswords); cached && cached->size() == PasswordRecord::kSize) {
      return std::move(*cached);
    }
  }
  return ReadListedVariable(vi::kPasswords);
}

uint8_t GetPasswordInstalledBits() {
  Bytes record = ReadPasswordVariable();
  uint8_t bits = 0;
  if (record.size() == PasswordRecord::kSize) {
    const auto set = [&](size_t offset) {
      const auto field = std::span<const uint8_t>(record).subspan(offset, PasswordRecord::kFieldBytes);
      return std::any_of(field.begin(), field.end(), [](uint8_t b) { return b != 0; });
    };
    if (set(PasswordRecord::kFirstOffset)) bits |= kFirstPasswordInstalled;
    if (set(PasswordRecord::kSecondOffset)) bits |= kSecondPasswordInstalled;
  }
  SecureZero(record.data(), record.size());
  return bits;
}

void UpperCaseAsciiLetters(std::span<char16_t> text) {
  for (char16_t& c : text) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
}

void EncodePasswordDefault(MutableByteView password) {
  const size_t characters = password.size() / 2;
  std::u16string text;
  for (size_t i = 0; i < characters; ++i) {
    const char16_t c = LoadUnaligned<char16_t>(&password[2 * i]);
    if (c == 0) break;
    text.push_back(c);
  }
  if (text.empty()) {
    std::fill(password.begin(), password.end(), 0);
    return;
  }
  UpperCaseAsciiLetters(text);
  uint8_t digest[br_sha256_SIZE];
  br_sha256_context context;
  br_sha256_init(&context);
  br_sha256_update(&context, text.data(), text.size() * sizeof(char16_t));
  br_sha256_out(&context, digest);
  SecureZero(text.data(), text.size() * sizeof(char16_t));
  SecureZero(&context, sizeof(context));

  std::fill(password.begin(), password.end(), 0);
  std::memcpy(password.data(), digest, std::min(password.size(), sizeof(digest)));
  // A first character of 0 would read as "no password".
  if (password.size() >= 2 && password[0] == 0 && password[1] == 0) password[0] = 1;
  SecureZero(digest, sizeof(digest));
}

Bytes EncodePasswordCopy(std::u16string_view password, size_t byte_length) {
  Bytes copy(byte_length, 0);
  std::memcpy(copy.data(), password.data(), std::min(byte_length, password.size() * sizeof(char16_t)));
  if (copy.size() >= 2 && (copy[0] != 0 || copy[1] != 0)) {
    InvokeHookWithArgs(HookId::kEncodePassword, EncodePasswordDefault, MutableByteView(copy));
  }
  return copy;
}

bool ControlHasValue(const ControlRecord& control) {
  auto stored = ReadStored(control);
  if (!stored) return false;
  const bool has_value = stored->value[0] != 0 || stored->value[1] != 0;
  SecureZero(stored->value.data(), stored->value.size());
  return has_value;
}

bool PasswordMatchesStored(const ControlRecord& control, std::u16string_view typed) {
  auto stored = ReadStored(control);
  if (!stored) return false;
  const size_t characters = stored->characters;
  bool matches = false;
  if (typed.size() <= characters) {
    std::u16string prepared(characters + 1, u'\0');
    std::copy(typed.begin(), typed.end(), prepared.begin());
    if (IsPasswordVariable(control.variable_index)) UpperCaseAsciiLetters(prepared);
    MutableByteView bytes(reinterpret_cast<uint8_t*>(prepared.data()), 2 * characters);
    if (NeedsEncoding(control)) InvokeHookWithArgs(HookId::kEncodePassword, EncodePasswordDefault, bytes);
    matches = std::equal(bytes.begin(), bytes.end(), stored->value.begin());
    SecureZero(prepared.data(), prepared.size() * sizeof(char16_t));
  }
  SecureZero(stored->value.data(), stored->value.size());
  return matches;
}

Status EnsurePasswordVariable() {
  const auto& seams = GetStoreSeams();
  // The preparation's first failure is the result; the repair goes on with what could be built.
  Status status = seams.parse_form_packages ? seams.parse_form_packages() : Status::kSuccess;
  const auto keep_first_error = [&status](Status next) {
    if (IsOk(status)) status = next;
  };
  if (seams.form_callbacks) seams.form_callbacks(kBrowserActionFormOpen);
  keep_first_error(LoadDefaultsCopies());
  VariableCache& cache = GetVariableCache();
  const CacheEntries standard = cache.standard;
  keep_first_error(InitVariableCache(&standard));
  if (seams.form_callbacks) seams.form_callbacks(kBrowserActionRetrieve);

  const Bytes stored = ReadListedVariable(vi::kPasswords);
  if (stored.size() < PasswordRecord::kSize && cache.entries && cache.entries->size() > vi::kPasswords) {
    Bytes record(PasswordRecord::kSize, 0);
    const Bytes& cached = (*cache.entries)[vi::kPasswords];
    std::copy_n(cached.begin(), std::min(cached.size(), record.size()), record.begin());
    if (IsOk(WriteListedVariable(vi::kPasswords, record))) {
      const Bytes written = ReadListedVariable(vi::kPasswords);
      if (vi::kPasswords < cache.standard.size()) cache.standard[vi::kPasswords] = written;
      if (vi::kPasswords < cache.manufacturing.size()) cache.manufacturing[vi::kPasswords] = written;
    }
    SecureZero(record.data(), record.size());
  }
  FreeNvramSnapshot();
  return status;
}

}  // namespace kova::engine
