#pragma once
// Special references on the test firmware: setup data that lists special variables (what their entries do), one
// question of each, and references whose suppress conditions compare one of those questions with the entry they
// stand for. The engine's tables and the record-condition seam are the fixture's while it lives.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/expr/record_conditions.h"
#include "engine/tables/engine_tables.h"
#include "tests/engine/ifr_builder.h"
#include "tests/engine/setup_blob.h"

namespace kova::test {

class SpecialReferences {
 public:
  // A special variable: the GUID that names it, its path list, flags and kind.
  struct List {
    efi::Guid guid;
    std::u16string paths;
    uint32_t flags = 0;
    uint32_t kind = 0;
  };
  // A reference to an entry of the list at `list`.
  struct Reference {
    size_t list;
    uint16_t entry;
  };

  SpecialReferences(const std::vector<List>& lists, const std::vector<Reference>& references) : lists_(lists.size()) {
    constexpr uint8_t kRef = 0x0F;
    constexpr uint8_t kSuppressIf = 0x0A;
    // The form first, so that the records can point into it.
    std::vector<size_t> condition_at;
    std::vector<size_t> question_at;
    for (size_t i = 0; i < references.size(); ++i) {
      condition_at.push_back(form_.size());
      AppendBytes(form_, ByteView(ifr::Cat({ifr::Scoped(kSuppressIf),
                                            ifr::EqIdVal(ListQuestion(references[i].list), references[i].entry)})));
      question_at.push_back(form_.size());
      AppendBytes(form_, ByteView(ifr::Cat({ifr::Question(kRef, ReferenceQuestion(i)), ifr::End()})));
    }
    SetupBlob blob;
    for (const List& list : lists) blob.conditions.push_back({list.guid, list.paths, list.flags, list.kind});
    auto tables = engine::EngineTables::Parse(blob.Build());
    EXPECT_TRUE(tables.ok());
    if (!tables.ok()) return;
    auto merged = std::make_unique<engine::TableSet>();
    merged->variables.resize(lists.size() + 1);
    for (size_t i = 0; i < lists.size(); ++i) {
      merged->variables[i + 1].vendor_guid = lists[i].guid;
      merged->controls.push_back(Control(ListQuestion(i), static_cast<uint32_t>(i + 1)));
    }
    for (size_t i = 0; i < references.size(); ++i) {
      engine::ControlRecord reference = Control(ReferenceQuestion(i), 0);
      reference.control_type = engine::control_type::kSubmenu;
      reference.condition = form_.data() + condition_at[i];
      reference.question = form_.data() + question_at[i];
      reference.destination_page_id = engine::ControlRecord::kNoDestination;
      merged->controls.push_back(reference);
    }
    merged->pages.resize(1);
    merged->pages[0].hii_handle = kPackage;
    for (uint32_t i = 0; i < merged->controls.size(); ++i) merged->pages[0].controls.push_back(i);
    (*tables)->InstallMergedTables(std::move(merged));
    engine::SetEngineTables(std::move(*tables));
    Current() = this;
    engine::RecordConditionSeams seams = saved_conditions_;
    seams.opcodes_of = [](const engine::ControlRecord& c) -> std::optional<engine::RecordOpcodes> {
      return engine::RecordOpcodes{Current()->form_, c.question, c.condition};
    };
    engine::SetRecordConditionSeams(seams);
  }
  SpecialReferences(const SpecialReferences&) = delete;
  SpecialReferences& operator=(const SpecialReferences&) = delete;
  ~SpecialReferences() {
    engine::SetRecordConditionSeams(saved_conditions_);
    engine::SetEngineTables(nullptr);
    Current() = nullptr;
  }

  const engine::ControlRecord& reference(size_t i) const {
    return engine::GetEngineTables()->merged_tables()->controls[lists_ + i];
  }
  // The record of a list as the engine read it from the setup data.
  const engine::ConditionGuidEntry& list(size_t i) const { return engine::GetEngineTables()->condition_guids()[i]; }

 private:
  static constexpr engine::HiiHandleValue kPackage = 1;
  static uint16_t ListQuestion(size_t list) { return static_cast<uint16_t>(list + 1); }
  static uint16_t ReferenceQuestion(size_t i) { return static_cast<uint16_t>(20 + i); }
  static engine::ControlRecord Control(uint16_t id, uint32_t variable) {
    engine::ControlRecord record;
    record.hii_handle = kPackage;
    record.question_id = id;
    record.variable_index = variable;
    return record;
  }
  static SpecialReferences*& Current() {
    static SpecialReferences* current = nullptr;
    return current;
  }

  size_t lists_;
  Bytes form_;
  const engine::RecordConditionSeams saved_conditions_ = engine::GetRecordConditionSeams();
};

}  // namespace kova::test
