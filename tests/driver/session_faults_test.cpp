// Whole setup sessions on the test firmware with one fault injected at a time: every variable write, file open,
// write and close, and every large allocation of a Save & Exit, of a screenshot and of an update from a stick fails
// in turn, once per run, until a run no longer reaches the fault. Each run ends its session by its keys, leaves
// every variable with its old or its new value, never reports a failed step as done, and says what failed. A save
// announces each of its writes on the debug log, where a power cut under QEMU is aimed (tests/machine).

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "gui/dialogs/message_box.h"
#include "gui/pages/last_modified.h"
#include "kova/string_ids.h"
#include "platform/efi/decompress.h"
#include "platform/efi/flash_update.h"
#include "platform/efi/section_extraction.h"
#include "tests/driver/gui_session_harness.h"
#include "tests/update/firmware_image_builder.h"
#include "update/pages/ov_flash_page.h"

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
  bool told = false;      // a message box was up after the save's Ok, or the updater said something
  bool reached = false;   // the updater asked whether to program the image
  size_t programs = 0;    // images programmed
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

enum class Scenario { kSaveAndExit, kScreenshot, kUpdate };

// The update's firmware side: the flash service that the firmware started with and the one that the new image's
// driver installs, both accepting every image; the firmware's section extraction and Decompress protocol.
struct FlashFakes {
  efi::FlashDataRecord record{};
  uint32_t mode = 0;
  uint32_t remaining = 0;
  efi::FlashUpdateProtocol resident{};
  efi::FlashUpdateProtocol image{};
  efi::GuidedSectionExtractionProtocol extraction{};
  efi::DecompressProtocol decompress{};
  int programs = 0;
};
FlashFakes* Flash = nullptr;

uint32_t EFIAPI AcceptImage(const void*, efi::FlashProgressNotify, uint64_t) { return 0; }
uint32_t EFIAPI ProgramImage(const void*, efi::FlashProgressNotify, uint64_t) {
  ++Flash->programs;
  return 0;
}
Status EFIAPI ExtractPlainSection(efi::GuidedSectionExtractionProtocol*, const void* input, void** output,
                                  uint64_t* size, uint32_t* authentication) {
  const auto* bytes = static_cast<const uint8_t*>(input);
  const uint32_t whole = bytes[0] | bytes[1] << 8 | bytes[2] << 16;
  *size = whole - 24;
  KOVA_TRY(GetBootServices()->allocate_pool(efi::MemoryType::kBootServicesData, *size, output));
  std::memcpy(*output, bytes + 24, *size);
  *authentication = efi::kAuthStatusImageSigned;
  return Status::kSuccess;
}

// A capsule as a board's build makes it: the flash driver LZMA-packed in a signed section of a nested volume, and
// the rest of the image (here padding) large enough that reading it is a large allocation.
Bytes UpdateCapsule() {
  namespace image = update::test;
  const Bytes packed = image::Compressed(2, image::LzmaOfPe32(), 12);
  const Bytes inner = image::Volume(
      {image::File(update::kFlashDriverFileGuid, 2, image::GuidDefined(image::kPlainGuidedSection, packed))});
  constexpr efi::Guid kPaddingFile = {0x5A5A5A5A, 0x1111, 0x2222, {3, 3, 3, 3, 3, 3, 3, 3}};
  const Bytes padding = image::File(kPaddingFile, 1, image::Section(0x19, Bytes(size_t{256} * 1024, 0x5A)));
  return image::WithCapsuleHeader(image::Volume({image::VolumeImageFile(image::kOtherFile, inner), padding}));
}

void InstallFlashFakes(TestFirmware& firmware, FlashFakes& fakes) {
  Flash = &fakes;
  fakes.record.mode = &fakes.mode;
  fakes.record.remaining = &fakes.remaining;
  fakes.record.model = "K-1";
  fakes.record.version_major = "2.";
  fakes.record.version_minor = "00";
  fakes.record.date = "01/15/2027";
  fakes.record.error_text = "";
  for (efi::FlashUpdateProtocol* service : {&fakes.resident, &fakes.image}) {
    service->record = &fakes.record;
    service->validate = AcceptImage;
    service->program = ProgramImage;
  }
  fakes.extraction.extract_section = ExtractPlainSection;
  efi::Handle handle = nullptr;
  EXPECT_EQ(InstallProtocol(&handle, &fakes.resident), Status::kSuccess);
  handle = nullptr;
  EXPECT_EQ(GetBootServices()->install_protocol_interface(&handle, &update::test::kPlainGuidedSection,
                                                          efi::InterfaceType::kNative, &fakes.extraction),
            Status::kSuccess);
  handle = nullptr;
  EXPECT_EQ(InstallProtocol(&handle, &fakes.decompress), Status::kSuccess);
  firmware.images().RegisterContents(update::SectionData(update::test::Pe32("PE-IMAGE")),
                                     {[](efi::Handle, efi::SystemTable*) {
                                        efi::Handle driver = nullptr;
                                        return InstallProtocol(&driver, &Flash->image);
                                      },
                                      Images::Kind::kDriver});
}

