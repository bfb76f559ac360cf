// Whole setup sessions on the test firmware with one fault injected at a time: every variable write, file open,
// write and close, and every large allocation of a Save & Exit and of a screenshot fails in turn, once per run,
// until a run no longer reaches the fault. Each run ends its session by its keys, leaves every variable with its old
// or its new value, and never reports a failed step as done.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "gui/dialogs/message_box.h"
#include "gui/pages/last_modified.h"
#include "tests/driver/gui_session_harness.h"

namespace kova::test {
namespace {

constexpr uint16_t kScanF12 = 0x16;

std::vector<uint8_t> StoredSetup() {
  std::vector<uint8_t> stored(459, 0);
  stored[120] = 1;   // fan mode "Balanced"
  stored[121] = 40;  // ratio
  return stored;
}

using VariableKey = std::pair<std::u16string, std::string>;
using Variables = std::map<VariableKey, Bytes>;

Variables AllVariables(const VariableStore& store) {
  Variables all;
  for (const auto& variable : store.all()) {
    const std::string guid(reinterpret_cast<const char*>(&variable.guid), sizeof variable.guid);
    all[{variable.name, guid}] = variable.data;
  }
  return all;
}

std::string Name(const VariableKey& key) { return std::string(key.first.begin(), key.first.end()); }

struct Outcome {
  bool sound = false;  // the run's process ended cleanly: no failed check, no sanitizer report, no crash
  int wait_status = 0;
  bool hit = false;       // the armed fault fired
  bool finished = false;  // the session ended by its keys
  bool told = false;      // a message box was up after the save's Ok
  Variables before, after;
  Variables touched;  // written from the fault's step on (values left empty)
  size_t resets = 0;
  std::vector<std::u16string> files;  // on the stick
  std::vector<size_t> file_sizes;
};

const char* KindName(FaultKind kind) {
  switch (kind) {
    case FaultKind::kVariableWrite:
      return "variable write";
    case FaultKind::kFileOpen:
      return "file open";
    case FaultKind::kFileWrite:
      return "file write";
    case FaultKind::kFileClose:
      return "file close";
    case FaultKind::kLargeAllocation:
      return "large allocation";
  }
  return "?";
}

enum class Scenario { kSaveAndExit, kScreenshot };

// One session: the fan mode changed and saved with F10's Ok; or a screenshot written to a stick.
Outcome RunScenario(Scenario scenario, std::optional<FaultKind> kind, uint64_t nth) {
  SCOPED_TRACE(kind ? std::string(KindName(*kind)) + " " + std::to_string(nth) : std::string("no fault"));
  GuiSession session(StoredSetup());
  TestFirmware& firmware = session.firmware();
  gui::ResetSetupEntrySnapshot();
  (void)firmware.variables().Remove(u"BiosEventLog", gui::kEventLogGuid);
  Volume& stick = firmware.volumes().Add(u"STICK", true);
  Outcome run;
  run.before = AllVariables(firmware.variables());
  std::vector<ScriptedKeys::Step> steps;
  size_t writes_before_step = 0;
  const auto arm = [&firmware, &writes_before_step, kind, nth] {
    writes_before_step = firmware.variables().writes().size();
    if (kind) firmware.faults().FailNth(*kind, nth);
  };
  if (scenario == Scenario::kSaveAndExit) {
    steps = {
        [] { return Type(u'+'); },
        [] { return Press(kScanF10); },
        [arm] {
          arm();
          return Type(u'\r');  // Ok: save and reset
        },
        // A failed save says so and leaves setup open: Ok on that, then ESC leaves another driver's SendForm.
        [&run] {
          run.told = gui::GetFrontEnd().modal_popup;
          return Type(u'\r');
        },
        [] { return Press(kScanEscape); },
    };
  } else {
    steps = {
        [arm] {
          arm();
          return Press(kScanF12);
        },
        [] { return Type(u'\r'); },  // the stick
        [] { return Type(u'\r'); },  // Ok on the notice
        [] { return Press(kScanEscape); },
    };
  }
  ScriptedKeys keys(steps);
  (void)session.SendForm(keys);
  firmware.faults().Clear();
  run.hit = firmware.faults().hits() > 0;
  run.resets = firmware.TakeResets().size();
  // A save that succeeds resets and ends setup before the keys that leave a failed one.
  run.finished = keys.finished() || run.resets != 0;
  run.after = AllVariables(firmware.variables());
  const auto& writes = firmware.variables().writes();
  for (size_t i = writes_before_step; i < writes.size(); ++i) {
    const std::string guid(reinterpret_cast<const char*>(&writes[i].guid), sizeof writes[i].guid);
    run.touched[{writes[i].name, guid}] = {};
  }
  run.files = stick.List();
  for (const auto& file : run.files) run.file_sizes.push_back(stick.ReadFile(u"\\" + file).value_or(Bytes()).size());
  return run;
}

void PutNumber(Bytes& out, uint64_t value) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
  out.insert(out.end(), bytes, bytes + sizeof value);
}

void PutBytes(Bytes& out, const void* data, size_t size) {
  PutNumber(out, size);
  const auto* bytes = static_cast<const uint8_t*>(data);
  out.insert(out.end(), bytes, bytes + size);
}

class Reader {
 public:
  explicit Reader(const Bytes& in) : in_(in) {}
  uint64_t Number() {
    uint64_t value = 0;
    if (at_ + sizeof value <= in_.size()) std::memcpy(&value, in_.data() + at_, sizeof value);
    at_ += sizeof value;
    return value;
  }
  Bytes Take() {
    const uint64_t size = Number();
    if (at_ + size > in_.size()) return {};
    Bytes out(in_.begin() + static_cast<ptrdiff_t>(at_), in_.begin() + static_cast<ptrdiff_t>(at_ + size));
    at_ += size;
    return out;
  }

