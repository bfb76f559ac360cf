#pragma once
// Applying and discarding a page: the current page and, once each, every page reachable from it through page
// references are written to their variables (apply) or read back from them into the cache (discard). Also the
// stack of callback contexts that tells Form Browser 2 which package list and variable a running callback is about.

#include <cstdint>
#include <optional>

#include "common/bytes.h"
#include "common/result.h"
#include "engine/tables/engine_tables.h"

namespace kova::engine {

// Where a question's value lives in its variable.
struct QuestionStorage {
  uint32_t variable = 0;
  uint16_t offset = 0;
  uint16_t width = 0;  // for an ordered list, entry width times its most entries
};

// What the walks need of the form packages and the variable cache; the driver connects them.
struct TraversalSeams {
  // The storage of a record's question; nothing for a record without a question opcode.
  std::optional<QuestionStorage> (*storage_of)(const ControlRecord& control) = nullptr;
  Bytes (*read_variable)(uint32_t index) = nullptr;
  Status (*write_variable)(uint32_t index, ByteView contents) = nullptr;
  Status (*cache_get)(uint32_t index, size_t offset, MutableByteView out) = nullptr;
  // Without the change hook: a reload is no change by the user.
  Status (*cache_set_quiet)(uint32_t index, size_t offset, ByteView data) = nullptr;
};
// The defaults use the variable cache and leave `storage_of` to the driver.
const TraversalSeams& GetTraversalSeams();
void SetTraversalSeams(const TraversalSeams& seams);

bool IsPageReference(const ControlRecord& control);

Result<const ControlRecord*> GetPageControl(uint32_t page_id, uint32_t index);
Result<uint32_t> GetPageControlCount(uint32_t page_id);

bool IsPageVisited(uint32_t page_id);
void MarkPageVisited(uint32_t page_id);
void ClearVisitedPages();

// Writes the cached values of the page's questions, and of the pages it refers to, into their variables. A
// question that does not fit its variable is skipped; the first error is returned, after the rest was tried.
Status SubmitPageControls(uint32_t page_id);
// Reads the page's questions, and those of the pages it refers to, back from their variables into the cache.
Status ReloadPageControls(uint32_t page_id);

// A CHECKBOX shown as a switch (31) when its scope holds the switch GUID opcode, else as a selection (10). `ops`
// starts at the question opcode.
uint16_t CheckboxControlType(ByteView ops);

}  // namespace kova::engine
