#include "post/dialogs/engine_handlers.h"

#include <optional>

#include "common/wide_format.h"
#include "engine/hii/hii_protocols.h"
#include "engine/hii/hii_strings.h"
#include "engine/hii/language_table.h"
#include "kova/string_ids.h"
#include "platform/firmware.h"
#include "platform/protocol.h"
#include "platform/variable.h"
#include "post/dialogs/boot_menu.h"

namespace kova::post {
namespace {

EngineHandlerSeams Seams;
// The policy bytes that the password decision reads; none when the platform has no record.
std::optional<std::pair<uint8_t, uint8_t>> PasswordPolicy;

}  // namespace

const EngineHandlerSeams& GetEngineHandlerSeams() { return Seams; }
void SetEngineHandlerSeams(const EngineHandlerSeams& seams) { Seams = seams; }

void FindPasswordPolicy() {
  PasswordPolicy.reset();
  if (const auto* policy = LocateProtocol<board::PasswordPolicyRecord>()) {
    PasswordPolicy = std::pair{policy->setup_only, policy->at_power_on};
  }
}

uint64_t CheckUserPasswordHook() {
  const auto forced = ReadVariable(u"CheckUserPSW", kCheckUserPasswordGuid);
  const bool forced_check = forced && !forced->data.empty() && forced->data[0] != 0;
  // Without the platform's policy the password is asked: a missing record must not open the machine.
  const bool policy_asks = !PasswordPolicy || PasswordPolicy->first == 0 || PasswordPolicy->second == 1;
  if (!forced_check && !policy_asks) return 0;
  return Seams.check_boot_password ? Seams.check_boot_password() & 0xFF : 0;
}

void MarkBbsPopupCalled() {
  (void)WriteVariableAs(u"BbsPopupCalled", kBootManagerStateGuid, efi::kVariableBootServiceAccess,
                        kBbsPopupCalledValue);
  BootBbsSelection();
}

void DeleteLastBootVariable() { (void)DeleteVariable(u"LastBoot", kBootManagerStateGuid); }

void UpdateTitleStrings() {
  RefreshVersionLine();
  const VersionNumbers built_in;
  for (const engine::LanguageEntry& language : engine::GetLanguageTable()) {
    const auto title = engine::FetchHiiString(engine::kOwnPackageList, strings::kTitleLine, language.wide_code);
    if (!title) break;
    (void)engine::SetHiiStringForLanguage(engine::kOwnPackageList, strings::kTitleLine, language.wide_code,
                                          Sprintf(*title, built_in.year));
  }
}

}  // namespace kova::post