 private:
  const Bytes& in_;
  size_t at_ = 0;
};

void PutVariables(Bytes& out, const Variables& variables) {
  PutNumber(out, variables.size());
  for (const auto& [key, data] : variables) {
    PutBytes(out, key.first.data(), key.first.size() * 2);
    PutBytes(out, key.second.data(), key.second.size());
    PutBytes(out, data.data(), data.size());
  }
}

Variables TakeVariables(Reader& in) {
  Variables variables;
  for (uint64_t count = in.Number(); count > 0; --count) {
    const Bytes name = in.Take();
    const Bytes guid = in.Take();
    std::u16string text(name.size() / 2, u'\0');
    std::memcpy(text.data(), name.data(), text.size() * 2);
    variables[{text, std::string(guid.begin(), guid.end())}] = in.Take();
  }
  return variables;
}

// The driver keeps its state for the life of the firmware, as it does on a board: each run starts it in a process
// of its own, and a crash or a sanitizer report there fails that run alone.
Outcome RunApart(Scenario scenario, std::optional<FaultKind> kind, uint64_t nth) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_ends[0]);
    // The parent's earlier failures came along with the fork: only those after it count.
    const ::testing::TestResult& result = *::testing::UnitTest::GetInstance()->current_test_info()->result();
    const int parts_before = result.total_part_count();
    const Outcome run = RunScenario(scenario, kind, nth);
    Bytes out;
    PutNumber(out, run.hit), PutNumber(out, run.finished), PutNumber(out, run.resets), PutNumber(out, run.told);
    PutVariables(out, run.before);
    PutVariables(out, run.after);
    PutVariables(out, run.touched);
    PutNumber(out, run.files.size());
    for (size_t i = 0; i < run.files.size(); ++i) {
      PutBytes(out, run.files[i].data(), run.files[i].size() * 2);
      PutNumber(out, run.file_sizes[i]);
    }
    for (size_t done = 0; done < out.size();) {
      const ssize_t written = write(pipe_ends[1], out.data() + done, out.size() - done);
      if (written <= 0) break;
      done += static_cast<size_t>(written);
    }
    std::fflush(stdout);
    std::fflush(stderr);
    bool failed = false;
    for (int i = parts_before; i < result.total_part_count(); ++i) failed |= result.GetTestPartResult(i).failed();
    _exit(failed ? 1 : 0);
  }
  close(pipe_ends[1]);
  Bytes in;
  uint8_t chunk[4096];
  for (ssize_t got; (got = read(pipe_ends[0], chunk, sizeof chunk)) > 0;) in.insert(in.end(), chunk, chunk + got);
  close(pipe_ends[0]);
  int status = 0;
  Outcome run;
  if (child < 0 || waitpid(child, &status, 0) != child) return run;
  run.sound = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  run.wait_status = status;
  Reader reader(in);
  run.hit = reader.Number() != 0;
  run.finished = reader.Number() != 0;
  run.resets = reader.Number();
  run.told = reader.Number() != 0;
  run.before = TakeVariables(reader);
  run.after = TakeVariables(reader);
  run.touched = TakeVariables(reader);
  for (uint64_t count = reader.Number(); count > 0; --count) {
    const Bytes name = reader.Take();
    std::u16string text(name.size() / 2, u'\0');
    std::memcpy(text.data(), name.data(), text.size() * 2);
    run.files.push_back(text);
    run.file_sizes.push_back(reader.Number());
  }
  return run;
}

