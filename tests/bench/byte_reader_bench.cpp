// How fast the bounded reader takes words out of a buffer: the price of reading all outside input through it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "common/byte_reader.h"

namespace kova::test {
namespace {

void byte_reader_u32_ns(benchmark::State& state) {
  const std::vector<uint8_t> data(4096, 0x5A);
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the state counts the runs
    ByteReader reader(data.data(), data.size());
    uint32_t sum = 0;
    while (const auto word = reader.Read<uint32_t>()) sum += *word;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(data.size() / sizeof(uint32_t)));
}
BENCHMARK(byte_reader_u32_ns)->Unit(benchmark::kNanosecond);

}  // namespace
}  // namespace kova::test
