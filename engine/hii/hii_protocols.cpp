#include "engine/hii/hii_protocols.h"

#include "platform/protocol.h"

namespace kova::engine {
namespace {

HiiProtocolSet Protocols;
efi::HiiHandle OwnHiiHandle = nullptr;

}  // namespace

const HiiProtocolSet& GetHiiProtocols() { return Protocols; }

const efi::HiiStringProtocol* GetLibraryStringProtocol() {
  static const efi::HiiStringProtocol* strings = nullptr;
  if (!strings) strings = LocateProtocol<efi::HiiStringProtocol>();
  return strings;
}

Status LocateHiiProtocols() {
  Protocols.font = LocateProtocol<efi::HiiFontProtocol>();
  if (!Protocols.font) return Status::kNotFound;
  Protocols.database = LocateProtocol<efi::HiiDatabaseProtocol>();
  if (!Protocols.database) return Status::kNotFound;
  Protocols.string = LocateProtocol<efi::HiiStringProtocol>();
  if (!Protocols.string) return Status::kNotFound;
  if (Protocols.config_routing) return Status::kSuccess;
  Protocols.config_routing = LocateProtocol<efi::HiiConfigRoutingProtocol>();
  return Protocols.config_routing ? Status::kSuccess : Status::kNotFound;
}

void LocateHiiProtocolsAtLoad() {
  (void)LocateHiiProtocols();
  Protocols.image = LocateProtocol<efi::HiiImageProtocol>();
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