// Every variable that the fault-free run wrote from the fault's step on holds its value from before the session or
// the one that run left.
void ExpectOldOrNew(const Outcome& clean, const Outcome& run, const std::string& where) {
  for (const auto& touched : clean.touched) {
    const auto& key = touched.first;
    const auto value = [&key](const Variables& of) {
      const auto found = of.find(key);
      return found == of.end() ? std::optional<Bytes>() : std::optional<Bytes>(found->second);
    };
    const auto now = value(run.after);
    EXPECT_TRUE(now == value(run.before) || now == value(clean.after)) << where << ": " << Name(key) << " half-written";
  }
}

std::optional<Bytes> StoredSetupOf(const Outcome& run) {
  const std::string guid(reinterpret_cast<const char*>(&kSetupGuid), sizeof kSetupGuid);
  const auto found = run.after.find({u"Setup", guid});
  return found == run.after.end() ? std::nullopt : std::optional<Bytes>(found->second);
}

constexpr uint64_t kMostFaultPoints = 400;

TEST(SessionFaults, EachFailingWriteOrAllocationOfASaveLeavesOldOrNewValuesAndNoReset) {
  const Outcome clean = RunApart(Scenario::kSaveAndExit, std::nullopt, 0);
  ASSERT_TRUE(clean.sound && clean.finished);
  ASSERT_EQ(clean.resets, 1u) << "a save resets";
  ASSERT_NE(clean.after, clean.before) << "the save changed something";
  for (const FaultKind kind : {FaultKind::kVariableWrite, FaultKind::kLargeAllocation}) {
    uint64_t nth = 1;
    for (; nth <= kMostFaultPoints; ++nth) {
      const Outcome run = RunApart(Scenario::kSaveAndExit, kind, nth);
      const std::string where = std::string(KindName(kind)) + " " + std::to_string(nth);
      if (!run.hit) {
        EXPECT_EQ(StoredSetupOf(run), StoredSetupOf(clean)) << where << ": a run past the last fault saves";
        break;
      }
      EXPECT_TRUE(run.sound) << where << ": a failed check, a crash or a sanitizer report (above), wait status "
                             << run.wait_status;
      EXPECT_TRUE(run.finished) << where << ": the session ended by its keys";
      ExpectOldOrNew(clean, run, where);
      // A save that did not reach every store is not followed by the reset that says it did.
      // Settings that did not reach their store are not followed by the reset that says they did.
      if (StoredSetupOf(run) != StoredSetupOf(clean)) {
        EXPECT_EQ(run.resets, 0u) << where << ": a failed save reset the machine";
        EXPECT_TRUE(run.told) << where << ": a failed save says so";
      }
    }
    EXPECT_LE(nth, kMostFaultPoints) << KindName(kind) << ": the faults never ended";
  }
}

TEST(SessionFaults, EachFailingFileStepOrAllocationOfAScreenshotLeavesNoPartFileAndNoSetting) {
  const Outcome clean = RunApart(Scenario::kScreenshot, std::nullopt, 0);
  ASSERT_TRUE(clean.sound && clean.finished);
  ASSERT_EQ(clean.files.size(), 1u);
  const size_t whole = clean.file_sizes.front();
  for (const FaultKind kind :
       {FaultKind::kFileOpen, FaultKind::kFileWrite, FaultKind::kFileClose, FaultKind::kLargeAllocation}) {
    uint64_t nth = 1;
    for (; nth <= kMostFaultPoints; ++nth) {
      const Outcome run = RunApart(Scenario::kScreenshot, kind, nth);
      const std::string where = std::string(KindName(kind)) + " " + std::to_string(nth);
      if (!run.hit) break;
      EXPECT_TRUE(run.sound) << where << ": a failed check, a crash or a sanitizer report (above), wait status "
                             << run.wait_status;
      EXPECT_TRUE(run.finished) << where << ": the session ended by its keys";
      EXPECT_EQ(StoredSetupOf(run), StoredSetupOf(clean)) << where << ": a screenshot changes no setting";
      EXPECT_EQ(run.resets, 0u) << where;
      for (const size_t size : run.file_sizes) EXPECT_EQ(size, whole) << where << ": a part of a file stayed";
    }
    EXPECT_LE(nth, kMostFaultPoints) << KindName(kind) << ": the faults never ended";
  }
}

}  // namespace
}  // namespace kova::test
