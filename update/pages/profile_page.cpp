/*
 * Runs the full-screen page on which settings profiles are saved to a USB drive and loaded from
 * it, and a text listing is written. LaunchProfilePage opens the file browser, builds the item
 * tree and stays in a DialogRun until ExitProfilePage closes it; meanwhile keys arrive in OnKey,
 * and the browser calls LoadProfile, ShowListed or ExitProfilePage. The functions share one static
 * PageState, so a second launch during a run is refused. The board's callback makes and takes the
 * profile's bytes, which this code does not interpret. The tree outlives the run and goes with
 * FreeProfilePage.
 */
#include "update/pages/profile_page.h"

#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "common/wide_format.h"
#include "engine/hii/hii_protocols.h"
#include "engine/hii/hii_strings.h"
#include "gui/board/board_info.h"
#include "gui/dialogs/dialog_run.h"
#include "gui/dialogs/edit_box.h"
#include "gui/dialogs/message_box.h"
#include "gui/dialogs/page_return.h"
#include "gui/items/layout_table.h"
#include "gui/items/widget_factory.h"
#include "gui/session/usb_volumes.h"
#include "gui/theme/colours.h"
#include "gui/theme/images.h"
#include "gui/theme/metrics.h"
#include "gui/theme/styles.h"
#include "kova/build_settings.h"
#include "kova/string_ids.h"
#include "platform/efi/flash_update.h"
#include "platform/efi/simple_text_input.h"
#include "platform/efi/system_table.h"
#include "platform/firmware.h"
#include "platform/hardware.h"
#include "platform/pool.h"
#include "platform/protocol.h"
#include "platform/variable.h"
#include "toolkit/controls/list_box.h"
#include "toolkit/core/ui_app.h"
#include "update/pages/file_browser.h"
#include "update/pages/profile_listing.h"

