#include "engine/hii/hii_protocols.h"

#include "platform/firmware.h"
#include "platform/protocol.h"

namespace kova::engine {
namespace {

efi::HiiHandle OwnHiiHandle = nullptr;

// The set as located under the present firmware tables; a set located under others is forgotten.
HiiProtocolSet& Located() {
  static HiiProtocolSet protocols;
  static uint64_t located_under = 0;
  if (located_under != FirmwareGeneration()) {
    protocols = {};
    located_under = FirmwareGeneration();
  }
  return protocols;
}

}  // namespace

const HiiProtocolSet& GetHiiProtocols() { return Located(); }

const efi::HiiStringProtocol* GetLibraryStringProtocol() {
  static FirmwarePointer<const efi::HiiStringProtocol> strings;
  return strings.Get([] { return LocateProtocol<efi::HiiStringProtocol>(); });
}

Status LocateHiiProtocols() {
  HiiProtocolSet& protocols = Located();
  protocols.font = LocateProtocol<efi::HiiFontProtocol>();
  if (!protocols.font) return Status::kNotFound;
  protocols.database = LocateProtocol<efi::HiiDatabaseProtocol>();
  if (!protocols.database) return Status::kNotFound;
  protocols.string = LocateProtocol<efi::HiiStringProtocol>();
  if (!protocols.string) return Status::kNotFound;
  if (protocols.config_routing) return Status::kSuccess;
  protocols.config_routing = LocateProtocol<efi::HiiConfigRoutingProtocol>();
  return protocols.config_routing ? Status::kSuccess : Status::kNotFound;
}

void LocateHiiProtocolsAtLoad() {
  (void)LocateHiiProtocols();
  Located().image = LocateProtocol<efi::HiiImageProtocol>();
}

Result<UnicodeCollation> LocateUnicodeCollation() {
  UnicodeCollation collation;
  collation.current = LocateProtocol<efi::UnicodeCollation2Protocol>();
  if (!collation.current) collation.legacy = LocateProtocol<efi::UnicodeCollationProtocol>();
  if (!collation.current && !collation.legacy) return Status::kNotFound;
  return collation;
}

efi::HiiHandle GetOwnHiiHandle() { return OwnHiiHandle; }
void SetOwnHiiHandle(efi::HiiHandle handle) { OwnHiiHandle = handle; }

efi::HiiHandle ResolvePackageList(efi::HiiHandle handle) { return handle == kOwnPackageList ? OwnHiiHandle : handle; }

}  // namespace kova::engine
