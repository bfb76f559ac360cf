#pragma once
// The HII services that the engine's string, font and configuration layers use, and the engine's own package list.

#include "common/result.h"
#include "common/status.h"
#include "platform/efi/hii_config.h"
#include "platform/efi/hii_database.h"
#include "platform/efi/hii_font.h"
#include "platform/efi/hii_image.h"
#include "platform/efi/hii_string.h"
#include "platform/efi/unicode_collation.h"

namespace kova::engine {

struct HiiProtocolSet {
  const efi::HiiFontProtocol* font = nullptr;
  const efi::HiiStringProtocol* string = nullptr;
  const efi::HiiDatabaseProtocol* database = nullptr;
  const efi::HiiConfigRoutingProtocol* config_routing = nullptr;
  const efi::HiiImageProtocol* image = nullptr;  // located at load only
};

const HiiProtocolSet& GetHiiProtocols();

// The String protocol of the library routines, located on first use and kept for the life of the driver.
const efi::HiiStringProtocol* GetLibraryStringProtocol();

// Locates Font, Database and String (returning the first failure), then Config Routing until it was found once.
Status LocateHiiProtocols();

// The image protocol as well; failures are left for LocateHiiProtocols to report later.
void LocateHiiProtocolsAtLoad();

// Unicode Collation 2, or the older Unicode Collation when that is all there is.
struct UnicodeCollation {
  const efi::UnicodeCollation2Protocol* current = nullptr;
  const efi::UnicodeCollationProtocol* legacy = nullptr;
};
Result<UnicodeCollation> LocateUnicodeCollation();

// Where a package list is asked for, this stands for the engine's own.
inline const efi::HiiHandle kOwnPackageList = reinterpret_cast<efi::HiiHandle>(~uintptr_t{0});

// The handle under which the driver's own strings are registered; null when registering them failed.
efi::HiiHandle GetOwnHiiHandle();
void SetOwnHiiHandle(efi::HiiHandle handle);

// The own package list for kOwnPackageList, else the handle itself.
efi::HiiHandle ResolvePackageList(efi::HiiHandle handle);

}  // namespace kova::engine