namespace kova::update {
namespace {

namespace wc = gui::widget_class;
namespace item_code = gui::item_code;
using gui::ItemDescriptor;
using gui::ItemNode;
using gui::LayoutRow;
using gui::MessageBoxType;
using gui::StyleList;
using gui::WidgetEventData;
using Kind = toolkit::WidgetValueKind;

// Each value ties a row of kLayout to its row in kStyles and is what Node() looks up, so a new
// item needs an entry in all three places.
enum PageNode : uint32_t {
  kRoot = 700416,
  kBackground = 700417,
  kAbout = 700418,
  kWordMark = 700419,
  kTitle = 700420,
  kFlashBullet = 700421,
  kFlashLabel = 700422,
  kModel = 700423,
  kVersion = 700424,
  kDate = 700425,
  kFilePath = 700426,
  kDriveHeading = 700427,
  kFolderHeading = 700428,
  kDrivePanel = 700429,
  kFolderPanel = 700430,
  kDriveList = 700431,
  kFolderList = 700432,
  kHelpPanel = 700433,
  kHelpIcon = 700434,
  kHelpHeading = 700435,
  kKeyHelp = 700436,
  kExitPanel = 700437,
  kExitButton = 700438,
};

constexpr uint32_t kPageRootCode = 0x41007;
constexpr uint32_t kListCode = 0x10029;
constexpr uint32_t kButtonCode = 0x10015;

// A row begins with its own node and its parent. Containers come before the items they hold, as
// kDrivePanel before kDriveList, and the root has parent 0.
constexpr LayoutRow kLayout[] = {
    {kRoot, 0, wc::kPageContainer, kRoot, 0, Kind::kNone, kPageRootCode},
    {kBackground, kRoot, wc::kImage, kBackground},
    {kWordMark, kRoot, wc::kImage, kWordMark},
    {kTitle, kRoot, wc::kImage, kTitle},
    {kAbout, kRoot, wc::kTextLabel, kAbout, strings::kProfileAbout, Kind::kText, item_code::kFixedText},
    {kFlashBullet, kRoot, wc::kImage, kFlashBullet},
    {kFlashLabel, kRoot, wc::kTextLabel, kFlashLabel, strings::kProfileFlash, Kind::kText, item_code::kFixedText},
    {kModel, kRoot, wc::kTextLabel, kModel, strings::kProfileModel, Kind::kText, item_code::kFixedText},
    {kVersion, kRoot, wc::kTextLabel, kVersion, strings::kProfileVersion, Kind::kText, item_code::kFixedText},
    {kDate, kRoot, wc::kTextLabel, kDate, strings::kProfileDate, Kind::kText, item_code::kFixedText},
    {kFilePath, kRoot, wc::kTextLabel, kFilePath, strings::kProfileFilePath, Kind::kText, item_code::kFixedText},
    {kDriveHeading, kRoot, wc::kTextLabel, kDriveHeading, strings::kProfileDrive, Kind::kText, item_code::kFixedText},
    {kFolderHeading, kRoot, wc::kTextLabel, kFolderHeading, strings::kProfileFolder, Kind::kText,
     item_code::kFixedText},
    {kDrivePanel, kRoot, wc::kPageContainer, kDrivePanel},
    {kFolderPanel, kRoot, wc::kPageContainer, kFolderPanel},
    {kDriveList, kDrivePanel, wc::kListBox, kDriveList, 0, Kind::kOption, kListCode},
    {kFolderList, kFolderPanel, wc::kListBox, kFolderList, 0, Kind::kOption, kListCode},
    {kHelpPanel, kRoot, wc::kPageContainer, kHelpPanel},
    {kHelpIcon, kHelpPanel, wc::kImage, kHelpIcon},
    {kHelpHeading, kHelpPanel, wc::kTextLabel, kHelpHeading, strings::kProfileHelp, Kind::kText, item_code::kFixedText},
    {kKeyHelp, kHelpPanel, wc::kTextLabel, kKeyHelp, strings::kProfileKeyHelp, Kind::kText, item_code::kFixedText},
    {kExitPanel, kRoot, wc::kPageContainer, kExitPanel},
    {kExitButton, kExitPanel, wc::kPushButton, kExitButton, strings::kProfileExit, Kind::kText, kButtonCode},
};

using gui::Attr;
using gui::Background;
using gui::Fill;
using gui::FontSize;
using gui::Image;
using gui::Join;
using gui::Outline;
using gui::Place;
using gui::TextColour;
using namespace gui::theme;  // NOLINT(google-build-using-namespace): the table reads as the page it makes

// The look shared by both lists, which differ only in size. A list sits at 0, 0 of its panel, so
// moving one means changing the panel's place, and resizing means changing both.
constexpr auto List(int32_t width, int32_t height) {
  return Join(
      Place(0, 0, width, height), TextLook(kLabel, kSmallSize), kControlLook,
      std::array{Attr(toolkit::attr::kListTextColour, kValue), Attr(toolkit::attr::kListBackground, kBand),
                 Attr(toolkit::attr::kListFocusedTextColour, kOnAccent),
                 Attr(toolkit::attr::kListFocusedBackground, kAccent), Attr(toolkit::attr::kListOverTextColour, kValue),
                 Attr(toolkit::attr::kListOverBackground, kRaised),
                 // The rows have their own grey; an empty folder shows the page through its frame.
                 Attr(toolkit::attr::kDrawFill, 0)});
}
constexpr auto Line(int32_t x, int32_t y, int32_t width, uint32_t colour, uint32_t size = kBodySize) {
  return Join(Place(x, y, width, static_cast<int32_t>(size) + 8), std::array{TextColour(colour), FontSize(size)});
}

constexpr auto kFullScreen = Place(0, 0, 1024, 768);
constexpr auto kBackgroundLook = Join(kFullScreen, std::array{Background(kGround), Image(kBackgroundImage)});
constexpr auto kWordMarkLook = Join(Place(19, 15, 67, 14), std::array{Image(kWordMarkImage)});
constexpr auto kTitleLook = Join(Place(105, 14, 360, 19), std::array{Image(kTitleImage)});
constexpr auto kAboutLook = Line(47, 70, 900, kLabel);
constexpr auto kBulletLook = Join(Place(47, 108, 17, 17), std::array{Image(kUpdaterBulletIcon)});
constexpr auto kFlashLook = Line(69, 105, 300, kAccent);
constexpr auto kModelLook = Line(105, 135, 250, kValue);
constexpr auto kVersionLook = Line(365, 135, 250, kValue);
constexpr auto kDateLook = Line(818, 135, 180, kValue);
constexpr auto kFilePathLook = Line(47, 175, 930, kLabel);
constexpr auto kDriveHeadingLook = Line(80, 206, 200, kHeading);
constexpr auto kFolderHeadingLook = Line(315, 206, 200, kHeading);
// The lists end above the help panel.
constexpr int32_t kListTop = 230;
// From 230, this panel ends at 410 and the folder panel at 460, both clear of the help panel that
// starts at 585.
constexpr auto kDrivePanelLook = Place(90, kListTop, 180, 180);
// The right edge is 320 + 660 = 980, the same as that of the help panel (40 + 940) and the Exit
// button (860 + 120).
constexpr auto kFolderPanelLook = Place(320, kListTop, 660, 230);
constexpr auto kDriveListLook = List(180, 180);
constexpr auto kFolderListLook = List(660, 230);
constexpr auto kHelpPanelLook = Join(Place(40, 585, 940, 105), std::array{Background(kBand)});
constexpr auto kHelpIconLook = Join(Place(12, 8, 26, 26), std::array{Image(gui::theme::kHelpIcon)});
constexpr auto kHelpHeadingLook = Line(46, 10, 300, kAccent);
// Placed within the help panel: 36 + 64 = 100 keeps the text inside its height of 105.
constexpr auto kKeyHelpLook = Join(Place(46, 36, 880, 64), std::array{TextColour(kLabel), FontSize(kSmallSize)});
constexpr auto kExitPanelLook = Place(860, 30, 120, 35);
constexpr auto kExitButtonLook =
    Join(Place(0, 0, 120, 35), ButtonText(120, kBodySize, kValue), kAccentButtonLook,
         std::array{Outline(toolkit::kLookNormal, kControlOutline), Fill(toolkit::kLookNormal, kControlFill)});

// Rows are matched by node, not by position. The whole table is applied even when BuildProfilePage
// has dropped the word mark, so that row may have no item to style.
constexpr StyleList kStyles[] = {
    {kRoot, kFullScreen},
    {kBackground, kBackgroundLook},
    {kWordMark, kWordMarkLook},
    {kTitle, kTitleLook},
    {kAbout, kAboutLook},
    {kFlashBullet, kBulletLook},
    {kFlashLabel, kFlashLook},
    {kModel, kModelLook},
    {kVersion, kVersionLook},
    {kDate, kDateLook},
    {kFilePath, kFilePathLook},
    {kDriveHeading, kDriveHeadingLook},
    {kFolderHeading, kFolderHeadingLook},
    {kDrivePanel, kDrivePanelLook},
    {kFolderPanel, kFolderPanelLook},
    {kDriveList, kDriveListLook},
    {kFolderList, kFolderListLook},
    {kHelpPanel, kHelpPanelLook},
    {kHelpIcon, kHelpIconLook},
    {kHelpHeading, kHelpHeadingLook},
    {kKeyHelp, kKeyHelpLook},
    {kExitPanel, kExitPanelLook},
    {kExitButton, kExitButtonLook},
};

// The small word mark goes when the board puts its own there (byte 9 of "SIBoardItemControl", as on every page).
constexpr uint32_t kBoardMarkRows[] = {kWordMark};
constexpr efi::Guid kBoardItemControlGuid = {
    0x0024FD50, 0x3BC1, 0x436C, {0xBD, 0xDD, 0x2C, 0x92, 0x51, 0x5C, 0x12, 0x85}};
// Counted from 0, so the variable must hold at least 10 bytes for this one to be read.
constexpr size_t kBoardMarkByte = 9;

// A mask of two bits of the key's shift state; OnKey accepts either of them.
constexpr uint32_t kControlKeys = 0x00C;
// Counts only what the user types. With the suffixes added, a file name has at most 24 characters
// for a profile (".PRF") and 32 for a listing ("_setting.txt").
constexpr size_t kNameCharacters = 20;
// Larger files are no profiles of any board.
constexpr uint64_t kMostProfileBytes = 1 << 20;

// What the page keeps between calls. `run` points to a local of LaunchProfilePage and is set only
// while the page runs, so it also serves as the "already running" mark. `root` stays after the
// run, until FreeProfilePage.
struct PageState {
  FileBrowser browser{u".prf", u".PRF"};
  board::ProfileCallback callback = nullptr;
  std::unique_ptr<ItemNode> root;
  gui::DialogRun* run = nullptr;
  std::u16string model, version, date;
  // Set when a load changed the settings: the pages behind show them once the page goes.
  bool settings_changed = false;
};
// The state is made at the first call and is the same object for every caller, which is how the
// handlers without captures reach it.
PageState& Page() {
  static PageState state;
  return state;
}

// A string that cannot be fetched shows as empty text and is not treated as an error.
std::u16string OwnText(efi::StringId id) { return engine::FetchHiiString(engine::kOwnPackageList, id).value_or(u""); }

// Copies char by char without decoding, so it suits ASCII text only.
std::u16string Wide(std::string_view text) { return std::u16string(text.begin(), text.end()); }

void Notice(efi::StringId title, efi::StringId text) {
  (void)gui::ShowMessageBoxIds(title, text, MessageBoxType::kOk, nullptr);
}

// Only an answer of 0 is a yes. The answer starts at 1, and a box that fails to show counts as no,
// so nothing is loaded or left without consent.
bool Ask(efi::StringId title, efi::StringId text) {
  uint8_t answer = 1;
  return IsOk(gui::ShowMessageBoxIds(title, text, MessageBoxType::kYesNo, &answer)) && answer == 0;
}

// Null before the tree is built, after it is freed, or when the layout has no such row.
ItemNode* Node(uint32_t id) { return Page().root ? gui::FindNodeByLayoutId(*Page().root, id) : nullptr; }

// Does nothing for an item without a widget, so it may be called before the page is on screen.
void Refresh(uint32_t id) {
  if (ItemNode* node = Node(id); node != nullptr && node->HasWidget()) {
    node->Raise(gui::dirty::kText);
    gui::ApplyItemDirtyLevel(*node);
  }
}

// A label that shows its own string followed by a text of the moment.
void ShowAfter(ItemNode& node, std::u16string (*text)()) {
  // The text is put together at each call of this function, so the label follows the page's state.
  // Only the function pointer is captured, which stays valid for the whole program.
  node.descriptor->behaviour.text = [text](const ItemDescriptor& d) {
    return std::optional(gui::TextBytes(OwnText(d.string_id) + text()));
  };
}

// Close only ends the run: the clean-up follows in LaunchProfilePage once Run returns. Answering
// no leaves the page as it is.
void ExitProfilePage() {
  if (!Ask(strings::kProfileExitQuery, strings::kProfileExitText)) return;
  if (gui::DialogRun* run = Page().run) run->Close();
}

// The folder list's rows are made anew with each listing: the focused list lights its current row again.
void ShowListed() {
  // The path label is refreshed first, since the folder shown may have changed with the listing.
  Refresh(kFilePath);
  ItemNode* list = Page().browser.file_list();
  auto* box = list != nullptr ? static_cast<toolkit::CListBox*>(list->control.get()) : nullptr;
  // Only a focused list is lit, so that a new listing does not mark a row while the focus is
  // elsewhere.
  if (box != nullptr && box->is_focused()) box->HighlightSelected();
}

// Lists the folder again and shows it: a new file is there at once.
void ListProfileDirectory() {
  FileBrowser& browser = Page().browser;
  (void)browser.List();
  // The rows are redrawn whether or not the listing succeeded, but only if the list is bound and
  // has its widget.
  if (ItemNode* list = browser.file_list(); list != nullptr && list->HasWidget()) {
    list->Raise(gui::dirty::kFull);
    gui::ApplyItemDirtyLevel(*list);
  }
  ShowListed();
}

void LoadProfile(const std::u16string& path);

// The name typed for a new file; none when the user cancelled or typed nothing.
std::optional<std::u16string> AskName(efi::StringId prompt) {
  // One place more than the user may type, for the terminating 0 that the conversion to a string
  // below relies on.
  std::array<char16_t, kNameCharacters + 1> buffer{};
  if (IsError(gui::ShowEditBox(engine::kOwnPackageList, strings::kProfileTitle, prompt, buffer))) return std::nullopt;
  std::u16string name(buffer.data());
  if (name.empty()) return std::nullopt;
  return name;
}

// The folder's path with a file name, or none when it would not fit.
std::optional<std::u16string> PathOf(std::u16string_view name) {
  // The name is added with no separator between, so the browser's path has to end with one. The
  // limit applies to the whole path, suffix included.
  std::u16string path = Page().browser.path() + std::u16string(name);
  if (path.size() > FileBrowser::kMostPathCharacters) return std::nullopt;
  return path;
}

// The string kProfileSavedIn is a format that takes the path as its argument, so every translation
// must keep that one placeholder.
void ShowSaved(const std::u16string& path) {
  const std::u16string text = Sprintf(OwnText(strings::kProfileSavedIn), path);
  (void)gui::ShowMessageBoxIdText(strings::kProfileSaved, text, MessageBoxType::kOk, nullptr);
}

void ShowNtfs() { Notice(strings::kProfileNtfsTitle, strings::kProfileNtfs); }

// The path is narrowed character by character, which suits ASCII names, and the line is cut at 159
// characters to fit the buffer.
void Log(const char* what, const std::u16string& path) {
  char line[160];
  snprintf(line, sizeof line, "kova-setup: profile %s %s\n", what, std::string(path.begin(), path.end()).c_str());
  DebugLog(line);
}

// Writes a profile or a listing to the stick and tells the user how it went: a volume that cannot be written (NTFS)
// has its own text.
void WriteAndTell(const std::u16string& path, ByteView data, const char* what) {
  const Status written = gui::WriteNewFile(Page().browser.volumes(), path, data);
  // Tested before the general case, because kNotFound is an error too and would otherwise get the
  // common failure text.
  if (written == Status::kNotFound) {
    ShowNtfs();
  } else if (IsError(written)) {
    Notice(strings::kProfileTitle, strings::kProfileSaveFailed);
  } else {
    Log(what, path);
    ShowSaved(path);
  }
}

// The board's image of the settings; none when it made none.
std::optional<PoolPtr<uint8_t>> ProfileImage(uint64_t& size) {
  // The callback fills in both the size and the buffer's address. `size` means something to the
  // caller only when an image is returned.
  board::ProfileCallback callback = Page().callback;
  if (callback == nullptr) return std::nullopt;
  void* buffer = nullptr;
  size = 0;
  const int64_t result = callback(static_cast<uint64_t>(board::ProfileMode::kSave), &size, &buffer);
  // The buffer is taken over before the result is looked at, so it is freed on the failing returns
  // as well.
  PoolPtr<uint8_t> image(static_cast<uint8_t*>(buffer));
  // All three must hold: the board's saved answer, a buffer and a size above 0. Otherwise no file
  // is touched.
  if (result != board::profile_result::kSaved || buffer == nullptr || size == 0) return std::nullopt;
  return image;
}

// F2: a new profile. The image comes first, so that a board that makes none leaves an old file as it was.
void SaveProfile() {
  const auto name = AskName(strings::kProfileSaveQuery);
  // A cancelled or empty name ends quietly, with no message.
  if (!name) return;
  const auto path = PathOf(*name + u".PRF");
  uint64_t size = 0;
  // The board is not asked for an image when the path does not fit; both cases then share the one
  // failure notice.
  auto image = path ? ProfileImage(size) : std::nullopt;
  if (!image) {
    Notice(strings::kProfileTitle, strings::kProfileSaveFailed);
    return;
  }
  // The view only borrows the bytes: `image` has to live until the write is done and frees them
  // when this function returns.
  WriteAndTell(*path, ByteView(image->get(), size), "saved");
}

// Ctrl+F2: the listing of the settings.
void ExportSettings() {
  const auto name = AskName(strings::kProfileExportQuery);
  if (!name) return;
  efi::Time now{};
  // Without runtime services the time stays all zero and the listing is stamped "[00/00/00
  // 00:00:00]"; the export goes on regardless.
  if (efi::RuntimeServices* runtime = GetRuntimeServices()) (void)runtime->get_time(&now, nullptr);
  const SettingsListing listing = ExportSettingsText(now);
  // No lines means no file, so the user gets a message and nothing on the drive changes.
  if (listing.file.empty()) {
    (void)gui::ShowMessageBoxIds(strings::kProfileTitle, strings::kNoChanges, MessageBoxType::kOk, nullptr);
    return;
  }
  const auto path = PathOf(*name + u"_setting.txt");
  if (!path) {
    Notice(strings::kProfileTitle, strings::kProfileSaveFailed);
    return;
  }
  WriteAndTell(*path, listing.file, "listing");
}

// Any answer that is not named here, including codes a board adds of its own, gets the general
// failure text.
efi::StringId LoadAnswerText(int64_t result) {
  switch (result) {
    case board::profile_result::kLoaded:
      return strings::kProfileLoaded;
    case board::profile_result::kDamaged:
      return strings::kProfileLoadDamaged;
    case board::profile_result::kOtherPlatform:
      return strings::kProfileLoadOtherPlatform;
    case board::profile_result::kOtherProcessor:
      return strings::kProfileLoadOtherProcessor;
    default:
      return strings::kProfileLoadFailed;
  }
}

// Enter on a profile: asks, reads it whole and hands it to the board.
void LoadProfile(const std::u16string& path) {
  // The question comes before the file is opened, so a no costs nothing and leaves the settings
  // alone.
  if (!Ask(strings::kProfileTitle, strings::kProfileLoadQuery)) return;
  std::optional<File> file = gui::OpenFileOnVolume(Page().browser.volumes(), path, efi::kFileModeRead);
  // A file that did not open is turned into a failed read, so that the one test below covers both.
  auto bytes = file ? file->ReadAll(kMostProfileBytes) : Result<PoolBuffer>(Status::kNotFound);
  // Closed whether or not the read succeeded, and before the board starts its work, which needs
  // only the bytes in memory.
  if (file) file->Close();
  if (!bytes || Page().callback == nullptr) {
    Notice(strings::kProfileTitle, strings::kProfileReadFailed);
    return;
  }
  // The callback takes pointers to the size and the address, so it gets local copies. `bytes`
  // keeps the ownership and must outlive the call.
  uint64_t size = bytes->size();
  void* buffer = bytes->data();
  const int64_t result = Page().callback(static_cast<uint64_t>(board::ProfileMode::kLoad), &size, &buffer);
  char line[96];
  snprintf(line, sizeof line, "kova-setup: profile load answered %lld\n", static_cast<long long>(result));
  DebugLog(line);
  // Only ever set here, never cleared: a later load that fails must not hide that an earlier one
  // changed the settings.
  if (result == board::profile_result::kLoaded) Page().settings_changed = true;
  Notice(strings::kProfileTitle, LoadAnswerText(result));
}

// Works from the scan code of the application's current key, as ESC and F2 have one and the
// character passed in is of no use for them. Other keys return false and are left to others.
bool OnKey(ItemDescriptor&, char16_t) {
  const toolkit::KeyRecord& key = toolkit::GetUiApp().current_key();
  if (key.scan_code == efi::scan::kEsc) {
    ExitProfilePage();
    return true;
  }
  if (key.scan_code != efi::scan::kF2) return false;
  // Control is tested within F2, so plain F2 saves and F2 with either control key exports.
  if ((key.shift_state & kControlKeys) != 0) {
    ExportSettings();
  } else {
    SaveProfile();
  }
  // Done after a cancelled or failed save too: the folder is simply read again, whatever the
  // outcome.
  ListProfileDirectory();
  return true;
}

// The null test is needed because a string view must not be made from a null pointer.
std::u16string Ascii(const char* text) { return text != nullptr ? Wide(text) : std::u16string(); }

// What the running firmware says of itself; the build's own identity when no flash service answers.
void TakeRunningFirmware() {
  PageState& page = Page();
  // The build's identity goes in first and is replaced as a whole further down, so the three
  // labels do not mix the two sources.
  page.model = Wide(settings::kModel);
  page.version = Wide(settings::kVersion);
  page.date = Wide(settings::kReleaseDate);
  const auto* flash = LocateProtocol<efi::FlashUpdateProtocol>();
  // The model decides whether the record is used at all; the other fields may be null and then
  // show as empty.
  if (flash == nullptr || flash->record == nullptr || flash->record->model == nullptr) return;
  const efi::FlashDataRecord& record = *flash->record;
  page.model = Ascii(record.model);
  // The two parts are joined with nothing between them: "5" and "27" would show as "527".
  page.version = Ascii(record.version_major) + Ascii(record.version_minor);
  page.date = Ascii(record.date);
}

// These are plain functions and not lambdas with state, as ShowAfter takes a function pointer. The
// leading space parts the value from the label's own text.
std::u16string ModelText() { return u" " + Page().model; }
std::u16string VersionText() { return u" " + Page().version; }
std::u16string DateText() { return Page().date; }
std::u16string PathText() { return Page().browser.path(); }

// A missing variable, or one too short to hold the byte, counts as no mark of the board's, and the
// page shows its own.
bool BoardShowsItsOwnMark() {
  auto variable = ReadVariable(u"SIBoardItemControl", kBoardItemControlGuid);
  return variable && variable->data.size() > kBoardMarkByte && variable->data[kBoardMarkByte] != 0;
}

void BuildProfilePage() {
  PageState& page = Page();
  // kLayout is constant, so both branches yield a vector of rows: one without the word mark, the
  // other a full copy.
  const std::vector<LayoutRow> rows = BoardShowsItsOwnMark() ? gui::RemoveRecordsById(kLayout, kBoardMarkRows)
                                                             : std::vector(std::begin(kLayout), std::end(kLayout));
  page.root = gui::BuildPageFromLayout(rows);
  // The caller tests the root again and reports the failure; nothing has been bound yet.
  if (!page.root) return;
  ItemNode& root = *page.root;
  root.wants_action = true;
  // Returns true even when the user answers no: the key has been dealt with and must not go on to
  // anything else.
  const auto escape = [](ItemDescriptor&) {
    ExitProfilePage();
    return true;
  };
  root.descriptor->behaviour.cancel = escape;
  root.descriptor->behaviour.key = OnKey;
  // These nodes are used without a null test, so their rows must stay in kLayout and out of
  // kBoardMarkRows.
  ShowAfter(*Node(kModel), ModelText);
  ShowAfter(*Node(kVersion), VersionText);
  ShowAfter(*Node(kDate), DateText);
  ShowAfter(*Node(kFilePath), PathText);
  ItemNode* exit = Node(kExitButton);
  exit->wants_action = true;
  exit->descriptor->behaviour.commit = [](ItemDescriptor&, const WidgetEventData*) { ExitProfilePage(); };
  // The browser works on these two nodes of the tree from here on, which is why FreeProfilePage
  // unbinds it before the tree goes.
  page.browser.Bind(*Node(kDriveList), *Node(kFolderList),
                    {.file_chosen = [](const BrowserChoice& choice) { LoadProfile(choice.path); },
                     .cancel = ExitProfilePage,
                     .listed = ShowListed});
  gui::ApplyStyleTable(root, kStyles);
}

}  // namespace

// Blocks until the page is left. Success means that the page was shown, not that anything was
// saved or loaded.
Status LaunchProfilePage(board::ProfileCallback callback) {
  PageState& page = Page();
  if (page.run != nullptr) return Status::kAlreadyStarted;
  // Drops the tree that the last run left behind, so that the page is built anew with the present
  // drives and firmware texts.
  FreeProfilePage();
  // Opened before anything is built: without a drive there is only the message to show and nothing
  // to undo.
  if (!page.browser.Open()) {
    (void)gui::ShowMessageBoxIds(strings::kProfileNoDriveTitle, strings::kProfileNoDrive, MessageBoxType::kOk, nullptr);
    return Status::kLoadError;
  }
  page.callback = callback;
  page.settings_changed = false;
  TakeRunningFirmware();
  BuildProfilePage();
  // The browser is open by now, so it has to be closed on this way out as well.
  if (!page.root) {
    page.browser.Close();
    return Status::kOutOfResources;
  }
  gui::FrontEndState& state = gui::GetFrontEnd();
  // Kept so that the page behind can be put back after the run; the profile page takes its place
  // in between.
  ItemNode* setup_page = state.setup_page;
  {
    // The block ends the run, and with it the DialogRun object, before the former page is put
    // back.
    gui::DialogRun run;
    page.run = &run;
    state.setup_page = page.root.get();
    Log("page on", page.browser.path());
    ItemNode* folders = page.browser.file_list();
    run.Run(*page.root, folders != nullptr ? folders->descriptor.get() : nullptr);
    // Cleared while the object still exists, so that ExitProfilePage and FreeProfilePage do not
    // meet a dangling pointer.
    page.run = nullptr;
  }
  state.setup_page = setup_page;
  // Done once, after the former page is back in place, however many profiles were loaded.
  if (page.settings_changed) {
    // As after loading defaults: the tuning preset and the O.C. settings came together, and the pages behind show
    // them.
    gui::SnapshotOcSettings();
    gui::RefreshMainPages();
  }
  // From here on a save or a load finds no callback and ends in its failure notice.
  page.callback = nullptr;
  page.browser.Close();
  return Status::kSuccess;
}

// Does nothing while the page runs, as Run is still working on the tree. Otherwise the order
// matters: the browser lets go of the list nodes, the widgets are released, and only then are the
// nodes destroyed. A repeated call finds no tree and does no harm.
void FreeProfilePage() {
  PageState& page = Page();
  if (page.run != nullptr) return;
  page.browser.Unbind();
  if (page.root) gui::ReleaseItemWidget(*page.root);
  page.root.reset();
}

// Not null after the page is left: the tree remains until it is freed or the next launch. A caller
// must not keep the pointer beyond that.
gui::ItemNode* ProfilePageRoot() { return Page().root.get(); }
// Refers to the browser's own string, so its content changes as the user moves through folders;
// copy it to keep a path.
const std::u16string& ProfilePath() { return Page().browser.path(); }

}  // namespace kova::update
