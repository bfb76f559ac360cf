#include "update/pages/ov_flash_page.h"

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "common/wide_format.h"
#include "gui/board/board_info.h"
#include "gui/dialogs/message_box.h"
#include "gui/items/layout_table.h"
#include "gui/items/widget_factory.h"
#include "gui/theme/colours.h"
#include "gui/theme/images.h"
#include "gui/theme/metrics.h"
#include "gui/theme/styles.h"
#include "kova/build_settings.h"
#include "kova/string_ids.h"
#include "platform/efi/console_control.h"
#include "platform/efi/flash_update.h"
#include "platform/efi/guids.h"
#include "platform/efi/simple_text_input.h"
#include "platform/event.h"
#include "platform/firmware.h"
#include "platform/hardware.h"
#include "platform/hob_list.h"
#include "platform/protocol.h"
#include "platform/variable.h"
#include "toolkit/core/ui_app.h"
#include "update/pages/file_browser.h"
#include "update/pages/internet_update.h"
#include "update/pages/page_setup.h"
#include "update/pages/popup_frame.h"

namespace kova::update {
namespace {

namespace wc = gui::widget_class;
namespace ic = gui::item_code;
using gui::ItemNode;
using gui::LayoutRow;
using gui::MessageBoxType;
using gui::StyleList;
using Kind = toolkit::WidgetValueKind;

// The updater page.
enum OvFlashNode : uint32_t {
  kRoot = 700416,
  kBackground,
  kWordMark,
  kTitleImage,
  kTitle,
  kFlashBullet,
  kFlashHeading,
  kRunningModel,
  kRunningVersion,
  kRunningDate,
  kPathLabel,
  kDriveHeading,
  kFolderHeading,
  kInternetRow,
  kInternetButton,
  kInternetRule,
  kStorageRow,
  kDriveIcon,
  kStorageHeading,
  kDriveBox,
  kFileBox,
  kDriveList,
  kFileList,
  kInfoPanel,
  kInfoBullet,
  kInfoHeading,
  kChosenModel,
  kChosenVersion,
  kChosenDate,
  kHelpPanel,
  kHelpIcon,
  kHelpHeading,
  kHelpText,
  kStatus,
  kProgressBar,
  kExitRow,
  kExitButton,
};
static_assert(kExitButton == 700452);

// The method popup.
enum MethodNode : uint32_t {
  kMethodRoot = 700453,
  kMethodScrim = 700454,
  kMethodBand = 700455,
  kMethodPanel = 700456,
  kMethodTitle = 700457,
  kMethodText = 700458,
  kMethodRule = 700459,
  kMethodRow = 700460,
  kStorageButton = 700461,
  kMethodDivider = 700462,
  kInternetButtonNode = 700463,
  kMethodNext = 700464,
};

constexpr uint32_t kPageRootCode = 0x41006;
constexpr uint32_t kListCode = 0x10029;
constexpr uint32_t kProgressCode = 0x10121;

constexpr LayoutRow kPageLayout[] = {
    {kRoot, 0, wc::kPageContainer, kRoot, 0, Kind::kNone, kPageRootCode},
    {kBackground, kRoot, wc::kImage, kBackground},
    {kWordMark, kRoot, wc::kImage, kWordMark},
    {kTitleImage, kRoot, wc::kImage, kTitleImage},
    {kTitle, kRoot, wc::kTextLabel, kTitle, strings::kUpdaterTitle, Kind::kText, ic::kFixedText},
    {kFlashBullet, kRoot, wc::kImage, kFlashBullet},
    {kFlashHeading, kRoot, wc::kTextLabel, kFlashHeading, strings::kUpdaterFlash, Kind::kText, ic::kFixedText},
    {kRunningModel, kRoot, wc::kTextLabel, kRunningModel, strings::kRunningModel, Kind::kText, ic::kFixedText},
    {kRunningVersion, kRoot, wc::kTextLabel, kRunningVersion, strings::kRunningVersion, Kind::kText, ic::kFixedText},
    {kRunningDate, kRoot, wc::kTextLabel, kRunningDate, strings::kRunningDate, Kind::kText, ic::kFixedText},
    {kPathLabel, kRoot, wc::kTextLabel, kPathLabel, strings::kUpdateFilePath, Kind::kText, ic::kFixedText},
    {kDriveHeading, kRoot, wc::kTextLabel, kDriveHeading, strings::kUpdaterDrive, Kind::kText, ic::kFixedText},
    {kFolderHeading, kRoot, wc::kTextLabel, kFolderHeading, strings::kUpdaterFolder, Kind::kText, ic::kFixedText},
    {kInternetRow, kRoot, wc::kPageContainer, kInternetRow},
    {kInternetButton, kInternetRow, wc::kPushButton, kInternetButton, strings::kInternetButton, Kind::kText,
     ic::kHandlerButton},
    {kInternetRule, kRoot, wc::kImage, kInternetRule},
    {kStorageRow, kRoot, wc::kPageContainer, kStorageRow},
    {kDriveIcon, kStorageRow, wc::kImage, kDriveIcon},
    {kStorageHeading, kStorageRow, wc::kTextLabel, kStorageHeading, strings::kUpdaterStorage, Kind::kText,
     ic::kFixedText},
    {kDriveBox, kRoot, wc::kPageContainer, kDriveBox},
    {kFileBox, kRoot, wc::kPageContainer, kFileBox},
    {kDriveList, kDriveBox, wc::kListBox, kDriveList, 0, Kind::kOption, kListCode},
    {kFileList, kFileBox, wc::kListBox, kFileList, 0, Kind::kOption, kListCode},
    {kInfoPanel, kRoot, wc::kPageContainer, kInfoPanel},
    {kInfoBullet, kInfoPanel, wc::kImage, kInfoBullet},
    {kInfoHeading, kInfoPanel, wc::kTextLabel, kInfoHeading, strings::kUpdaterFile, Kind::kText, ic::kFixedText},
    {kChosenModel, kInfoPanel, wc::kTextLabel, kChosenModel, strings::kChosenModel, Kind::kText, ic::kFixedText},
    {kChosenVersion, kInfoPanel, wc::kTextLabel, kChosenVersion, strings::kChosenVersion, Kind::kText, ic::kFixedText},
    {kChosenDate, kInfoPanel, wc::kTextLabel, kChosenDate, strings::kChosenDate, Kind::kText, ic::kFixedText},
    {kHelpPanel, kRoot, wc::kPageContainer, kHelpPanel},
    {kHelpIcon, kHelpPanel, wc::kImage, kHelpIcon},
    {kHelpHeading, kHelpPanel, wc::kTextLabel, kHelpHeading, strings::kUpdaterHelp, Kind::kText, ic::kFixedText},
    {kHelpText, kHelpPanel, wc::kTextLabel, kHelpText, strings::kUpdaterKeys, Kind::kText, ic::kFixedText},
    {kStatus, kRoot, wc::kTextLabel, kStatus, strings::kUpdateStatus, Kind::kText, ic::kFixedText},
    {kProgressBar, kRoot, wc::kValueBar, kProgressBar, 0, Kind::kU32, kProgressCode},
    {kExitRow, kRoot, wc::kPageContainer, kExitRow},
    {kExitButton, kExitRow, wc::kPushButton, kExitButton, strings::kUpdaterExit, Kind::kText, ic::kFixedTextAction},
};

constexpr LayoutRow kMethodLayout[] = {
    {kMethodRoot, 0, wc::kPopup, kMethodRoot, 0, Kind::kNone, ic::kDialogRoot},
    {kMethodScrim, kMethodRoot, wc::kImage, kMethodScrim},
    {kMethodBand, kMethodRoot, wc::kImage, kMethodBand},
    {kMethodPanel, kMethodRoot, wc::kPageContainer, kMethodPanel},
    {kMethodTitle, kMethodPanel, wc::kTextLabel, kMethodTitle, strings::kUpdateMethodTitle, Kind::kText,
     ic::kFixedText},
    {kMethodText, kMethodPanel, wc::kTextLabel, kMethodText, strings::kUpdateMethodText, Kind::kText, ic::kFixedText},
    {kMethodRule, kMethodPanel, wc::kImage, kMethodRule},
    {kMethodRow, kMethodPanel, wc::kPageContainer, kMethodRow},
    {kStorageButton, kMethodRow, wc::kPushButton, kStorageButton, strings::kUpdateViaStorage, Kind::kText,
     ic::kFixedTextAction},
    {kMethodDivider, kMethodRow, wc::kImage, kMethodDivider},
    {kInternetButtonNode, kMethodRow, wc::kPushButton, kInternetButtonNode, strings::kUpdateViaInternet, Kind::kText,
     ic::kFixedTextAction},
    {kMethodNext, kMethodPanel, wc::kPushButton, kMethodNext, strings::kUpdateMethodNext, Kind::kText,
     ic::kFixedTextAction},
};

using namespace gui;         // NOLINT(google-build-using-namespace): the tables read as the page they make
using namespace gui::theme;  // NOLINT(google-build-using-namespace)

constexpr auto kFullScreen = Place(0, 0, 1024, 768);
constexpr auto kBackgroundLook = Join(kFullScreen, std::array{Image(kBackgroundImage)});
constexpr auto kWordMarkLook = Join(Place(19, 15, 67, 14), std::array{Image(kWordMarkImage)});
constexpr auto kTitleImageLook = Join(Place(105, 14, 360, 19), std::array{Image(theme::kTitleImage)});
constexpr auto Text(int32_t x, int32_t y, int32_t width, uint32_t colour, uint32_t size = kBodySize) {
  return Join(Place(x, y, width, 24), std::array{TextColour(colour), FontSize(size), TextAlign(0)});
}
constexpr auto kTitleLook = Text(47, 66, 600, kHeading, kTitleSize);
constexpr auto Bullet(int32_t x, int32_t y) { return Join(Place(x, y, 17, 17), std::array{Image(kUpdaterBulletIcon)}); }
constexpr auto kFlashBulletLook = Bullet(47, 108);
constexpr auto kHeadingLook = Text(69, 105, 300, kAccent);
constexpr auto kRunningModelLook = Text(105, 133, 290, kValue);
constexpr auto kRunningVersionLook = Text(400, 133, 300, kValue);
constexpr auto kRunningDateLook = Text(818, 133, 200, kValue);
constexpr auto kPathLook = Text(47, 173, 930, kLabel);
constexpr auto kDriveHeadingLook = Text(80, 204, 200, kHeading);
constexpr auto kFolderHeadingLook = Text(330, 204, 200, kHeading);
constexpr auto kInternetRowLook = Place(90, 230, 230, 24);
constexpr auto kInternetButtonLook = Join(Place(0, 0, 180, 24), ButtonText(180, kSmallSize, kValue), kAccentButtonLook,
                                          std::array{Outline(toolkit::kLookNormal, kControlOutline)});
constexpr auto kInternetRuleLook = Join(Place(90, 259, 180, 1), std::array{Image(kRuleImage)});
constexpr auto kStorageRowLook = Place(90, 265, 230, 24);
constexpr auto kDriveIconLook = Join(Place(0, 3, 18, 18), std::array{Image(kUpdaterDriveIcon)});
constexpr auto kStorageHeadingLook = Text(23, 0, 200, kLabel, kSmallSize);
// The lists stop above the File Info panel: the folder list is 660 x 230, the drive list 180 x 180.
constexpr auto kDriveBoxLook = Join(Place(90, 290, 180, 180), std::array{Background(kBand)});
constexpr auto kFileBoxLook = Join(Place(320, 230, 660, 230), std::array{Background(kBand)});
constexpr auto List(int32_t width, int32_t height) {
  return Join(
      Place(0, 0, width, height), TextLook(kValue, kSmallSize), kControlLook,
      std::array{Attr(toolkit::attr::kListTextColour, kValue), Attr(toolkit::attr::kListBackground, kBand),
                 Attr(toolkit::attr::kListFocusedTextColour, kOnAccent),
                 Attr(toolkit::attr::kListFocusedBackground, kAccent), Attr(toolkit::attr::kListOverTextColour, kValue),
                 Attr(toolkit::attr::kListOverBackground, kRaised)});
}
constexpr auto kDriveListLook = List(180, 180);
constexpr auto kFileListLook = List(660, 230);
constexpr auto Panel(int32_t x, int32_t y, int32_t width, int32_t height) {
  return Join(Place(x, y, width, height), std::array{Background(kBand)});
}
constexpr auto kInfoPanelLook = Panel(42, 487, 940, 83);
constexpr auto kInfoBulletLook = Bullet(20, 11);
constexpr auto kInfoHeadingLook = Text(43, 8, 200, kAccent);
constexpr auto kChosenModelLook = Text(63, 38, 290, kValue);
constexpr auto kChosenVersionLook = Text(358, 38, 360, kValue);
constexpr auto kChosenDateLook = Text(728, 38, 200, kValue);
constexpr auto kHelpPanelLook = Panel(40, 585, 940, 105);
constexpr auto kHelpIconLook = Join(Place(4, 5, 26, 26), std::array{Image(theme::kHelpIcon)});
constexpr auto kHelpHeadingLook = Text(35, 6, 200, kAccent);
constexpr auto kHelpTextLook = Text(35, 34, 900, kLabel, kSmallSize);
constexpr auto kStatusLook = Text(100, 610, 770, kValue);
constexpr auto kProgressLook = Join(Place(100, 640, 770, 20), std::array{Background(kAccent)});
constexpr auto kExitRowLook = Place(885, 714, 120, 35);
constexpr auto kExitLook = Join(Place(0, 0, 120, 35), ButtonText(120, kBodySize, kValue), kAccentButtonLook,
                                std::array{Outline(toolkit::kLookNormal, kControlOutline)});

constexpr StyleList kPageStyles[] = {
    {kRoot, kFullScreen},
    {kBackground, kBackgroundLook},
    {kWordMark, kWordMarkLook},
    {kTitleImage, kTitleImageLook},
    {kTitle, kTitleLook},
    {kFlashBullet, kFlashBulletLook},
    {kFlashHeading, kHeadingLook},
    {kRunningModel, kRunningModelLook},
    {kRunningVersion, kRunningVersionLook},
    {kRunningDate, kRunningDateLook},
    {kPathLabel, kPathLook},
    {kDriveHeading, kDriveHeadingLook},
    {kFolderHeading, kFolderHeadingLook},
    {kInternetRow, kInternetRowLook},
    {kInternetButton, kInternetButtonLook},
    {kInternetRule, kInternetRuleLook},
    {kStorageRow, kStorageRowLook},
    {kDriveIcon, kDriveIconLook},
    {kStorageHeading, kStorageHeadingLook},
    {kDriveBox, kDriveBoxLook},
    {kFileBox, kFileBoxLook},
    {kDriveList, kDriveListLook},
    {kFileList, kFileListLook},
    {kInfoPanel, kInfoPanelLook},
    {kInfoBullet, kInfoBulletLook},
    {kInfoHeading, kInfoHeadingLook},
    {kChosenModel, kChosenModelLook},
    {kChosenVersion, kChosenVersionLook},
    {kChosenDate, kChosenDateLook},
    {kHelpPanel, kHelpPanelLook},
    {kHelpIcon, kHelpIconLook},
    {kHelpHeading, kHelpHeadingLook},
    {kHelpText, kHelpTextLook},
    {kStatus, kStatusLook},
    {kProgressBar, kProgressLook},
    {kExitRow, kExitRowLook},
    {kExitButton, kExitLook},
};

constexpr auto kMethodTextLook = Text(20, 44, 472, kValue, 14);
constexpr auto Method(int32_t x, uint16_t icon) {
  return Join(Place(x, 10, 170, 104),
              std::array{Icon(icon), Attr(toolkit::attr::kIconSize, 48), Attr(toolkit::attr::kIconLayout, 3)},
              std::array{TextColour(kValue), FocusedTextColour(kValue), OverTextColour(kValue), FontSize(kSmallSize),
                         TextAlign(1), Attr(toolkit::attr::kButtonWidth, 170)},
              kControlLook);
}
constexpr auto kStorageButtonLook = Method(50, kStorageMethodIcon);
constexpr auto kMethodDividerLook = Join(Place(255, 5, 1, 115), std::array{Background(kRule)});
constexpr auto kInternetMethodLook = Method(292, kInternetMethodIcon);

using popup_frame::kBandLook;
using popup_frame::kChoiceRowLook;
using popup_frame::kPanelLook;
using popup_frame::kRightButtonLook;
using popup_frame::kRootLook;
using popup_frame::kRuleLook;
using popup_frame::kScrimLook;

constexpr StyleList kMethodStyles[] = {
    {kMethodRoot, kRootLook},
    {kMethodScrim, kScrimLook},
    {kMethodBand, kBandLook},
    {kMethodPanel, kPanelLook},
    {kMethodTitle, popup_frame::kTitleLook},
    {kMethodText, kMethodTextLook},
    {kMethodRule, kRuleLook},
    {kMethodRow, kChoiceRowLook},
    {kStorageButton, kStorageButtonLook},
    {kMethodDivider, kMethodDividerLook},
    {kInternetButtonNode, kInternetMethodLook},
    {kMethodNext, kRightButtonLook},
};

// "SIBoardItemControl": what the board shows of its tools.
constexpr efi::Guid kBoardItemGuid = {0x0024FD50, 0x3BC1, 0x436C, {0xBD, 0xDD, 0x2C, 0x92, 0x51, 0x5C, 0x12, 0x85}};
constexpr size_t kBoardItemSize = 35;
constexpr size_t kHideImageByte = 9;
constexpr size_t kInternetByte = 24;
constexpr size_t kSetupSize = 459;
constexpr size_t kBitlockerCachedByte = 18;
constexpr size_t kBitlockerStoredByte = 13;
constexpr uint64_t kResetDelayMs = 5000;
constexpr uint16_t kPostCodePort = 0x80;
constexpr uint8_t kResetFailedCode = 0x55;
constexpr size_t kMostQuestionCharacters = 100;

enum class UpdateMethod : uint8_t { kNone = 0, kStorage = 1, kInternet = 2 };

// What the running firmware says of itself, taken before any image is validated (validation makes the flash
// service describe the image).
struct RunningFirmware {
  std::string model, version_major, version_minor, date;
};

struct UpdaterState {
  FileBrowser browser{u".cap", u".CAP"};
  bool usb_present = false;
  bool hide_image = false;
  bool internet = false;
  std::unique_ptr<ItemNode> root;
  std::unique_ptr<ItemNode> method_root;
  ItemNode* saved_page = nullptr;
  const gui::ItemDescriptor* saved_focus = nullptr;
  UpdateMethod method = UpdateMethod::kNone;
  std::optional<RunningFirmware> running;
  uint32_t progress_value = 0;
  bool programming = false;
  bool flashed_on_boot = false;
  TimerEvent reset_timer;
};
UpdaterState& State() {
  static UpdaterState state;
  return state;
}

ItemNode* Node(uint32_t id) { return FindLayoutNode(State().root, id); }

void SetText(efi::StringId id, std::u16string_view text, uint32_t node_id) {
  SetNodeText(State().root, id, text, node_id);
}

std::optional<efi::BootMode> BootMode() { return GetBootMode(); }
bool InBootMode(efi::BootMode mode) { return BootMode() == mode; }

[[noreturn]] void ColdReset() {
  if (efi::RuntimeServices* runtime = GetRuntimeServices()) {
    runtime->reset_system(efi::ResetType::kCold, Status::kSuccess, 0, nullptr);
  }
  for (;;) GetHardware().Out8(kPostCodePort, kResetFailedCode);
}

void EFIAPI ResetTimerNotify(efi::Event, void*) { ColdReset(); }

// Console Control's lock, with the build's password.
void LockConsoleInput() {
  if (auto* console = LocateProtocol<efi::ConsoleControlProtocol>()) {
    std::u16string password(settings::kConsoleLockPassword);
    console->lock_std_in(console, password.data());
  }
}

// After every successful programming: the reset comes five seconds after the message, answered or not.
[[noreturn]] void RunResetSequence() {
  UpdaterState& state = State();
  if (auto timer = TimerEvent::Create(ResetTimerNotify, nullptr, efi::kTplNotify)) {
    state.reset_timer = std::move(*timer);
    (void)state.reset_timer.SetRelativeMilliseconds(kResetDelayMs);
  }
  LockConsoleInput();
  if (efi::SystemTable* table = GetSystemTable(); table && table->con_in) table->con_in->reset(table->con_in, true);
  LogUpdater("update done, resetting");
  (void)gui::ShowMessageBoxIds(strings::kUpdateMessageTitle, strings::kUpdateDone, MessageBoxType::kOk, nullptr);
  ColdReset();
}

// Input is held for the length of a scope (the programming call).
class HeldInput {
 public:
  HeldInput() : was_(toolkit::GetUiApp().input_held()) { toolkit::GetUiApp().HoldInput(true); }
  ~HeldInput() { toolkit::GetUiApp().HoldInput(was_); }
  HeldInput(const HeldInput&) = delete;
  HeldInput& operator=(const HeldInput&) = delete;

