// The name map of one directory, dos::NameTable (a sorted vector and a short
// sorted tail of new names), beside the plainest form: one sorted
// std::vector, each name inserted and erased in its place. For directories
// of 10, 1,000 and 100,000 names: building the map from a directory's names,
// building it one name at a time (as the alias numbers are kept), lookups of
// names there and missing, and a name created and removed again beside each
// of the directory's names (as a report without changes is).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <vector>

#include "dos/alias_table.h"

namespace {

using modscout::dos::KeyLess;
using modscout::dos::KeyOf;
using modscout::dos::Lookup;
using modscout::dos::LowerBound;
using modscout::dos::NameEntry;
using modscout::dos::NameKey;
using modscout::dos::NameTable;

// The plain form.
class SortedNames {
 public:
  void Adopt(std::vector<NameEntry> entries) { entries_ = std::move(entries); }

  std::optional<uint32_t> Find(const NameKey& key) const {
    const NameEntry* entry = Lookup(entries_, key);
    if (entry == nullptr) return std::nullopt;
    return entry->value;
  }

  bool Insert(const NameKey& key, uint32_t value) {
    const auto at = LowerBound(entries_, key);
    if (at != entries_.end() && at->key == key) return false;
    entries_.insert(at, {key, value});
    return true;
  }

  void Erase(const NameKey& key) {
    const auto at = LowerBound(entries_, key);
    if (at != entries_.end() && at->key == key) entries_.erase(at);
  }

 private:
  std::vector<NameEntry> entries_;
};

// A directory's entries in listing order, as both forms adopt them.
void SortEntries(std::vector<NameEntry>& entries) {
  std::sort(entries.begin(), entries.end(),
            [](const NameEntry& a, const NameEntry& b) { return KeyLess(a.key, b.key); });
}

NameKey Key(const char* name) {
  const std::optional<NameKey> key = KeyOf(name);
  if (!key) std::abort();
  return *key;
}

// `count` distinct 8.3 names as a directory of program files holds them, in
// no order (as a directory lists them): bases of capitals and digits, a few
// extensions. The same names on every call.
std::vector<NameKey> DirectoryKeys(size_t count, unsigned seed = 1) {
  static const char* const kExtensions[] = {"PRG", "PRG", "PRG", "DBF", "NTX", "BAK"};
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> character(0, 35);
  std::uniform_int_distribution<int> length(4, 8);
  std::vector<NameKey> keys;
  std::vector<NameKey> seen;
  while (keys.size() < count) {
    char name[16];
    const int base_length = length(random);
    for (int i = 0; i < base_length; ++i) {
      const int c = character(random);
      name[i] = static_cast<char>(c < 26 ? 'A' + c : '0' + c - 26);
    }
    std::snprintf(name + base_length, sizeof name - base_length, ".%s",
                  kExtensions[random() % std::size(kExtensions)]);
    const NameKey key = Key(name);
    const auto at = std::lower_bound(seen.begin(), seen.end(), key, KeyLess);
    if (at != seen.end() && *at == key) continue;
    seen.insert(at, key);
    keys.push_back(key);
  }
  return keys;
}

std::vector<NameEntry> EntriesOf(const std::vector<NameKey>& keys) {
  std::vector<NameEntry> entries;
  for (size_t i = 0; i < keys.size(); ++i) entries.push_back({keys[i], static_cast<uint32_t>(i)});
  return entries;
}

template <typename Table>
Table Built(const std::vector<NameKey>& keys) {
  std::vector<NameEntry> entries = EntriesOf(keys);
  SortEntries(entries);
  Table table;
  table.Adopt(std::move(entries));
  return table;
}

// A directory's names sorted and adopted whole, as a directory is read; the
// plain form builds alike.
void BM_Build(benchmark::State& state) {
  const std::vector<NameEntry> listed = EntriesOf(DirectoryKeys(state.range(0)));
  for (auto _ : state) {
    std::vector<NameEntry> entries = listed;
    SortEntries(entries);
    NameTable table;
    table.Adopt(std::move(entries));
    benchmark::DoNotOptimize(table);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The names inserted one at a time into an empty map, in the directory's
// order.
template <typename Table>
void BM_InsertEach(benchmark::State& state) {
  const std::vector<NameKey> keys = DirectoryKeys(state.range(0));
  for (auto _ : state) {
    Table table;
    for (size_t i = 0; i < keys.size(); ++i) {
      if (!table.Insert(keys[i], static_cast<uint32_t>(i))) std::abort();
    }
    benchmark::DoNotOptimize(table);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Lookups in random order, the names there and as many missing ones.
template <typename Table>
void BM_Find(benchmark::State& state) {
  const std::vector<NameKey> keys = DirectoryKeys(state.range(0));
  const Table table = Built<Table>(keys);
  std::vector<NameKey> probes = keys;
  for (const NameKey& key : DirectoryKeys(state.range(0), 2)) probes.push_back(key);
  std::shuffle(probes.begin(), probes.end(), std::mt19937(3));
  size_t found = 0;
  for (auto _ : state) {
    for (const NameKey& key : probes) found += table.Find(key).has_value() ? 1 : 0;
  }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(state.iterations() * probes.size());
}

// Beside each of the directory's names, in listing order, a name of
// another extension created and removed again.
template <typename Table>
void BM_CreateAndRemove(benchmark::State& state) {
  std::vector<NameKey> keys = DirectoryKeys(state.range(0));
  Table table = Built<Table>(keys);
  std::sort(keys.begin(), keys.end(), KeyLess);
  std::vector<NameKey> reports;
  for (NameKey key : keys) {
    std::memcpy(key.data() + modscout::dos::kMaxBaseLength, "TX~", 3);
    reports.push_back(key);
  }
  for (auto _ : state) {
    for (const NameKey& report : reports) {
      if (!table.Insert(report, 1)) std::abort();
      table.Erase(report);
    }
  }
  state.SetItemsProcessed(state.iterations() * reports.size());
}

void Sizes(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgName("names")->Arg(10)->Arg(1000)->Arg(100000);
}

BENCHMARK(BM_Build)->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_InsertEach, NameTable)->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_InsertEach, SortedNames)->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_Find, NameTable)->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_Find, SortedNames)->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_CreateAndRemove, NameTable)->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_CreateAndRemove, SortedNames)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