// The last line that the updater logged, without its prefix.
std::string LastUpdaterLine(const std::string& log) {
  constexpr std::string_view kPrefix = "kova-setup: updater: ";
  const size_t at = log.rfind(kPrefix);
  if (at == std::string::npos) return {};
  const size_t start = at + kPrefix.size();
  return log.substr(start, log.find('\n', start) - start);
}

// One session: the fan mode changed and saved with F10's Ok; or a screenshot written to a stick.
Outcome RunScenario(Scenario scenario, std::optional<FaultKind> kind, uint64_t nth) {
  SCOPED_TRACE(kind ? std::string(KindName(*kind)) + " " + std::to_string(nth) : std::string("no fault"));
  GuiSession session(StoredSetup());
  TestFirmware& firmware = session.firmware();
  gui::ResetSetupEntrySnapshot();
  (void)firmware.variables().Remove(u"BiosEventLog", gui::kEventLogGuid);
  Volume& stick = firmware.volumes().Add(u"STICK", true);
  FlashFakes flash;
  int enters = 0;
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
  } else if (scenario == Scenario::kUpdate) {
    // The updater opened, the stick's image chosen and read, its own flash driver started and the image shown; No
    // to programming it (a programmed image resets the machine, which the host cannot), then out of the updater and
    // of setup. Each step answers what the screen asks, so a failure anywhere on the way meets the right key.
    stick.WriteFile(u"\\NEW.CAP", UpdateCapsule());
    InstallFlashFakes(firmware, flash);
    steps.push_back([arm] {
      arm();
      (void)update::EnterOvFlash();
      return std::optional<toolkit::KeyRecord>();
    });
    for (int i = 0; i < 12; ++i) {
      steps.push_back([&firmware, &run, &enters] {
        const std::string& log = firmware.hardware().debug_log();
        const std::string last = LastUpdaterLine(log);
        gui::FrontEndState& front = gui::GetFrontEnd();
        if (front.modal_popup) {
          if (last.rfind("says ", 0) == 0 || last.rfind("update failed", 0) == 0) run.told = true;
          // No to programming, Yes to reading the file and to leaving, Ok to a message.
          return last == "asks " + std::to_string(strings::kUpdateConfirm) ? Press(kScanEscape) : Type(u'\r');
        }
        const bool on_updater = update::OvFlashRoot() != nullptr && front.shown_page == update::OvFlashRoot();
        // Enter on the drive and on the image, then ESC to leave.
        if (on_updater && enters < 2) {
          ++enters;
          return Type(u'\r');
        }
        return Press(kScanEscape);
      });
    }
  } else {
    steps = {
        [arm] {
          arm();
          return Press(kScanF12);
        },
    };
    // The stick in the drive list and Ok on the notice, which may come at once when there is no memory for the
    // capture; then ESC leaves.
    for (int i = 0; i < 4; ++i) {
      steps.push_back([] { return gui::GetFrontEnd().modal_popup ? Type(u'\r') : Press(kScanEscape); });
    }
  }
  ScriptedKeys keys(steps);
  (void)session.SendForm(keys);
  firmware.faults().Clear();
  run.hit = firmware.faults().hits() > 0;
  run.resets = firmware.TakeResets().size();
  // A save that succeeds resets and ends setup before the keys that leave a failed one.
  run.finished = keys.finished() || run.resets != 0;
  // Steps that answer as they go end the session before the last of them.
  if (scenario != Scenario::kSaveAndExit) run.finished = !keys.ran_out();
  if (scenario == Scenario::kUpdate) {
    run.reached = firmware.hardware().debug_log().find("updater: asks " + std::to_string(strings::kUpdateConfirm)) !=
                  std::string::npos;
    run.programs = static_cast<size_t>(flash.programs);
    update::FreeOvFlashPage();
  }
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
    PutNumber(out, run.reached), PutNumber(out, run.programs);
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
  run.reached = reader.Number() != 0;
  run.programs = reader.Number();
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

std::optional<Bytes> Stored(const Variables& variables, std::u16string_view name, const efi::Guid& guid) {
  const auto found =
      variables.find({std::u16string(name), std::string(reinterpret_cast<const char*>(&guid), sizeof guid)});
  return found == variables.end() ? std::nullopt : std::optional<Bytes>(found->second);
}

std::optional<Bytes> StoredSetupOf(const Outcome& run) { return Stored(run.after, u"Setup", kSetupGuid); }

constexpr uint64_t kMostFaultPoints = 400;

