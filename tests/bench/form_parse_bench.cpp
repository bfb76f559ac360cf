// How the time to parse a form set and judge its questions grows with their number: one form set of 500 and one of
// 5,000 questions, in forms of 50, a fifth of them under a condition; each run parses the package and evaluates the
// condition of every question, as setup does before it shows them. parse_growth.py turns the two into a ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/bytes.h"
#include "engine/expr/page_traversal.h"
#include "engine/expr/record_conditions.h"
#include "engine/forms/form_parser.h"
#include "engine/ifr/ifr_accessors.h"
#include "engine/ifr/ifr_opcodes.h"
#include "tests/engine/bare_form_parser.h"

namespace kova::test {
namespace {

using namespace kova::engine;

constexpr efi::Guid kFormSetGuid = {0x5EED0001, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
constexpr efi::Guid kStoreGuid = {0x5EED0002, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
constexpr int kQuestionsPerForm = 50;

class Emitter {
 public:
  void Op(uint8_t opcode, const Bytes& payload, bool scope = false) {
    out_.push_back(opcode);
    out_.push_back(static_cast<uint8_t>((payload.size() + 2) | (scope ? 0x80 : 0)));
    AppendBytes(out_, ByteView(payload));
  }
  void End() { Op(ifr::kEnd, {}); }
  static Bytes U16(std::initializer_list<uint16_t> values) {
    Bytes out;
    for (const uint16_t v : values) AppendBytes(out, v);
    return out;
  }
  Bytes Package() const {
    Bytes package(4);
    StoreUnaligned(package.data(),
                   efi::HiiPackageHeader::Make(static_cast<uint32_t>(out_.size() + 4), efi::hii_package::kForms));
    AppendBytes(package, ByteView(out_));
    return package;
  }

 private:
  Bytes out_;
};

Bytes FormSetWithQuestions(int questions) {
  Emitter e;
  const ByteView guid = BytesOf(kFormSetGuid);
  Bytes form_set(guid.begin(), guid.end());
  AppendBytes(form_set, ByteView(Emitter::U16({2, 3})));
  form_set.push_back(1);
  AppendBytes(form_set, ifr::kPlatformSetupClass);
  e.Op(ifr::kFormSet, form_set, true);
  const ByteView store_guid = BytesOf(kStoreGuid);
  Bytes store(store_guid.begin(), store_guid.end());
  AppendBytes(store, ByteView(Emitter::U16({1, 0x4000})));
  for (const char c : {'C', 'f', 'g', '\0'}) store.push_back(static_cast<uint8_t>(c));
  e.Op(ifr::kVarStore, store);
  for (int q = 0; q < questions; ++q) {
    if (q % kQuestionsPerForm == 0) {
      if (q) e.End();
      e.Op(ifr::kForm, Emitter::U16({static_cast<uint16_t>(0x100 + q / kQuestionsPerForm), 4}), true);
    }
    const auto id = static_cast<uint16_t>(0x1000 + q);
    const bool conditional = q % 5 == 0;
    if (conditional) {
      e.Op(ifr::kSuppressIf, {}, true);
      e.Op(ifr::kEqIdVal, Emitter::U16({0x1000, 1}));
    }
    Bytes header = Emitter::U16({10, 11, id, 1, static_cast<uint16_t>((q * 2) % 0x4000)});
    header.push_back(0);
    if (q % 2 == 0) {
      Bytes numeric = header;
      numeric.push_back(0x01);  // two-byte values
      AppendBytes(numeric, ByteView(Emitter::U16({0, 1000, 1})));
      e.Op(ifr::kNumeric, numeric, true);
      Bytes value = Emitter::U16({0});
      value.push_back(efi::ifr_type::kNumSize16);
      AppendBytes(value, ByteView(Emitter::U16({static_cast<uint16_t>(q)})));
      e.Op(ifr::kDefault, value);
      e.End();
    } else {
      Bytes one_of = header;
      one_of.push_back(0x00);
      for (int i = 0; i < 3; ++i) one_of.push_back(0);
      e.Op(ifr::kOneOf, one_of, true);
      for (uint8_t v = 0; v < 3; ++v) {
        Bytes option = Emitter::U16({12});
        option.push_back(v == 1 ? ifr::kOptionDefault : 0);
        option.push_back(efi::ifr_type::kNumSize8);
        option.push_back(v);
        e.Op(ifr::kOneOfOption, option);
      }
      e.End();
    }
    if (conditional) e.End();
  }
  if (questions) e.End();
  e.End();
  return e.Package();
}

// The conditions read every question as 0 from the cache.
void ConnectConditions() {
  RecordConditionSeams seams = engine::test::ParserConditionSeams();
  seams.cache_get = [](uint32_t, size_t, MutableByteView out) {
    std::fill(out.begin(), out.end(), uint8_t{0});
    return Status::kSuccess;
  };
  SetRecordConditionSeams(seams);
  engine::test::ConnectTraversalStorage();
}

void Parse(benchmark::State& state, int questions) {
  const auto package = FormPackage::Copy(FormSetWithQuestions(questions));
  if (!package) {
    state.SkipWithError("the generated package is malformed");
    return;
  }
  ConnectConditions();
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the state counts the runs
    FormParser parser(engine::test::EmptyEngineTables());
    engine::test::RunningParser = &parser;
    benchmark::DoNotOptimize(parser.BuildTables({{1, package}}));
    size_t hidden = 0;
    for (const ControlRecord& control : *engine::test::EmptyEngineTables().controls()) {
      if (control.hii_handle != 0 && control.question)
        hidden += GetControlCondition(control) != ControlCondition::kNormal;
    }
    benchmark::DoNotOptimize(hidden);
    parser.ResetToStaticTables();
    engine::test::RunningParser = nullptr;
  }
}

void parse_500_questions_us(benchmark::State& state) { Parse(state, 500); }
void parse_5000_questions_us(benchmark::State& state) { Parse(state, 5000); }
BENCHMARK(parse_500_questions_us)->Unit(benchmark::kMicrosecond);
BENCHMARK(parse_5000_questions_us)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kova::test
