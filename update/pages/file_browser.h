#pragma once
// The file browser that the updater and the profile page share: the USB drives in one list, the chosen drive's
// current folder in another. The folder list holds every folder (".." among them) and the files whose names contain
// either of the page's two patterns (case-sensitive: ".cap" and ".CAP" list "A.cap" and "B.CAP", not "C.Cap").
// Choosing ".." goes up, a folder opens, and a file is handed to the page with its full path, "fs3:\FW\B.CAP".
//
// A page owns one browser and binds its two list-box nodes to it:
//
//   FileBrowser browser(u".cap", u".CAP");
//   if (browser.Open()) browser.Bind(*drive_list, *file_list, {.file_chosen = OnFile, .cancel = Leave,
//                                                               .listed = ShowPath});
//
// Every choice lists the folder again before it acts, so an index of a listing that went stale (a stick pulled, a
// file deleted) reaches nothing; a listing that fails empties the list. A path never grows beyond 349 characters.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "gui/items/item_tree.h"
#include "gui/session/usb_volumes.h"

namespace kova::update {

struct BrowserChoice {
  enum class Kind {
    kNothing,   // an index beyond the folder as it is now
    kListed,    // a folder was opened or left; the list shows it
    kFile,      // `path` is the file's full path
    kTooLong,   // the folder or file name does not fit the path
    kNoFolder,  // the folder does not open (the drive is gone): the list is empty
  };
  Kind kind = Kind::kNothing;
  std::u16string path;
  gui::DirectoryEntry entry;
};

// What the page does with the browser's events; each part is optional.
struct FileBrowserHandlers {
  // A file was chosen in the folder list.
  std::function<void(const BrowserChoice&)> file_chosen;
  // ESC on either list.
  std::function<void()> cancel;
  // The folder list shows a new listing (the page shows `path()`).
  std::function<void()> listed;
};

class FileBrowser {
 public:
  // The longest path: 350 UTF-16 units with the terminator.
  static constexpr size_t kMostPathCharacters = 349;

  FileBrowser(std::u16string pattern1, std::u16string pattern2);
  ~FileBrowser();
  FileBrowser(const FileBrowser&) = delete;
  FileBrowser& operator=(const FileBrowser&) = delete;

  // Finds the USB drives and opens the root of the first one; false when there is none. The browser keeps a
  // volume list of its own, which other pages' scans leave alone.
  bool Open();
  // Forgets the drives; the lists stay as they are until the page goes.
  void Close();
  bool has_drives() const { return !volumes_.usb.empty(); }
  const std::vector<gui::UsbVolumeList::UsbEntry>& drives() const { return volumes_.usb; }
  // For opening the chosen file: gui::OpenFileOnVolume(browser.volumes(), choice.path, mode).
  const gui::UsbVolumeList& volumes() const { return volumes_; }

  // Opens the root of drive n of `drives()`; kNothing for an index beyond them.
  BrowserChoice ChooseDrive(size_t index);
  // Lists the current folder again; false (with an empty list) when it does not open.
  bool List();
  // Acts on entry n of the folder as it is now (listed again first).
  BrowserChoice Choose(size_t index);

  // "fs3:\FW\": the drive's own name and the folders below it, always ending in a backslash.
  const std::u16string& path() const { return path_; }
  const std::vector<gui::DirectoryEntry>& entries() const { return entries_; }
  // The folder list's lines, "07/14/2020 09:30          <DIR>        FW" and "07/14/2020 09:30       1024 A.CAP".
  std::vector<std::u16string> Lines() const;

  // Connects a page's drive list and folder list (list-box nodes of its tree): the lists then show the drives and
  // the folder, follow every choice, and report to the handlers. The nodes must outlive the binding (Unbind, or
  // the browser's end).
  void Bind(gui::ItemNode& drive_list, gui::ItemNode& file_list, FileBrowserHandlers handlers);
  void Unbind();
  // The folder list's node when bound (pages focus it).
  gui::ItemNode* file_list() const { return file_list_; }
  gui::ItemNode* drive_list() const { return drive_list_; }

 private:
  void Relisted();

  std::u16string patterns_[2];
  gui::UsbVolumeList volumes_;
  size_t drive_ = 0;
  std::u16string path_;
  std::vector<gui::DirectoryEntry> entries_;
  // The row that the folder list highlights: the one chosen last, the first of a folder just opened.
  size_t current_ = 0;
  gui::ItemNode* drive_list_ = nullptr;
  gui::ItemNode* file_list_ = nullptr;
  FileBrowserHandlers handlers_;
};

// One line of the folder list.
std::u16string DirectoryLine(const gui::DirectoryEntry& entry);
// The folder above `path` ("fs3:\FW\" gives "fs3:\"); the root of a drive stays where it is.
std::u16string ParentFolder(std::u16string_view path);

}  // namespace kova::update