 private:
  bool was_;
};

// The bar shows only while an image is programmed; the help panel gives way to it meanwhile.
void SetProgressVisible(bool visible) {
  if (ItemNode* bar = Node(kProgressBar); bar != nullptr && bar->view) bar->view->SetVisible(visible);
  if (ItemNode* help = Node(kHelpPanel); help != nullptr && help->view) help->view->SetVisible(!visible);
}

void ShowFlashProcessing() {
  SetText(strings::kUpdateStatus, OwnText(strings::kUpdateProcessing), kStatus);
  State().progress_value = 0;
  SetProgressVisible(true);
  OneUiPass();
}

class PageProgress final : public FlashProgress {
 public:
  void ShowProcessing() override { ShowFlashProcessing(); }
  void Progress(uint32_t done, uint32_t total) override {
    const uint32_t percent = total == 0 ? 100 : static_cast<uint32_t>(uint64_t{done} * 100 / total);
    if (percent == State().progress_value && done != total) return;
    State().progress_value = percent;
    if (ItemNode* bar = Node(kProgressBar)) {
      bar->Raise(gui::dirty::kText);
      if (bar->HasWidget()) gui::ApplyItemDirtyLevel(*bar);
    }
    OneUiPass();
  }
};

std::string Ascii(const char* text) { return text != nullptr ? std::string(text) : std::string(); }

void TakeRunningFirmware() {
  UpdaterState& state = State();
  if (state.running) return;
  const auto* protocol = LocateProtocol<efi::FlashUpdateProtocol>();
  if (protocol == nullptr || protocol->record == nullptr) return;
  const efi::FlashDataRecord& record = *protocol->record;
  state.running = RunningFirmware{Ascii(record.model), Ascii(record.version_major), Ascii(record.version_minor),
                                  Ascii(record.date)};
}

void ShowCurrentBiosInfo() {
  const auto& running = State().running;
  if (!running) return;
  SetText(strings::kRunningModel, Sprintf(u"%s %a", OwnText(strings::kModelLabel), running->model), kRunningModel);
  SetText(strings::kRunningVersion,
          Sprintf(u"%s %a%a", OwnText(strings::kVersionLabel), running->version_major, running->version_minor),
          kRunningVersion);
  SetText(strings::kRunningDate, Sprintf(u"%s%a", OwnText(strings::kDateLabel), running->date), kRunningDate);
}

void ShowSelectedBiosInfo(const SelectedBiosInfo& info) {
  SetText(strings::kChosenModel, Sprintf(u"%s%a", OwnText(strings::kModelLabel), info.model), kChosenModel);
  SetText(strings::kChosenVersion, Sprintf(u"%s%a", OwnText(strings::kVersionLabel), info.version), kChosenVersion);
  SetText(strings::kChosenDate, Sprintf(u"%s%a", OwnText(strings::kDateLabel), info.date), kChosenDate);
}

void ShowPath(std::u16string_view path) {
  SetText(strings::kUpdateFilePath, Sprintf(u"%s%s", OwnText(strings::kUpdateFilePathLabel), path), kPathLabel);
}

std::string Narrow(std::u16string_view text) { return std::string(text.begin(), text.end()); }

void Tell(efi::StringId title, std::u16string_view text) {
  LogUpdater("says %s", Narrow(text).c_str());
  (void)gui::ShowMessageBoxIdText(title, text, MessageBoxType::kOk, nullptr);
}

// The notice before the first update of a machine whose drive may be encrypted.
bool BitlockerNoticeAccepted() {
  const auto stored = ReadVariable(u"Setup", efi::kSetupVariableGuid);
  const auto cached = gui::FindEngineCachedVariable(u"Setup", efi::kSetupVariableGuid);
  if (!stored || !cached || stored->data.size() <= kBitlockerStoredByte || cached->size() <= kBitlockerCachedByte) {
    return true;
  }
  if ((*cached)[kBitlockerCachedByte] != 0 || stored->data[kBitlockerStoredByte] != 1) return true;
  return Ask(strings::kImportantNotice, strings::kBitlockerNotice) == 0;
}

void ReturnToPage() {
  ShowOvFlashPage();
  LogUpdater("ready");
}

void OnFileChosen(const BrowserChoice& choice) {
  UpdaterState& state = State();
  if (state.programming) return;
  if (!BitlockerNoticeAccepted()) return ReturnToPage();
  if (Ask(strings::kUpdateQuestionTitle, strings::kUpdateReadConfirm) != 0) return ReturnToPage();
  std::optional<File> file = gui::OpenFileOnVolume(state.browser.volumes(), choice.path, efi::kFileModeRead);
  if (!file) return ReturnToPage();
  auto data = gui::ReadWholeFile(*file);
  file->Close();
  if (!data) {
    Tell(strings::kUpdateQuestionTitle, OwnText(strings::kUpdateReadFailed));
    return ReturnToPage();
  }
  LogUpdater("file %s of %zu bytes", std::string(choice.path.begin(), choice.path.end()).c_str(), data->size());
  UpdateFromImage(data->view(), ImageSource::kStorage, {});
  ReturnToPage();
}

// A new listing: the path shows it, and the folder list takes the focus.
void OnFolderListed() {
  UpdaterState& state = State();
  const std::u16string& path = state.browser.path();
  LogUpdater("folder %s", Narrow(path).c_str());
  ShowPath(path);
  ItemNode* list = state.browser.file_list();
  if (state.root && list != nullptr && list->HasWidget() && !state.programming) {
    const gui::FocusByCode by_code;
    gui::ShowPageNode(state.root.get(), list->descriptor.get());
  }
}

void LeaveMethodPopup() {
  UpdaterState& state = State();
  if (state.method_root) gui::ReleaseItemWidget(*state.method_root);
}

void OpenStoragePage() {
  UpdaterState& state = State();
  state.method = UpdateMethod::kNone;
  LeaveMethodPopup();
  ItemNode* list = state.browser.file_list();
  ItemNode* drives = state.browser.drive_list();
  const gui::FocusByCode by_code;
  gui::ShowPageNode(state.root.get(), state.usb_present && drives != nullptr && drives->HasWidget()
                                          ? drives->descriptor.get()
                                      : state.usb_present && list != nullptr ? list->descriptor.get()
                                                                             : nullptr);
}

void OnStorageMethod() {
  UpdaterState& state = State();
  if (state.method == UpdateMethod::kStorage) {
    LogUpdater("storage page");
    return OpenStoragePage();
  }
  state.method = UpdateMethod::kStorage;
  LogUpdater("method storage");
}

void OnInternetMethod() {
  UpdaterState& state = State();
  if (state.method == UpdateMethod::kInternet && CheckNetworkStackEnabled()) {
    state.method = UpdateMethod::kNone;
    LeaveMethodPopup();
    StartInternetUpdate();
    return;
  }
  state.method = UpdateMethod::kInternet;
  LogUpdater("method internet");
}

void OnMethodNext() {
  switch (State().method) {
    case UpdateMethod::kStorage:
      OnStorageMethod();
      break;
    case UpdateMethod::kInternet:
      OnInternetMethod();
      break;
    case UpdateMethod::kNone:
      break;
  }
}

void BuildUpdateMethodPage() {
  UpdaterState& state = State();
  state.method_root = BuildUpdaterTree(
      kMethodLayout,
      [] {
        State().method = UpdateMethod::kNone;
        ShowOvFlashPage();
      },
      LabelFocus::kAsLaidOut);
  if (!state.method_root) return;
  ItemNode& root = *state.method_root;
  OnCommit(gui::FindNodeByLayoutId(root, kStorageButton), OnStorageMethod);
  OnCommit(gui::FindNodeByLayoutId(root, kInternetButtonNode), OnInternetMethod);
  OnCommit(gui::FindNodeByLayoutId(root, kMethodNext), OnMethodNext);
  gui::ApplyStyleTable(root, kMethodStyles);
}

void BuildOvFlashPage() {
  UpdaterState& state = State();
  std::vector<uint32_t> removed;
  if (!state.internet) removed.insert(removed.end(), {kInternetRow, kInternetButton, kInternetRule});
  if (state.hide_image) removed.push_back(kWordMark);
  if (!state.usb_present) removed.insert(removed.end(), {kDriveList, kFileList});
  const std::vector<LayoutRow> rows = gui::RemoveRecordsById(kPageLayout, removed);
  state.root = BuildUpdaterTree(rows, ExitOvFlash, LabelFocus::kNever);
  if (!state.root) return;
  ItemNode& root = *state.root;
  OnCommit(Node(kExitButton), ExitOvFlash);
  OnCommit(Node(kInternetButton), StartInternetUpdate);
  if (ItemNode* bar = Node(kProgressBar)) {
    bar->descriptor->behaviour.text = [](const gui::ItemDescriptor&) {
      const uint32_t value = State().progress_value;
      return std::optional(Bytes{static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                                 static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)});
    };
  }
  ItemNode* drives = Node(kDriveList);
  ItemNode* files = Node(kFileList);
  if (drives != nullptr && files != nullptr) {
    state.browser.Bind(*drives, *files, {.file_chosen = OnFileChosen, .cancel = ExitOvFlash, .listed = OnFolderListed});
  }
  gui::ApplyStyleTable(root, kPageStyles);
  if (state.internet) SetInternetButtonOnline(InternetLinkUp());
}

// Flash update boot mode: the capsule that the platform handed over is programmed without a question.
void FlashOnBootUpdate() {
  UpdaterState& state = State();
  if (!InBootMode(efi::BootMode::kOnFlashUpdate) || state.flashed_on_boot) return;
  state.flashed_on_boot = true;
  const auto capsule = gui::FindUpdateCapsule();
  LogUpdater("flash update boot mode, capsule of %llu bytes",
             static_cast<unsigned long long>(capsule ? capsule->length : 0));
  if (capsule && capsule->base != nullptr && capsule->length != 0) {
    const ByteView image(capsule->base, capsule->length);
    auto* protocol = IsOk(LoadFlashDriverFromImage(image)) ? LocateProtocol<efi::FlashUpdateProtocol>() : nullptr;
    if (protocol != nullptr && IsOk(ValidateBiosImage(image.data(), Status::kSuccess, protocol))) {
      if (const auto info = ReadSelectedBiosInfo()) ShowSelectedBiosInfo(*info);
      std::u16string error;
      PageProgress progress;
      Status flashed = Status::kAborted;
      {
        const HeldInput held;
        state.programming = true;
        flashed = FlashBiosImage(image.data(), error, progress);
        state.programming = false;
      }
      LogUpdater("programmed %llx", static_cast<unsigned long long>(flashed));
      if (IsOk(flashed)) RunResetSequence();
    }
  }
  LogUpdater("flash update boot mode failed");
  Tell(strings::kUpdateMessageTitle, u"Update failed!");
  ShowOvFlashPage();
}

}  // namespace

