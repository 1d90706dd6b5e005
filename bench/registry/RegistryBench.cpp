// The window's save and load of its 19 figures (6 keys) through TRegistry, against the floor
// of one bare SQLite transaction writing 19 rows to a file with the same durability, measured in
// the same run on the same disk. And how an import or a deletion of many values in one key grows
// with their number: the time per value at 50,000 values against that at 5,000. And one session
// of the store kept in memory, as the store fuzz harnesses open it, against SQLite's own open and
// integrity check of that database.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/WortwiseForm.h"
#include "bench/RatioReporter.h"
#include "registry/Registry.h"
#include "registry/SqliteStore.h"
#include "tests/support/RememberedItems.h"

namespace {

using namespace wortwise;
using wortwise::testing::RememberedItem;
using wortwise::testing::RememberedItems;

// A throw-away folder for the store and the baseline's file, removed at exit.
struct TempFolder {
  std::string path;
  TempFolder() {
    path = (std::filesystem::temp_directory_path() / "wortwise-registry-bench-XXXXXX").string();
    if (!::mkdtemp(path.data())) std::abort();
    ::setenv("XDG_CONFIG_HOME", (path + "/config").c_str(), 1);
  }
  ~TempFolder() {
    std::error_code error;
    std::filesystem::remove_all(path, error);
  }
};

const std::string& Folder() {
  static const TempFolder folder;
  return folder.path;
}

// The 19 figures written into, or read from, the store a registry object works on.
void WriteAll(TRegistry& registry, const std::string& text) {
  for (const RememberedItem& item : RememberedItems()) {
    registry.CloseKey();
    if (registry.OpenKey(item.key, true)) registry.WriteString(item.name, text);
  }
}

std::size_t ReadAll(TRegistry& registry) {
  std::size_t length = 0;
  for (const RememberedItem& item : RememberedItems()) {
    registry.CloseKey();
    if (registry.OpenKey(item.key, false) && registry.ValueExists(item.name)) {
      length += registry.ReadString(item.name).size();
    }
  }
  return length;
}

void Save(int round) {
  TRegistry registry;
  WriteAll(registry, std::to_string(round));
}

std::size_t Load() {
  TRegistry registry;
  return ReadAll(registry);
}

// An fsync on a shared disk varies from run to run by more than the differences measured here:
// many short repetitions of each, interleaved at random, compared by their medians.
void Settings(benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMicrosecond); }

void BM_Save19(benchmark::State& state) {
  Folder();
  int round = 0;
  for (auto _ : state) Save(++round);
}
BENCHMARK(BM_Save19)->Apply(Settings);

void BM_Load19(benchmark::State& state) {
  Folder();
  Save(1);
  for (auto _ : state) benchmark::DoNotOptimize(Load());
}
BENCHMARK(BM_Load19)->Apply(Settings);

void BM_LoadAndSave19(benchmark::State& state) {
  Folder();
  int round = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Load());
    Save(++round);
  }
}
BENCHMARK(BM_LoadAndSave19)->Apply(Settings);

// The real thing: the main window's persistence component restoring its 19 boxes (each
// restored text goes through the property conversion into the box) and saving them again.
void BM_IniOutLoadAndSave(benchmark::State& state) {
  Folder();
  SetErrorDisplay([](const std::string&, const std::string&) {});
  auto form = CreateMainForm();
  form->Close();
  // A figure changes between load and save each time, as when a user has typed.
  int round = 0;
  for (auto _ : state) {
    form->IniOut1->LoadFromRegistry();
    form->EditGrain4->SetText(std::to_string(++round % 7));
    form->IniOut1->SaveToRegistry();
  }
}
BENCHMARK(BM_IniOutLoadAndSave)->Apply(Settings);

