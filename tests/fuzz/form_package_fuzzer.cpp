// Form packages of other drivers: checked, parsed into the merged tables, every record's opcodes walked by the
// accessors that the rest of the engine uses, and every condition and default expression evaluated as setup would
// before it shows the questions.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "engine/expr/control_condition.h"
#include "engine/expr/page_traversal.h"
#include "engine/expr/record_conditions.h"
#include "engine/forms/form_parser.h"
#include "engine/ifr/ifr_accessors.h"
#include "engine/ifr/ifr_opcodes.h"
#include "tests/engine/bare_form_parser.h"

namespace {

using namespace kova;
using namespace kova::engine;

using engine::test::EmptyEngineTables;
using engine::test::RunningParser;

// The conditions read their questions' values from a cache that holds a few set bits, and every text is short.
void ConnectConditions() {
  RecordConditionSeams seams = engine::test::ParserConditionSeams();
  seams.fetch_string = [](HiiHandleValue, uint16_t id) -> std::optional<std::u16string> {
    if (id == 0 || id > 0x100) return std::nullopt;
    return id % 2 ? std::u16string(u"a0X1b") : std::u16string(u"ab");
  };
  seams.cache_get = [](uint32_t index, size_t offset, MutableByteView out) {
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>((index + offset + i) & 0x03);
    return Status::kSuccess;
  };
  seams.cache_set = [](uint32_t, size_t, ByteView) { return Status::kSuccess; };
  seams.show_message = [](uint16_t, HiiHandleValue, uint16_t) { return true; };
  SetRecordConditionSeams(seams);
  engine::test::ConnectTraversalStorage();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto package = FormPackage::Copy(ByteView(data, size));
  if (!package || !package->first() || package->first()[0] != ifr::kFormSet) return 0;
  FormParser parser(EmptyEngineTables());
  RunningParser = &parser;
  static const bool connected = (ConnectConditions(), true);
  (void)connected;
  (void)parser.BuildTables({{1, package}});
  for (const ControlRecord& control : *EmptyEngineTables().controls()) {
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
    if (control.hii_handle == 0) continue;
    (void)GetControlCondition(control);
    (void)EvaluateDefaultValueExpression(control);
  }
  for (const PageRecord& page : EmptyEngineTables().pages()) (void)CheckInconsistentIf(page.page_id);
  (void)CheckNoSubmitIf();
  parser.ResetToStaticTables();
  RunningParser = nullptr;
  return 0;
}