uint8_t Ask(efi::StringId title, efi::StringId text) {
  LogUpdater("asks %u", text);
  uint8_t answer = 1;
  (void)gui::ShowMessageBoxIds(title, text, MessageBoxType::kYesNo, &answer);
  return answer;
}

Status WriteEnterOvUpdate(bool enter) {
  return WriteVariableAs<uint8_t>(u"EnterOvUpdate", efi::kEnterOvUpdateGuid,
                                  efi::kVariableNonVolatile | efi::kVariableBootServiceAccess, enter ? 1 : 0);
}

void LogUpdater(const char* format, ...) {
  char line[256];
  va_list arguments;
  va_start(arguments, format);
  // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized): the list is started on the line above
  const int length = vsnprintf(line, sizeof(line), format, arguments);
  va_end(arguments);
  (void)length;
  DebugLog("kova-setup: updater: ");
  DebugLog(line);
  DebugLog("\n");
}

void OneUiPass() {
  const HeldInput held;
  const bool single = toolkit::ModalSinglePass;
  toolkit::ModalSinglePass = true;
  toolkit::GetUiApp().RunModalLoop();
  toolkit::ModalSinglePass = single;
}

uint64_t RunningVersionNumber() {
  TakeRunningFirmware();
  const auto& running = State().running;
  if (!running) return 0;
  uint64_t number = 0;
  for (const char c : running->version_major + running->version_minor) {
    if (c >= '0' && c <= '9') number = number * 10 + static_cast<uint64_t>(c - '0');
  }
  return number;
}