// The floor: a connection kept open, one prepared statement, one transaction of 19 rows, the
// same rollback journal and synchronous=FULL as the store.
void BM_BareTransaction19Rows(benchmark::State& state) {
  const std::string file = Folder() + "/bare.db";
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  sqlite3_exec(db,
               "PRAGMA synchronous = FULL;"
               "CREATE TABLE IF NOT EXISTS t (k TEXT, name TEXT, data BLOB, PRIMARY KEY (k, name))",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO t VALUES (?1, ?2, ?3)", -1, &insert, nullptr);
  int round = 0;
  for (auto _ : state) {
    const std::string text = std::to_string(++round);
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    for (const RememberedItem& item : RememberedItems()) {
      sqlite3_bind_text(insert, 1, item.key.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(insert, 2, item.name.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_blob(insert, 3, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  }
  sqlite3_finalize(insert);
  sqlite3_close(db);
}
BENCHMARK(BM_BareTransaction19Rows)->Apply(Settings);

// One session of the store kept in memory, as the store harnesses open several for each input:
// the 19 figures loaded through TRegistry. Against the floor of any session over that database:
// a connection opened on it, SQLite's integrity check of it, closed.
constexpr const char* kMemoryStore = "/wortwise-bench/registry.db";

// The memory store lives while a connection to it is open; this one is held for the whole run.
void KeepMemoryStore() {
  static sqlite3* const kept = [] {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(SqliteStore::MemoryUri(kMemoryStore).c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
      std::abort();
    }
    TRegistry registry(SqliteStore::InMemory(kMemoryStore));
    WriteAll(registry, "1.048");
    if (!registry.Commit()) std::abort();
    return db;
  }();
  benchmark::DoNotOptimize(kept);
}

void BM_MemorySessionLoad19(benchmark::State& state) {
  KeepMemoryStore();
  for (auto _ : state) {
    TRegistry registry(SqliteStore::InMemory(kMemoryStore));
    benchmark::DoNotOptimize(ReadAll(registry));
  }
}
BENCHMARK(BM_MemorySessionLoad19)->Apply(Settings);

void BM_MemoryOpenAndCheck(benchmark::State& state) {
  KeepMemoryStore();
  const std::string uri = SqliteStore::MemoryUri(kMemoryStore);
  for (auto _ : state) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, nullptr);
    sqlite3_stmt* check = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check(1)", -1, &check, nullptr);
    while (sqlite3_step(check) == SQLITE_ROW) {
      benchmark::DoNotOptimize(sqlite3_column_text(check, 0));
    }
    sqlite3_finalize(check);
    sqlite3_close(db);
  }
}
BENCHMARK(BM_MemoryOpenAndCheck)->Apply(Settings);

// One import of `count` values into one key, as `wortwise-reg import` makes it (one transaction),
// then all of them deleted one by one, as `delete /va` does. Timed per value: the store's work for
// one value must not grow with the number of values already in the key.
void ManyValues(benchmark::State& state, bool deleting) {
  Folder();
  const auto count = static_cast<int>(state.range(0));
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back("Value " + std::to_string(i));
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    {
      TRegistry registry;
      registry.OpenKey("Software\\Many", true);
      for (const std::string& name : names) registry.WriteString(name, "1.048");
      if (!deleting) {
        registry.Commit();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
            count);
      }
    }
    if (deleting) {
      TRegistry registry;
      registry.OpenKey("Software\\Many", false);
      const auto deleting_from = std::chrono::steady_clock::now();
      for (const std::string& name : names) registry.DeleteValue(name);
      registry.Commit();
      state.SetIterationTime(
          std::chrono::duration<double>(std::chrono::steady_clock::now() - deleting_from).count() /
          count);
    }
    TRegistry registry;
    registry.DeleteKey("Software\\Many");
  }
}
void BM_ImportPerValue(benchmark::State& state) { ManyValues(state, false); }
void BM_DeletePerValue(benchmark::State& state) { ManyValues(state, true); }
void PerValue(benchmark::internal::Benchmark* b) {
  // One import per repetition: the time set is per value, so a minimum time would ask for
  // thousands of imports.
  b->Arg(5000)->Arg(50000)->UseManualTime()->Iterations(1)->Repetitions(5);
  b->Unit(benchmark::kMicrosecond);
}
BENCHMARK(BM_ImportPerValue)->Apply(PerValue);
BENCHMARK(BM_DeletePerValue)->Apply(PerValue);

}  // namespace

int main(int argc, char** argv) {
  // Given as flags rather than per benchmark so that the names stay plain ("BM_Save19_median");
  // flags on the command line still override them.
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  char repetitions[] = "--benchmark_repetitions=15";  // the per-value benchmarks set their own
  char min_time[] = "--benchmark_min_time=0.1";
  char aggregates[] = "--benchmark_report_aggregates_only=true";
  std::vector<char*> args(argv, argv + 1);
  for (char* flag : {interleave, repetitions, min_time, aggregates}) args.push_back(flag);
  args.insert(args.end(), argv + 1, argv + argc);
  int count = static_cast<int>(args.size());
  // The goal: a load and a save together within twice the bare transaction.
  return wortwise::bench::RunWithRatios(
      count, args.data(),
      {{"BM_Save19_median", "BM_BareTransaction19Rows_median", 0},
       {"BM_Load19_median", "BM_BareTransaction19Rows_median", 0},
       {"BM_LoadAndSave19_median", "BM_BareTransaction19Rows_median", 2},
       {"BM_IniOutLoadAndSave_median", "BM_BareTransaction19Rows_median", 2},
       {"BM_MemorySessionLoad19_median", "BM_MemoryOpenAndCheck_median", 0},
       // Linear growth: ten times the values, about the same time for each.
       {"BM_ImportPerValue/50000/iterations:1/repeats:5/manual_time_median",
        "BM_ImportPerValue/5000/iterations:1/repeats:5/manual_time_median", 2},
       {"BM_DeletePerValue/50000/iterations:1/repeats:5/manual_time_median",
        "BM_DeletePerValue/5000/iterations:1/repeats:5/manual_time_median", 2}});
}
