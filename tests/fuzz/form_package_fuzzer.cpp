// Form packages of other drivers: checked, parsed into the merged tables, and every record's opcodes walked by the
// accessors that the rest of the engine uses.
#include <cstddef>
#include <cstdint>

#include "engine/forms/form_parser.h"
#include "engine/ifr/ifr_accessors.h"
#include "engine/ifr/ifr_opcodes.h"

namespace {

using namespace kova;
using namespace kova::engine;

// Setup data with every table empty: the parser then builds its root page alone.
engine::EngineTables& EmptyTables() {
  static EngineTables* tables = [] {
    Bytes blob(96, 0);
    const uint32_t offsets[] = {68, 80, 84, 84, 88, 88, 92};
    for (size_t i = 0; i < std::size(offsets); ++i) StoreUnaligned(blob.data() + 40 + 4 * i, offsets[i]);
    auto parsed = EngineTables::Parse(blob);
    SetEngineTables(std::move(*parsed));
    return GetEngineTables();
  }();
  return *tables;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto package = FormPackage::Copy(ByteView(data, size));
  if (!package || !package->first() || package->first()[0] != ifr::kFormSet) return 0;
  FormParser parser(EmptyTables());
  (void)parser.BuildTables({{1, package}});
  for (const ControlRecord& control : *EmptyTables().controls()) {
    const uint8_t* op = control.question;
    (void)IfrPromptToken(op);
    (void)IfrHelpToken(op);
    (void)IfrTitleToken(op);
    (void)IfrMinimum(op);
    (void)IfrMaximum(op);
    (void)IfrStep(op);
    (void)IfrStorageWidth(op);
    (void)IfrVarOffset(control);
    (void)IfrOptionList(control);
    (void)IfrOptionValueSize(control);
    (void)FindEnclosingSuppressIfValue(control.condition, op);
  }
  parser.ResetToStaticTables();
  return 0;
}