void SetInternetButtonOnline(bool online) {
  if (!State().internet) return;
  SetText(strings::kInternetButton, OwnText(online ? strings::kInternetOnline : strings::kInternetOffline),
          kInternetButton);
}

void ShowOvFlashPage() {
  UpdaterState& state = State();
  if (!state.root) return;
  LeaveMethodPopup();
  const gui::FocusByCode by_code;
  gui::ShowPageNode(state.root.get(), nullptr);
}

void UpdateFromImage(ByteView image, ImageSource source, std::u16string_view lead) {
  UpdaterState& state = State();
  const Status loaded = LoadFlashDriverFromImage(image, source);
  LogUpdater("image of %zu bytes: flash driver %llx", image.size(), static_cast<unsigned long long>(loaded));
  // The firmware's own flash service refused the image before any of its code ran.
  if (loaded == Status::kSecurityViolation) {
    Tell(strings::kUpdateQuestionTitle, u"Selected file is not a proper BIOS!");
    return;
  }
  if (IsError(loaded)) {
    Tell(strings::kUpdateQuestionTitle, OwnText(strings::kUpdateNotUefi));
    return;
  }
  auto* protocol = LocateProtocol<efi::FlashUpdateProtocol>();
  const Status valid = ValidateBiosImage(image.data(), protocol ? Status::kSuccess : Status::kNotFound, protocol);
  if (IsError(valid)) {
    LogUpdater("validation %llx", static_cast<unsigned long long>(valid));
    Tell(strings::kUpdateQuestionTitle, u"Selected file is not a proper BIOS!");
    return;
  }
  const SelectedBiosInfo info = ReadSelectedBiosInfo().value_or(SelectedBiosInfo{});
  LogUpdater("selected model %s version %s date %s", info.model.c_str(), info.version.c_str(), info.date.c_str());
  ShowSelectedBiosInfo(info);
  std::u16string question =
      Sprintf(u"%s\n  Model: %a\n  Ver. %a\n  Date: %a", u"BIOS information:", info.model, info.version, info.date);
  if (!lead.empty()) question = std::u16string(lead) + u"\n" + question;
  if (question.size() > kMostQuestionCharacters) question.resize(kMostQuestionCharacters);
  uint8_t answer = 1;
  LogUpdater("asks %u", strings::kUpdateConfirm);
  (void)gui::ShowMessageBoxIdText(strings::kUpdateConfirm, question, MessageBoxType::kYesNo, &answer);
  LogUpdater("answer %u", answer);
  if (answer != 0) return;
  ShowOvFlashPage();
  OneUiPass();
  if (source == ImageSource::kStorage) {
    // The name shown is the image's own, whatever the file is called.
    ShowPath(Sprintf(u"%s%a-KOVA-%a.CAP", state.browser.path(), info.model, info.version));
  }
  std::u16string error;
  PageProgress progress;
  Status flashed = Status::kAborted;
  {
    const HeldInput held;
    state.programming = true;
    LogUpdater("programming");
    flashed = FlashBiosImage(image.data(), error, progress);
    state.programming = false;
  }
  LogUpdater("programmed %llx", static_cast<unsigned long long>(flashed));
  if (IsOk(flashed)) RunResetSequence();
  LogUpdater("update failed: %s", Narrow(error).c_str());
  (void)gui::ShowMessageBoxText(u"BIOS update failed!", error, MessageBoxType::kOk, nullptr);
  SetText(strings::kUpdateStatus, u" ", kStatus);
  SetProgressVisible(false);
  OneUiPass();
}