// What a power cut in the middle of a save finds is told by the debug log: each write of the save is announced just
// before it is made, every variable once, and the log of the changes comes last, after the settings.
TEST(SessionFaults, EachWriteOfASaveIsAnnouncedJustBeforeItIsMadeAndTheLogComesLast) {
  GuiSession session(StoredSetup());
  TestFirmware& firmware = session.firmware();
  gui::ResetSetupEntrySnapshot();
  (void)firmware.variables().Remove(u"BiosEventLog", gui::kEventLogGuid);
  constexpr std::string_view kMark = "kova-setup: save writes ";
  const auto announced = [&firmware, kMark] {
    std::vector<std::string> names;
    const std::string& log = firmware.hardware().debug_log();
    for (size_t at = log.find(kMark); at != std::string::npos; at = log.find(kMark, at + 1)) {
      const size_t start = at + kMark.size();
      names.push_back(log.substr(start, log.find('\n', start) - start));
    }
    return names;
  };
  struct Write {
    std::string name;
    size_t announcements;     // how many stood in the log when it was made
    bool announced_just_now;  // the log's last line announced this very write
  };
  std::vector<Write> writes;
  firmware.variables().SetWriteObserver([&](const VariableStore::Variable& variable) {
    const std::string name(variable.name.begin(), variable.name.end());
    const std::string& log = firmware.hardware().debug_log();
    const size_t line = log.size() < 2 ? 0 : log.rfind('\n', log.size() - 2) + 1;
    const std::string last = log.substr(line);
    const size_t count = announced().size();
    const bool fresh = writes.empty() || writes.back().announcements != count;
    writes.push_back({name, count, fresh && last == std::string(kMark) + name + "\n"});
  });
  ScriptedKeys keys({[] { return Type(u'+'); }, [] { return Press(kScanF10); }, [] { return Type(u'\r'); }});
  (void)session.SendForm(keys);
  firmware.variables().SetWriteObserver(nullptr);
  ASSERT_EQ(firmware.TakeResets().size(), 1u) << "the save ran to its reset";
  const efi::BltPixel middle = firmware.display().Pixel(firmware.display().width() / 2, 300);
  EXPECT_EQ(middle.red | middle.green | middle.blue, 0) << "setup ends on a black screen";

  const std::vector<std::string> names = announced();
  ASSERT_FALSE(names.empty());
  EXPECT_NE(std::find(names.begin(), names.end(), "Setup"), names.end());
  EXPECT_EQ(names.back(), "BiosEventLog") << "the log comes after the settings";
  std::vector<std::string> sorted = names;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end())
      << "a variable written twice passes through a value that is neither its old nor its new one";
  // Every write from the first announcement to the log's own was announced just before it.
  bool in_save = false;
  for (const Write& write : writes) {
    in_save |= write.announcements > 0;
    if (!in_save) continue;
    EXPECT_TRUE(write.announced_just_now) << write.name << " was written without its announcement";
    if (write.name == "BiosEventLog") break;
  }
}

TEST(SessionFaults, EachFailingWriteOrAllocationOfASaveLeavesOldOrNewValuesAndNoReset) {
  const Outcome clean = RunApart(Scenario::kSaveAndExit, std::nullopt, 0);
  ASSERT_TRUE(clean.sound && clean.finished);
  ASSERT_EQ(clean.resets, 1u) << "a save resets";
  ASSERT_NE(clean.after, clean.before) << "the save changed something";
  ASSERT_NE(Stored(clean.after, u"BiosEventLog", gui::kEventLogGuid), std::nullopt) << "the save logged its change";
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
        EXPECT_EQ(Stored(run.after, u"BiosEventLog", gui::kEventLogGuid), std::nullopt)
            << where << ": a failed save logged changes that were not stored";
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
    EXPECT_GT(nth, 1u) << KindName(kind) << ": a screenshot has such a step, which never failed";
  }
}

TEST(SessionFaults, EachFailingStepOrAllocationOfAnUpdateIsToldAndChangesNothing) {
  const Outcome clean = RunApart(Scenario::kUpdate, std::nullopt, 0);
  ASSERT_TRUE(clean.sound && clean.finished);
  ASSERT_TRUE(clean.reached) << "the image was read, its driver started and the image shown";
  ASSERT_FALSE(clean.told);
  for (const FaultKind kind :
       {FaultKind::kVariableWrite, FaultKind::kFileOpen, FaultKind::kFileClose, FaultKind::kLargeAllocation}) {
    uint64_t nth = 1;
    for (; nth <= kMostFaultPoints; ++nth) {
      const Outcome run = RunApart(Scenario::kUpdate, kind, nth);
      const std::string where = std::string(KindName(kind)) + " " + std::to_string(nth);
      if (!run.hit) break;
      EXPECT_TRUE(run.sound) << where << ": a failed check, a crash or a sanitizer report (above), wait status "
                             << run.wait_status;
      EXPECT_TRUE(run.finished) << where << ": the session ended by its keys";
      EXPECT_EQ(run.programs, 0u) << where;
      EXPECT_EQ(run.resets, 0u) << where;
      EXPECT_EQ(StoredSetupOf(run), StoredSetupOf(clean)) << where << ": an update changes no setting";
      EXPECT_EQ(run.file_sizes, clean.file_sizes) << where << ": the image on the stick stays as it was";
      // A file that does not open returns to the page in silence; every other failure on the way says so.
      if (!run.reached && kind != FaultKind::kFileOpen) {
        EXPECT_TRUE(run.told) << where << ": a failure untold";
      }
    }
    EXPECT_LE(nth, kMostFaultPoints) << KindName(kind) << ": the faults never ended";
    if (kind != FaultKind::kVariableWrite) {
      EXPECT_GT(nth, 1u) << KindName(kind) << ": never reached";
    }
  }
}

}  // namespace
}  // namespace kova::test
