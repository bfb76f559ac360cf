#include "engine/expr/page_traversal.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/ifr/form_package.h"
#include "engine/ifr/ifr_opcodes.h"
#include "engine/store/variable_cache.h"

namespace kova::engine {
namespace {

Status CacheGet(uint32_t index, size_t offset, MutableByteView out) { return CacheGetBytes(index, offset, out); }

TraversalSeams g_seams{nullptr, ReadListedVariable, WriteListedVariable, CacheGet, CacheSetBytesQuiet};
std::vector<uint32_t> g_visited;

Status FirstError(Status first, Status next) { return IsError(first) ? first : next; }

// The record's question and its variable when the value lies within the variable's contents.
struct Placed {
  QuestionStorage storage;
  Bytes contents;
};
std::optional<Placed> PlaceQuestion(const ControlRecord& control) {
  if (g_seams.storage_of == nullptr) return std::nullopt;
  const auto storage = g_seams.storage_of(control);
  // The language position is not the stored code; it is written by the language's own path.
  if (!storage || storage->width == 0 || storage->variable == variable_index::kLanguage) return std::nullopt;
  Bytes contents = g_seams.read_variable(storage->variable);
  if (contents.empty() || size_t{storage->offset} + storage->width > contents.size()) return std::nullopt;
  return Placed{*storage, std::move(contents)};
}

const VariableRecord* VariableAt(uint32_t index) {
  const EngineTables* tables = GetEngineTables();
  if (tables == nullptr || index >= tables->variables().size()) return nullptr;
  return &tables->variables()[index];
}

bool RefersToUnvisitedPage(const ControlRecord& control) {
  return IsPageReference(control) && control.destination_page_id != ControlRecord::kNoDestination &&
         !IsPageVisited(control.destination_page_id);
}

}  // namespace

const TraversalSeams& GetTraversalSeams() { return g_seams; }
void SetTraversalSeams(const TraversalSeams& seams) { g_seams = seams; }

bool IsPageReference(const ControlRecord& control) {
  return control.control_type == control_type::kSubmenu || control.control_type == control_type::kPageLink;
}

Result<const ControlRecord*> GetPageControl(uint32_t page_id, uint32_t index) {
  auto page = PageRecordAt(page_id);
  if (!page) return page.status();
  if ((*page)->hii_handle == 0) return Status::kNotFound;
  if (index >= (*page)->controls.size()) return Status::kInvalidParameter;
  const auto* controls = GetEngineTables()->controls();
  const uint32_t position = (*page)->controls[index];
  if (controls == nullptr || position >= controls->size()) return Status::kNotFound;
  return &(*controls)[position];
}

Result<uint32_t> GetPageControlCount(uint32_t page_id) {
  auto page = PageRecordAt(page_id);
  if (!page) return page.status();
  return static_cast<uint32_t>((*page)->controls.size());
}

bool IsPageVisited(uint32_t page_id) {
  return std::find(g_visited.begin(), g_visited.end(), page_id) != g_visited.end();
}
void MarkPageVisited(uint32_t page_id) { g_visited.push_back(page_id); }
void ClearVisitedPages() { g_visited.clear(); }

Status SubmitPageControls(uint32_t page_id) {
  MarkPageVisited(page_id);
  const auto count = GetPageControlCount(page_id);
  if (!count || *count == 0) return count.status();
  Status status = Status::kSuccess;
  for (uint32_t i = 0; i < *count; ++i) {
    const auto control = GetPageControl(page_id, i);
    if (!control) return FirstError(status, control.status());
    if (RefersToUnvisitedPage(**control)) {
      status = FirstError(status, SubmitPageControls((*control)->destination_page_id));
      continue;
    }
    auto placed = PlaceQuestion(**control);
    if (!placed) continue;
    const VariableRecord* variable = VariableAt(placed->storage.variable);
    if (variable == nullptr || (variable->flags & VariableRecord::kNeverWritten) != 0) continue;
    const MutableByteView value(placed->contents.data() + placed->storage.offset, placed->storage.width);
    if (IsError(g_seams.cache_get(placed->storage.variable, placed->storage.offset, value))) continue;
    status = FirstError(status, g_seams.write_variable(placed->storage.variable, placed->contents));
  }
  return status;
}

Status ReloadPageControls(uint32_t page_id) {
  MarkPageVisited(page_id);
  const auto count = GetPageControlCount(page_id);
  if (!count) return count.status();
  Status status = Status::kSuccess;
  for (uint32_t i = 0; i < *count; ++i) {
    const auto control = GetPageControl(page_id, i);
    if (!control) return FirstError(status, control.status());
    if (RefersToUnvisitedPage(**control))
      status = FirstError(status, ReloadPageControls((*control)->destination_page_id));
    const auto placed = PlaceQuestion(**control);
    if (!placed) continue;
    // Only a value that the cache holds whole is replaced.
    Bytes scratch(placed->storage.width);
    if (IsError(g_seams.cache_get(placed->storage.variable, placed->storage.offset, scratch))) continue;
    const ByteView fresh(placed->contents.data() + placed->storage.offset, placed->storage.width);
    status = FirstError(status, g_seams.cache_set_quiet(placed->storage.variable, placed->storage.offset, fresh));
  }
  return status;
}

uint16_t CheckboxControlType(ByteView ops) {
  if (ops.size() < 2 || ops[0] == ifr::kEnd || !OpHasScope(ops.data())) return control_type::kCheckbox;
  size_t offset = OpLength(ops.data());
  size_t depth = 1;
  while (depth > 0 && offset + 2 <= ops.size()) {
    const uint8_t* op = ops.data() + offset;
    const size_t length = OpLength(op);
    if (length < 2 || offset + length > ops.size()) break;
    if (op[0] == ifr::kGuid && length >= 18 && std::memcmp(op + 2, &ifr::kCheckboxSwitch, sizeof(efi::Guid)) == 0)
      return control_type::kSwitch;
    if (op[0] == ifr::kEnd) {
      --depth;
    } else if (OpHasScope(op)) {
      ++depth;
    }
    offset += length;
  }
  return control_type::kCheckbox;
}

}  // namespace kova::engine
