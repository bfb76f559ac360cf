#pragma once
// The machine tests' test driver: it registers forms with what the firmware's own drivers never offer, keeps their
// stores behind a Config Access interface of its own, and reports on the debug port what its callbacks are asked.

#include "common/status.h"
#include "platform/efi/hii_package.h"

namespace kova::test {

Status InstallEchoDriver();
// Replaces the forms with their second version (the same forms, another text) under the same package list.
Status ReplaceEchoForms();
efi::HiiHandle EchoPackageList();

}  // namespace kova::test