Status EnterOvFlash() {
  UpdaterState& state = State();
  if (state.root) {
    // Entered again while it shows (from the Tools tab behind it): it is already there.
    if (gui::GetFrontEnd().setup_page == state.root.get()) return Status::kSuccess;
    FreeOvFlashPage();
  }
  TakeRunningFirmware();
  state.usb_present = state.browser.Open();
  const auto items = ReadVariable(u"SIBoardItemControl", kBoardItemGuid);
  const bool read = items && items->data.size() >= kBoardItemSize;
  state.hide_image = read && items->data[kHideImageByte] != 0;
  state.internet = read && items->data[kInternetByte] == 1;
  state.method = UpdateMethod::kNone;
  state.progress_value = 0;
  BuildOvFlashPage();
  if (!state.root) return Status::kOutOfResources;
  ShowCurrentBiosInfo();
  ShowPath(state.browser.path().empty() ? u"fs0:\\" : state.browser.path());
  gui::FrontEndState& front = gui::GetFrontEnd();
  state.saved_page = front.setup_page;
  state.saved_focus = front.focused_descriptor;
  {
    const gui::FocusByCode by_code;
    gui::ShowPageNode(state.root.get(), nullptr);
  }
  SetProgressVisible(false);
  front.setup_page = state.root.get();
  front.focused_descriptor = nullptr;
  LogUpdater("shown with %zu drives, %zu entries, internet %u", state.browser.drives().size(),
             state.browser.entries().size(), state.internet ? 1u : 0u);
  FlashOnBootUpdate();
  if (state.internet && !InBootMode(efi::BootMode::kOnFlashUpdate) && !InBootMode(efi::BootMode::kInRecoveryMode)) {
    BuildUpdateMethodPage();
    if (state.method_root) {
      const gui::FocusByCode by_code;
      ItemNode* storage = gui::FindNodeByLayoutId(*state.method_root, kStorageButton);
      gui::ShowPageNode(state.method_root.get(), storage != nullptr ? storage->descriptor.get() : nullptr);
      LogUpdater("method popup");
    }
  }
  return WriteEnterOvUpdate(false);
}

