/*
 * Keeps one current folder on a USB drive and turns row numbers from two bound list boxes into
 * moves through it. A commit on a list reaches ChooseDrive or Choose, which set the path, read the
 * folder through List and then call Relisted to redraw the nodes and tell the page. Row numbers
 * are positions in the drive list or in the entries, so the options callbacks and the commit
 * callbacks must count in the same order.
 */
#include "update/pages/file_browser.h"

#include <utility>

#include "common/wide_format.h"
#include "gui/items/widget_factory.h"

namespace kova::update {
namespace {

using gui::DirectoryEntry;

constexpr std::u16string_view kUp = u"..";

// The option value as two bytes, low byte first: row 300 (0x012C) becomes 2C 01.
Bytes IndexBytes(size_t index) { return Bytes{static_cast<uint8_t>(index), static_cast<uint8_t>(index >> 8)}; }

bool Fits(size_t characters) { return characters <= FileBrowser::kMostPathCharacters; }

}  // namespace

std::u16string DirectoryLine(const DirectoryEntry& entry) {
  const efi::Time& t = entry.modified;
  const std::u16string time = Sprintf(u"%02d/%02d/%d %02d:%02d", t.month, t.day, t.year, t.hour, t.minute);
  if (entry.is_directory) return Sprintf(u"%s          %s        %s", time, u"<DIR>", entry.name);
  return Sprintf(u"%s     %10d        %s", time, static_cast<uint32_t>(entry.size), entry.name);
}

// "fs3:\FW\" loses its last backslash, the next one is found at 4, and the first 5 characters
// stay: "fs3:\". The result keeps its closing backslash, because Choose appends names directly to
// the path.
std::u16string ParentFolder(std::u16string_view path) {
  std::u16string parent(path);
  if (!parent.empty() && parent.back() == u'\\') parent.pop_back();
  const size_t cut = parent.rfind(u'\\');
  // The root of a drive has no backslash before its own: it stays.
  if (cut == std::u16string::npos) return std::u16string(path);
  parent.resize(cut + 1);
  return parent;
}

FileBrowser::FileBrowser(std::u16string pattern1, std::u16string pattern2)
    : patterns_{std::move(pattern1), std::move(pattern2)} {}

// The callbacks set by Bind capture this object, so they have to leave the nodes before it dies.
FileBrowser::~FileBrowser() { Unbind(); }

bool FileBrowser::Open() {
  volumes_ = {};
  entries_.clear();
  path_.clear();
  drive_ = 0;
  if (!gui::ScanUsbFileSystems(volumes_) || volumes_.usb.empty()) {
    volumes_ = {};
    return false;
  }
  path_ = volumes_.usb.front().name;
  current_ = 0;
  // A root that does not list still counts as opened: the result tells whether there is a drive,
  // and the entries are then empty.
  List();
  return true;
}

void FileBrowser::Close() { volumes_ = {}; }

BrowserChoice FileBrowser::ChooseDrive(size_t index) {
  if (index >= volumes_.usb.size()) return {};
  drive_ = index;
  current_ = 0;
  path_ = volumes_.usb[index].name;
  const bool listed = List();
  Relisted();
  return {listed ? BrowserChoice::Kind::kListed : BrowserChoice::Kind::kNoFolder, path_, {}};
}

// Leaves the highlighted row and the bound nodes alone; callers that change the folder reset
// current_ and call Relisted themselves.
bool FileBrowser::List() {
  auto listing = gui::ListDirectory(volumes_, path_, patterns_[0], patterns_[1]);
  if (!listing) {
    entries_.clear();
    return false;
  }
  entries_ = std::move(*listing);
  return true;
}

BrowserChoice FileBrowser::Choose(size_t index) {
  // The list on the screen may be older than the folder: the entry is taken from the folder as it is now.
  if (!List()) {
    Relisted();
    return {BrowserChoice::Kind::kNoFolder, path_, {}};
  }
  if (index >= entries_.size()) {
    Relisted();
    return {};
  }
  // A copy, since the List() further down replaces the vector that holds the entry.
  const DirectoryEntry entry = entries_[index];
  if (entry.is_directory) {
    std::u16string next = entry.name == kUp ? ParentFolder(path_) : path_ + entry.name + u"\\";
    // Tested before path_ changes, so a folder that is too deep leaves the browser where it was.
    if (!Fits(next.size())) return {BrowserChoice::Kind::kTooLong, path_, entry};
    path_ = std::move(next);
    current_ = 0;
    const bool listed = List();
    Relisted();
    return {listed ? BrowserChoice::Kind::kListed : BrowserChoice::Kind::kNoFolder, path_, entry};
  }
  current_ = index;
  std::u16string file = path_ + entry.name;
  if (!Fits(file.size())) return {BrowserChoice::Kind::kTooLong, path_, entry};
  return {BrowserChoice::Kind::kFile, std::move(file), entry};
}

std::vector<std::u16string> FileBrowser::Lines() const {
  std::vector<std::u16string> lines;
  lines.reserve(entries_.size());
  for (const DirectoryEntry& entry : entries_) lines.push_back(DirectoryLine(entry));
  return lines;
}

void FileBrowser::Bind(gui::ItemNode& drive_list, gui::ItemNode& file_list, FileBrowserHandlers handlers) {
  Unbind();
  drive_list_ = &drive_list;
  file_list_ = &file_list;
  handlers_ = std::move(handlers);
  for (gui::ItemNode* node : {drive_list_, file_list_}) {
    // The callbacks live in the descriptor, so a node without one gets a plain one first.
    if (!node->descriptor) {
      node->SetDescriptor(std::make_unique<gui::ItemDescriptor>(gui::ItemKind::kStatic, gui::item_code::kFixedText));
    }
    node->wants_action = true;
    node->storage_kind = toolkit::ItemStorageKind::kOptionList;
    node->value_kind = toolkit::WidgetValueKind::kOption;
    node->descriptor->behaviour.cancel = [this](gui::ItemDescriptor&) {
      if (handlers_.cancel) handlers_.cancel();
      return true;
    };
  }
  gui::ItemBehaviour& drives = drive_list.descriptor->behaviour;
  drives.options = [this](const gui::ItemDescriptor&) -> toolkit::ValueRecord {
    toolkit::OptionList options;
    uint64_t index = 0;
    // The number stored with a label comes back as data->number on commit and must be the drive's
    // position in volumes_.usb.
    for (const auto& drive : volumes_.usb) options.options.push_back({drive.label, index++});
    return options;
  };
  drives.text = [this](const gui::ItemDescriptor&) { return std::optional<Bytes>(IndexBytes(drive_)); };
  drives.commit = [this](gui::ItemDescriptor&, const gui::WidgetEventData* data) {
    if (data != nullptr) ChooseDrive(data->number);
  };
  gui::ItemBehaviour& files = file_list.descriptor->behaviour;
  files.options = [this](const gui::ItemDescriptor&) -> toolkit::ValueRecord {
    toolkit::OptionList options;
    uint64_t index = 0;
    for (std::u16string& line : Lines()) options.options.push_back({std::move(line), index++});
    return options;
  };
  files.text = [this](const gui::ItemDescriptor&) {
    // A newer listing may be shorter than the remembered row; the highlight then falls back to the
    // first.
    return std::optional<Bytes>(IndexBytes(current_ < entries_.size() ? current_ : 0));
  };
  files.commit = [this](gui::ItemDescriptor&, const gui::WidgetEventData* data) {
    if (data == nullptr) return;
    const BrowserChoice choice = Choose(data->number);
    // Folder moves reach the page through `listed` instead; a name that is too long is reported to
    // neither handler.
    if (choice.kind == BrowserChoice::Kind::kFile && handlers_.file_chosen) handlers_.file_chosen(choice);
  };
}

// Also runs at the start of Bind and when nothing is bound, so null nodes are skipped.
void FileBrowser::Unbind() {
  for (gui::ItemNode* node : {drive_list_, file_list_}) {
    if (node == nullptr || !node->descriptor) continue;
    node->descriptor->behaviour = {};
  }
  drive_list_ = file_list_ = nullptr;
  handlers_ = {};
}

// The folder list needs new rows, the drive list just its selected text. The page's handler comes
// last, when path() and both lists already agree.
void FileBrowser::Relisted() {
  if (file_list_ != nullptr) {
    file_list_->Raise(gui::dirty::kFull);
    if (file_list_->HasWidget()) gui::ApplyItemDirtyLevel(*file_list_);
  }
  if (drive_list_ != nullptr) {
    drive_list_->Raise(gui::dirty::kText);
    if (drive_list_->HasWidget()) gui::ApplyItemDirtyLevel(*drive_list_);
  }
  if (handlers_.listed) handlers_.listed();
}

}  // namespace kova::update