void ExitOvFlash() {
  UpdaterState& state = State();
  if (state.programming || !state.root) return;
  if (Ask(strings::kUpdateQuestionTitle, strings::kUpdateLeave) != 0) {
    ShowOvFlashPage();
    return;
  }
  gui::FrontEndState& front = gui::GetFrontEnd();
  LogUpdater("left");
  if (InBootMode(efi::BootMode::kInRecoveryMode)) ColdReset();
  state.method = UpdateMethod::kNone;
  LeaveMethodPopup();
  if (state.saved_page != nullptr && state.saved_page != state.root.get()) {
    front.setup_page = state.saved_page;
    front.focused_descriptor = state.saved_focus;
    const gui::FocusByCode by_code;
    gui::ShowPageNode(state.saved_page, state.saved_focus);
  }
}

void FreeOvFlashPage() {
  UpdaterState& state = State();
  state.browser.Unbind();
  state.browser.Close();
  if (state.method_root) gui::ReleaseItemWidget(*state.method_root);
  if (state.root) gui::ReleaseItemWidget(*state.root);
  gui::FrontEndState& front = gui::GetFrontEnd();
  if (front.setup_page == state.root.get() && state.root) front.setup_page = state.saved_page;
  state.method_root.reset();
  state.root.reset();
  state.saved_page = nullptr;
  state.saved_focus = nullptr;
}

gui::ItemNode* OvFlashRoot() { return State().root.get(); }

}  // namespace kova::update
