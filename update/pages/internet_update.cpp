/*
 * Runs the internet update popup: it brings up a DHCP, PPPoE or fixed-address link, finds the
 * server, reads the firmware index and downloads a newer image, which UpdateFromImage then takes
 * over. StartInternetUpdate is the entry; button handlers lead through ConnectAndQuery to
 * QueryBiosIndex and from there to DownloadAndFlash, while failures end in ShowResult. Everything
 * shares the single State() object, which outlives the widget tree. A link that came up stays up
 * after Cancel, so the next visit goes straight to the index; StopLink takes it down when the
 * bring-up, the index or the download fails.
 */
#include "update/pages/internet_update.h"

#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "common/wide_format.h"
#include "common/wide_text.h"
#include "gui/dialogs/progress_box.h"
#include "gui/items/item_tree.h"
#include "gui/items/layout_table.h"
#include "gui/items/widget_factory.h"
#include "gui/theme/colours.h"
#include "gui/theme/images.h"
#include "gui/theme/metrics.h"
#include "gui/theme/styles.h"
#include "kova/build_settings.h"
#include "kova/string_ids.h"
#include "platform/efi/guids.h"
#include "platform/event.h"
#include "platform/firmware.h"
#include "platform/pool.h"
#include "platform/protocol.h"
#include "platform/variable.h"
#include "toolkit/controls/edit_box.h"
#include "toolkit/controls/value_text.h"
#include "toolkit/core/ui_app.h"
#include "update/net/http_service.h"
#include "update/net/net_services.h"
#include "update/net/udp_session.h"
#include "update/pages/ov_flash_page.h"
#include "update/pages/page_setup.h"
#include "update/pages/popup_frame.h"

namespace kova::update {
namespace {

namespace wc = gui::widget_class;
namespace ic = gui::item_code;
using gui::ItemNode;
using gui::LayoutRow;
using gui::StyleList;
using Kind = toolkit::WidgetValueKind;

// Node ids of the popup's tree, many of them used as style ids too. The address rows have an
// enumerator just for their first label; the ids after it, up to 700524, are computed by the
// helpers below and must stay free.
enum InternetNode : uint32_t {
  kRoot = 700466,
  kScrim = 700467,
  kBand = 700468,
  kTypePanel = 700469,
  kTypeTitle = 700470,
  kTypeText = 700471,
  kTypeRule = 700472,
  kTypeRow = 700473,
  kDhcpButton = 700474,
  kPppoeButton = 700475,
  kFixedButton = 700476,
  kTypeNext = 700477,
  kTypeCancel = 700478,
  kPppoePanel = 700479,
  kPppoeTitle = 700480,
  kPppoeText = 700481,
  kPppoeRule = 700482,
  kAccountLabel = 700483,
  kAccountEdit = 700484,
  kPasswordLabel = 700485,
  kPasswordEdit = 700486,
  kPppoeBack = 700487,
  kPppoeOk = 700488,
  kFixedPanel = 700489,
  kFixedTitle = 700490,
  kFixedText = 700491,
  kFixedRule = 700492,
  kFirstAddressLabel = 700493,  // then per row: label, edit, dot, edit, dot, edit, dot, edit
  kFixedBack = 700527,
  kFixedOk = 700528,
  kDownloadPanel = 700529,
  kDownloadIcon = 700530,
  kDownloadNote = 700531,
  kDownloadLatest = 700532,
  kDownloadName = 700533,
  kDownloadQuestion = 700534,
  kDownloadWait = 700535,
  kDownloadOk = 700536,
  kDownloadCancel = 700537,
  kResultPanel = 700538,
  kResultTitle = 700539,
  kResultText = 700540,
  kResultOk = 700541,
};
// One label, four edits and three dots make the 8 ids of an address row.
constexpr uint32_t kRowNodes = 8;
constexpr uint32_t AddressLabel(uint32_t row) { return kFirstAddressLabel + row * kRowNodes; }
// Edits take the odd offsets after the label and dots the even ones: OctetEdit(2, 1) is 700493 +
// 16 + 1 + 2 = 700512, and the dot after it is 700513.
constexpr uint32_t OctetEdit(uint32_t row, uint32_t octet) { return AddressLabel(row) + 1 + 2 * octet; }
constexpr uint32_t OctetDot(uint32_t row, uint32_t dot) { return AddressLabel(row) + 2 + 2 * dot; }
static_assert(OctetEdit(0, 0) == 700494 && OctetEdit(3, 3) == 700524);
// Styles shared by many nodes get ids beyond the last node id, so they cannot meet a style that is
// named after its node.
constexpr uint32_t kOctetStyle = 700600;
constexpr uint32_t kDotStyle = 700601;
constexpr uint32_t kAddressLabelStyle = 700602;

// The panels that exclude one another. Both SwitchInternetPanel and HideAllPanels walk this list,
// so a panel left out of it would not be hidden with the others.
constexpr uint32_t kPanels[] = {kTypePanel, kPppoePanel, kFixedPanel, kDownloadPanel, kResultPanel};
// The order is also the order of the octets in the state: StartFixed reads row 0 as the station
// address, 1 as the mask, 2 as the gateway and 3 as the DNS server.
constexpr efi::StringId kAddressTexts[] = {strings::kFixedAddress, strings::kFixedMask, strings::kFixedGateway,
                                           strings::kFixedDns};
// The first octet of an address, a gateway or a server is at most 223: above it lie multicast and reserved ones.
constexpr uint32_t kMaskRow = 1;
constexpr uint32_t kMostFirstOctet = 223;
constexpr uint32_t kMostOctet = 255;
constexpr uint32_t MostOctet(uint32_t row, uint32_t octet) {
  return octet == 0 && row != kMaskRow ? kMostFirstOctet : kMostOctet;
}

// Item code of the first octet edit; the sixteen edits count up from it by row * 4 + octet, so the
// last one has 0x1004A.
constexpr uint32_t kOctetCodeFirst = 0x1003B;

// Styles shared by rows of several panels take style ids a fixed distance below the type panel's buttons: a back
// button the Next button's, an OK button the Cancel button's.
constexpr uint32_t kSharedStyleDistance = 1000;
// 700477 - 1000 = 699477, below all node ids of the popup; the OK style is 699478.
constexpr uint32_t kBackStyle = kTypeNext - kSharedStyleDistance;
constexpr uint32_t kOkStyle = kTypeCancel - kSharedStyleDistance;

// The table, in rows: the fixed part, then the 32 nodes of the address rows.
std::vector<LayoutRow> InternetLayout() {
  // Each row gives node id, parent id, widget class and style id, then optionally the string, the
  // value kind and the item code. Titles, texts and rules of the later panels name the type
  // panel's styles, which puts them at the same place in their own panel.
  std::vector<LayoutRow> rows = {
      {kRoot, 0, wc::kPopup, kRoot, 0, Kind::kNone, ic::kDialogRoot},
      {kScrim, kRoot, wc::kImage, kScrim},
      {kBand, kRoot, wc::kImage, kBand},
      {kTypePanel, kRoot, wc::kPageContainer, kTypePanel},
      {kTypeTitle, kTypePanel, wc::kTextLabel, kTypeTitle, strings::kNetworkConnection, Kind::kText, ic::kFixedText},
      {kTypeText, kTypePanel, wc::kTextLabel, kTypeText, strings::kConnectionTypeText, Kind::kText, ic::kFixedText},
      {kTypeRule, kTypePanel, wc::kImage, kTypeRule},
      {kTypeRow, kTypePanel, wc::kPageContainer, kTypeRow},
      {kDhcpButton, kTypeRow, wc::kPushButton, kDhcpButton, strings::kConnectionDhcp, Kind::kText,
       ic::kFixedTextAction},
      {kPppoeButton, kTypeRow, wc::kPushButton, kPppoeButton, strings::kConnectionPppoe, Kind::kText,
       ic::kFixedTextAction},
      {kFixedButton, kTypeRow, wc::kPushButton, kFixedButton, strings::kConnectionFixed, Kind::kText,
       ic::kFixedTextAction},
      {kTypeNext, kTypePanel, wc::kPushButton, kTypeNext, strings::kConnectionNext, Kind::kText, ic::kFixedTextAction},
      {kTypeCancel, kTypePanel, wc::kPushButton, kTypeCancel, strings::kConnectionCancel, Kind::kText,
       ic::kFixedTextAction},
      {kPppoePanel, kRoot, wc::kPageContainer, kPppoePanel},
      {kPppoeTitle, kPppoePanel, wc::kTextLabel, kTypeTitle, strings::kConnectionPppoe, Kind::kText, ic::kFixedText},
      {kPppoeText, kPppoePanel, wc::kTextLabel, kTypeText, strings::kPppoeText, Kind::kText, ic::kFixedText},
      {kPppoeRule, kPppoePanel, wc::kImage, kTypeRule},
      {kAccountLabel, kPppoePanel, wc::kTextLabel, kAccountLabel, strings::kPppoeAccount, Kind::kText, ic::kFixedText},
      {kAccountEdit, kPppoePanel, wc::kEditBox, kAccountEdit, 0, Kind::kText, ic::kNetworkAccount},
      {kPasswordLabel, kPppoePanel, wc::kTextLabel, kPasswordLabel, strings::kPppoePassword, Kind::kText,
       ic::kFixedText},
      {kPasswordEdit, kPppoePanel, wc::kEditBox, kPasswordEdit, 0, Kind::kPassword, ic::kNetworkPassword},
      {kPppoeBack, kPppoePanel, wc::kPushButton, kBackStyle, strings::kConnectionBack, Kind::kText,
       ic::kFixedTextAction},
      {kPppoeOk, kPppoePanel, wc::kPushButton, kOkStyle, strings::kConnectionOk, Kind::kText, ic::kFixedTextAction},
      {kFixedPanel, kRoot, wc::kPageContainer, kFixedPanel},
      {kFixedTitle, kFixedPanel, wc::kTextLabel, kTypeTitle, strings::kConnectionFixed, Kind::kText, ic::kFixedText},
      {kFixedText, kFixedPanel, wc::kTextLabel, kTypeText, strings::kFixedText, Kind::kText, ic::kFixedText},
      {kFixedRule, kFixedPanel, wc::kImage, kTypeRule},
  };
  // Four passes of eight nodes, pushed in the order that the id helpers count: label, then edit
  // and dot in turn.
  for (uint32_t row = 0; row < 4; ++row) {
    rows.push_back({AddressLabel(row), kFixedPanel, wc::kTextLabel, AddressLabel(row), kAddressTexts[row], Kind::kText,
                    ic::kFixedText});
    for (uint32_t octet = 0; octet < 4; ++octet) {
      rows.push_back({OctetEdit(row, octet), kFixedPanel, wc::kEditBox, OctetEdit(row, octet), 0, Kind::kU16,
                      kOctetCodeFirst + row * 4 + octet});
      // Dots stand between octets, so the fourth edit has none after it.
      if (octet < 3) {
        rows.push_back({OctetDot(row, octet), kFixedPanel, wc::kTextLabel, OctetDot(row, octet), strings::kOctetDot,
                        Kind::kText, ic::kFixedText});
      }
    }
  }
  const LayoutRow tail[] = {
      {kFixedBack, kFixedPanel, wc::kPushButton, kBackStyle, strings::kConnectionBack, Kind::kText,
       ic::kFixedTextAction},
      {kFixedOk, kFixedPanel, wc::kPushButton, kOkStyle, strings::kConnectionOk, Kind::kText, ic::kFixedTextAction},
      {kDownloadPanel, kRoot, wc::kPageContainer, kDownloadPanel},
      {kDownloadIcon, kDownloadPanel, wc::kImage, kDownloadIcon},
      {kDownloadNote, kDownloadPanel, wc::kTextLabel, kDownloadNote, strings::kDownloadNote, Kind::kText,
       ic::kFixedText},
      {kDownloadLatest, kDownloadPanel, wc::kTextLabel, kDownloadLatest, strings::kDownloadLatest, Kind::kText,
       ic::kFixedText},
      {kDownloadName, kDownloadPanel, wc::kTextLabel, kDownloadName, strings::kDownloadFileName, Kind::kText,
       ic::kFixedText},
      {kDownloadQuestion, kDownloadPanel, wc::kTextLabel, kDownloadQuestion, strings::kDownloadQuestion, Kind::kText,
       ic::kFixedText},
      {kDownloadWait, kDownloadPanel, wc::kTextLabel, kDownloadWait, strings::kDownloadWait, Kind::kText,
       ic::kFixedText},
      {kDownloadOk, kDownloadPanel, wc::kPushButton, kOkStyle, strings::kConnectionOk, Kind::kText,
       ic::kFixedTextAction},
      {kDownloadCancel, kDownloadPanel, wc::kPushButton, kBackStyle, strings::kConnectionCancel, Kind::kText,
       ic::kFixedTextAction},
      {kResultPanel, kRoot, wc::kPageContainer, kResultPanel},
      {kResultTitle, kResultPanel, wc::kTextLabel, kTypeTitle, strings::kResultTitle, Kind::kText, ic::kFixedText},
      {kResultText, kResultPanel, wc::kTextLabel, kResultText, strings::kResultText, Kind::kText, ic::kFixedText},
      {kResultOk, kResultPanel, wc::kPushButton, kOkStyle, strings::kConnectionOk, Kind::kText, ic::kFixedTextAction},
  };
  rows.insert(rows.end(), std::begin(tail), std::end(tail));
  for (LayoutRow& row : rows) {
    if (row.class_id != wc::kEditBox) continue;
    // The account and password edits have ids below the first octet edit and keep the styles of
    // their own.
    if (row.node_id >= OctetEdit(0, 0)) row.style_id = kOctetStyle;
  }
  for (LayoutRow& row : rows) {
    // All twelve dots carry the same string, which is enough to recognise them; the labels have
    // different texts and are matched by id.
    if (row.string_id == strings::kOctetDot) row.style_id = kDotStyle;
    for (uint32_t r = 0; r < 4; ++r) {
      if (row.node_id == AddressLabel(r)) row.style_id = kAddressLabelStyle;
    }
  }
  return rows;
}

using namespace gui;         // NOLINT(google-build-using-namespace): the tables read as the popup they make
using namespace gui::theme;  // NOLINT(google-build-using-namespace)

using popup_frame::kBandLook;
using popup_frame::kLeftButtonLook;
using popup_frame::kPanelLook;
using popup_frame::kRightButtonLook;
using popup_frame::kRootLook;
using popup_frame::kRuleLook;
using popup_frame::kScrimLook;
using popup_frame::kTitleLook;
// Left-aligned text at a place within its panel, at size 14 unless the caller names another.
constexpr auto Text(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour, uint32_t size = 14) {
  return Join(Place(x, y, width, height), std::array{TextColour(colour), FontSize(size), TextAlign(0)});
}
constexpr auto kTextLook = Text(20, 44, 472, 26, kValue);
constexpr auto TypeButton(int32_t x, uint16_t icon) {
  return Join(Place(x, 10, 110, 96),
              std::array{Icon(icon), Attr(toolkit::attr::kIconSize, 40), Attr(toolkit::attr::kIconLayout, 3)},
              std::array{TextColour(kValue), FocusedTextColour(kValue), OverTextColour(kValue), FontSize(kBodySize),
                         TextAlign(1), Attr(toolkit::attr::kButtonWidth, 110)},
              kControlLook);
}
// The three buttons are 110 wide with 45 between them: 46 + 110 + 45 = 201, and 201 + 110 + 45 =
// 356.
constexpr auto kDhcpLook = TypeButton(46, kDhcpIcon);
constexpr auto kPppoeLook = TypeButton(201, kPppoeIcon);
constexpr auto kFixedLook = TypeButton(356, kFixedIpIcon);
// A label starts 4 below the y of its field, so that the two texts share a line: the account field
// at 110 has its label at 114.
constexpr auto kFieldLabel = [](int32_t y) { return Text(40, y + 4, 150, 24, kLabel, kBodySize); };
constexpr auto kAccountLabelLook = kFieldLabel(110);
constexpr auto kPasswordLabelLook = kFieldLabel(170);
constexpr auto Field(int32_t y) { return Join(Place(190, y, 280, 30), TextLook(kValue), kControlLook); }
constexpr auto kAccountLook = Field(110);
constexpr auto kPasswordLook = Field(170);
// Placed at 0, 0 because sixteen edits share this look; PlaceFixedRows gives each its real
// position afterwards.
constexpr auto kOctetLook = Join(Place(0, 0, 40, 30), TextLook(kValue), kControlLook,
                                 std::array{TextAlign(1), Attr(toolkit::attr::kTypeOver, 1)});
constexpr auto kDotLook = Join(Place(0, 0, 10, 30), std::array{TextColour(kLabel), FontSize(kBodySize), TextAlign(1)});
constexpr auto kAddressLabelLook = Text(20, 0, 270, 30, kLabel, kBodySize);
constexpr auto kDownloadIconLook = Join(Place(20, 90, 40, 40), std::array{Image(kDownloadNoteIcon)});
constexpr auto kNoteLook = Text(80, 90, 400, 24, kAccent, kBodySize);
constexpr auto kLatestLook = Text(80, 120, 400, 24, kLabel);
constexpr auto kNameLook = Text(80, 146, 412, 24, kValue, kBodySize);
constexpr auto kQuestionLook = Text(80, 180, 412, 48, kValue);
constexpr auto kWaitLook = Text(80, 240, 412, 24, kAccent);
constexpr auto kResultTextLook = Text(20, 100, 472, 120, kValue, kBodySize);

// Keyed by the style id of a layout row, not by its node id. The kBackStyle entry therefore
// dresses both Back buttons and the download panel's Cancel, which sits on the left there, unlike
// the type panel's Cancel.
constexpr StyleList kStyles[] = {
    {kRoot, kRootLook},
    {kScrim, kScrimLook},
    {kBand, kBandLook},
    {kTypePanel, kPanelLook},
    {kPppoePanel, kPanelLook},
    {kFixedPanel, kPanelLook},
    {kDownloadPanel, kPanelLook},
    {kResultPanel, kPanelLook},
    {kTypeTitle, kTitleLook},
    {kTypeText, kTextLook},
    {kTypeRule, kRuleLook},
    {kTypeRow, popup_frame::kChoiceRowLook},
    {kDhcpButton, kDhcpLook},
    {kPppoeButton, kPppoeLook},
    {kFixedButton, kFixedLook},
    {kTypeNext, kLeftButtonLook},
    {kTypeCancel, kRightButtonLook},
    {kBackStyle, kLeftButtonLook},
    {kOkStyle, kRightButtonLook},
    {kAccountLabel, kAccountLabelLook},
    {kPasswordLabel, kPasswordLabelLook},
    {kAccountEdit, kAccountLook},
    {kPasswordEdit, kPasswordLook},
    {kOctetStyle, kOctetLook},
    {kDotStyle, kDotLook},
    {kAddressLabelStyle, kAddressLabelLook},
    {kDownloadIcon, kDownloadIconLook},
    {kDownloadNote, kNoteLook},
    {kDownloadLatest, kLatestLook},
    {kDownloadName, kNameLook},
    {kDownloadQuestion, kQuestionLook},
    {kDownloadWait, kWaitLook},
    {kResultText, kResultTextLook},
};

// The address rows of the fixed panel, their edits at x 300, 350, 400, 450 of the panel.
constexpr int32_t kAddressRowY[] = {84, 124, 164, 204};
// The pitch of 50 is an edit of 40 and a dot of 10. A change of either width has to be followed
// here and in PlaceFixedRows.
constexpr int32_t kOctetX[] = {300, 350, 400, 450};
constexpr int32_t kLabelDrop = 4;

constexpr efi::Guid kNetworkStackGuid = {0xD1405D16, 0x7AFC, 0x4695, {0xBB, 0x12, 0x41, 0x45, 0x9D, 0x36, 0x95, 0xA2}};
constexpr efi::Guid kFtmActiveGuid = {0x4034591C, 0x48EA, 0x4CDC, {0x86, 0x4F, 0xE7, 0xCB, 0x61, 0xCF, 0xD0, 0xF2}};
constexpr size_t kNetworkStackSize = 8;
// Offsets into the data of "Setup". The variable may be shorter than either, so
// CheckNetworkStackEnabled compares the size before it reads or writes there.
constexpr size_t kNetworkItemsByte = 448;
constexpr uint8_t kNetworkItemsOn = 6;
constexpr size_t kCsmByte = 442;
constexpr uint32_t kNewVariable =
    efi::kVariableNonVolatile | efi::kVariableBootServiceAccess | efi::kVariableRuntimeAccess;
constexpr size_t kMostTextCharacters = 32;
constexpr size_t kMostFilePathCharacters = 99;
constexpr int kDnsAttempts = 3;
constexpr uint64_t kTickMs = 100;

// The values are written to the log as numbers, as are those of Outcome below.
enum class Connection : uint8_t { kNone = 0, kDhcp = 1, kPppoe = 2, kFixed = 3 };
// What the result panel says.
enum class Outcome : uint8_t {
  kConnectionFailed = 0,
  kLinkFailed = 1,
  kNoIndex = 2,
  kDownloadFailed = 3,
  kUpToDate = 4
};

// Filled once by InstallNetworkServices and kept through StopLink. `download` is opened last, so a
// non-null value there means that the other four are open as well.
struct Services {
  efi::Handle handle = nullptr;
  KovaCableProtocol* cable = nullptr;
  KovaPppoeProtocol* pppoe = nullptr;
  KovaDnsProtocol* dns = nullptr;
  KovaHttpProtocol* http = nullptr;
  KovaDownloadProtocol* download = nullptr;
};

// All that the popup knows, held in one object because the button handlers, the timer callback and
// the service calls take no context of their own. The three Connection fields differ in how far
// the user and the link have come.
struct ConnectionSettings {
  // The confirmed type, which NetworkServiceStart brings up. It stays set after a failure, so that
  // StopLink knows which half-started link to stop.
  Connection type = Connection::kNone;
  // The type of the link that is up, kNone while there is none.
  Connection link = Connection::kNone;
  // The type button pressed once and not yet confirmed; a second press or Next confirms it.
  Connection choice = Connection::kNone;
  std::u16string account;
  std::u16string password;
  // Four rows of four, in the order of the fixed panel: the gateway's second octet is at 2 * 4 + 1
  // = 9.
  std::array<uint16_t, 16> octets{};
  std::string host;
  bool connected = false;
  uint32_t panel = kTypePanel;
  efi::Ip4IpConfigData ip_config{};
  // StartFixed stores a pointer to this in ip_config, so both live here and not on the stack of
  // the bring-up.
  efi::Ip4RouteTable route{};
  Services services;
  efi::Handle controller = nullptr;
  PppoeService* pppoe_link = nullptr;
  DnsSession* dns_session = nullptr;
  HttpSession* http_session = nullptr;
  std::string file_path;
  std::unique_ptr<ItemNode> root;
  // The download's progress box.
  TimerEvent tick;
  // Set by the timer callback, taken by the receive loop; atomic because the callback can
  // interrupt that loop.
  std::atomic<bool> tick_due{false};
  bool box_open = false;
  // All ones, which no percentage equals, so the first reading after the box opens is drawn.
  uint64_t shown_percent = ~0ull;
};
// Built on first use and kept until the firmware application ends: link and settings survive the
// release of the page.
ConnectionSettings& State() {
  static ConnectionSettings state;
  return state;
}

ItemNode* Node(uint32_t id) { return FindLayoutNode(State().root, id); }

efi::Ipv4Address Address(const std::array<uint16_t, 16>& octets, size_t row) {
  efi::Ipv4Address address{};
  for (size_t i = 0; i < 4; ++i) address.addr[i] = static_cast<uint8_t>(octets[row * 4 + i]);
  return address;
}

// A missing flag counts as chosen. A value other than 1 selects the download host and, through
// IndexPath, the other index folder.
bool UpdateServerChosen() {
  const auto flag = ReadVariableAs<uint8_t>(u"FTMActiveFlag", kFtmActiveGuid);
  return !flag || *flag == 1;
}

void SetText(efi::StringId id, std::u16string_view text, uint32_t node_id) {
  SetNodeText(State().root, id, text, node_id);
}

// Does nothing for a node that has no view, so it may run before the popup has been shown.
void SetVisible(uint32_t id, bool visible) {
  if (ItemNode* node = Node(id); node != nullptr && node->view) node->view->SetVisible(visible);
}

// Shows one panel alone, with the key focus on one of its items.
void SwitchInternetPanel(uint32_t panel, uint32_t focus) {
  // Without a tree there is nothing to show, and `panel` keeps its value.
  ConnectionSettings& state = State();
  if (!state.root) return;
  {
    const gui::FocusByCode by_code;
    gui::ShowPageNode(state.root.get(), nullptr);
  }
  // Runs after ShowPageNode was given the whole tree, so this loop has the last word on which
  // panel is seen.
  for (const uint32_t id : kPanels) SetVisible(id, id == panel);
  state.panel = panel;
  LogUpdater("panel %u", panel);
  toolkit::CUiApp& app = toolkit::GetUiApp();
  // The focus groups are built anew once the visibility is settled; groups left from the former
  // panel would still lead the keys to its items.
  app.ClearFocusGroups();
  gui::ForEachNode(*state.root, [](ItemNode& node) { gui::RegisterShownFocus(node); });
  const gui::FocusByCode by_code;
  if (ItemNode* node = Node(focus); node != nullptr && node->view) app.SetKeyFocus(node->view.get());
}

// The cast is unchecked, so `id` must name an edit box. A field without a control yet gives an
// empty text, which TakeOctets reads as "keep the value".
std::u16string EditText(uint32_t id) {
  ItemNode* node = Node(id);
  auto* edit = node != nullptr ? static_cast<toolkit::CEditBox*>(node->control.get()) : nullptr;
  return edit != nullptr ? edit->edit_text() : std::u16string();
}

// The typed password, in the page's state and in its field: once the link has its copy, or the wizard ends.
void ForgetPassword() {
  // The state's copy goes even when the tree is not built; the field is wiped when its control
  // exists.
  WipeString(State().password);
  if (ItemNode* node = Node(kPasswordEdit); node != nullptr && node->control) {
    static_cast<toolkit::CEditBox*>(node->control.get())->WipeText();
  }
}

// Keeps the low byte of each unit, so characters up to U+00FF keep their value.
std::string Narrow(std::u16string_view text) {
  std::string out;
  for (const char16_t c : text) out.push_back(static_cast<char>(c & 0xFF));
  return out;
}

// Every handle list that a DeviceHandle call returned goes back to the pool.
std::vector<efi::Handle*> HandleBuffers;
void FreeHandleBuffers() {
  for (efi::Handle* buffer : HandleBuffers) GetBootServices()->free_pool(buffer);
  HandleBuffers.clear();
}

// Takes a plain function pointer, so the callers' lambdas capture nothing and reach the services
// through State(). The handles are copied out, while the pool buffer is noted for
// FreeHandleBuffers. An error or a null list gives an empty vector.
std::vector<efi::Handle> DeviceHandles(Status (*call)(uint64_t*, efi::Handle**)) {
  uint64_t count = 0;
  efi::Handle* handles = nullptr;
  if (IsError(call(&count, &handles)) || handles == nullptr) return {};
  HandleBuffers.push_back(handles);
  return std::vector<efi::Handle>(handles, handles + count);
}

// The services, installed on one handle and opened once: every later attempt uses them as they are.
Status InstallNetworkServices() {
  Services& services = State().services;
  // Set by the last open below, hence the sign that all of them succeeded.
  if (services.download != nullptr) return Status::kSuccess;
  const efi::Handle image = GetImageHandle();
  KovaDnsProtocol& dns = GetDnsService();
  KovaHttpProtocol& http = GetHttpService();
  KovaPppoeProtocol& pppoe = GetPppoeService();
  KovaCableProtocol& cable = GetCableService();
  KovaDownloadProtocol& download = GetDownloadService();
  // The first install finds a null handle and creates it; the other protocols join that same
  // handle. Later attempts find it set and go on to the opens.
  if (services.handle == nullptr) {
    KOVA_TRY(InstallProtocol(&services.handle, &dns));
    KOVA_TRY(InstallProtocol(&services.handle, &http));
    KOVA_TRY(InstallProtocol(&services.handle, &pppoe));
    KOVA_TRY(InstallProtocol(&services.handle, &cable));
    KOVA_TRY(InstallProtocol(&services.handle, &download));
  }
  // The services receive their handles before they are opened here; the download service has none
  // of its own to set.
  dns.image_handle = http.image_handle = pppoe.image_handle = cable.image_handle = image;
  dns.controller_handle = http.controller_handle = pppoe.controller_handle = services.handle;
  // The tag is a null pointer that carries just the type to open. `out` is written on success
  // alone, so a failed open leaves its field as it was.
  auto open = [&](auto*& out, auto tag) -> Status {
    using T = std::remove_pointer_t<decltype(tag)>;
    auto opened = OpenProtocol<T>(services.handle, image, services.handle, efi::kOpenProtocolByDriver);
    if (!opened) return opened.status();
    out = *opened;
    return Status::kSuccess;
  };
  KOVA_TRY(open(services.cable, static_cast<KovaCableProtocol*>(nullptr)));
  KOVA_TRY(open(services.pppoe, static_cast<KovaPppoeProtocol*>(nullptr)));
  KOVA_TRY(open(services.dns, static_cast<KovaDnsProtocol*>(nullptr)));
  KOVA_TRY(open(services.http, static_cast<KovaHttpProtocol*>(nullptr)));
  // Has to stay the last open, because the test at the top relies on it.
  return open(services.download, static_cast<KovaDownloadProtocol*>(nullptr));
}

void ShowResult(Outcome kind);

// Stops the link that is up (or, with none, the one chosen) and forgets what its bring-up found.
void StopLink() {
  ConnectionSettings& state = State();
  // While a bring-up is still failing, `link` is kNone and the confirmed type says what was
  // started. A fixed link has no service to stop and goes through the common clean-up below.
  const Connection type = state.link != Connection::kNone ? state.link : state.type;
  if (type == Connection::kDhcp && state.services.cable != nullptr) state.services.cable->stop(state.services.cable);
  if (type == Connection::kPppoe && state.services.pppoe != nullptr && state.pppoe_link != nullptr) {
    state.services.pppoe->pppoe_stop(state.services.pppoe, state.pppoe_link);
    state.pppoe_link = nullptr;
  }
  // Returns the lists of all attempts since the last stop, not just those of the latest.
  FreeHandleBuffers();
  // The button is marked online after the index arrived; the mark goes with the link.
  if (state.connected) SetInternetButtonOnline(false);
  state.connected = false;
  state.link = Connection::kNone;
  state.controller = nullptr;
}

// The setting is narrow text and is widened for the parser. Text that is not an address gives
// 0.0.0.0.
efi::Ipv4Address ResolverAddress() {
  const auto resolver =
      ParseIpv4(std::u16string(settings::kResolver, settings::kResolver + std::strlen(settings::kResolver)));
  return resolver ? ToEfi(*resolver) : efi::Ipv4Address{};
}

// DNS and HTTP over a link that is up: the server's address, then the connection to it.
Status ConnectToServer(const efi::Ipv4Address& station, const efi::Ipv4Address& mask, efi::Ipv4Address dns_server,
                       const efi::Ip4IpConfigData* routes) {
  // Shared by all three link types, which must have set state.controller before. `routes` may be
  // null, as it is for PPPoE.
  ConnectionSettings& state = State();
  Services& s = state.services;
  efi::Ipv4Address server{};
  Status resolved = Status::kNotFound;
  // At most three lookups, each with its DNS session set up anew for the server of that round. If
  // the fixed DNS server times out, rounds two and three ask the resolver; any result other than a
  // timeout ends the loop at once.
  for (int attempt = 0; attempt < kDnsAttempts; ++attempt) {
    if (IsError(s.dns->dns_init(s.dns, &state.dns_session, &station, &mask, &dns_server)) ||
        IsError(s.dns->dns_connect(s.dns, state.controller, routes, state.dns_session))) {
      return Status::kDeviceError;
    }
    resolved = s.dns->dns_get_ip_by_name(s.dns, state.dns_session, state.host.c_str(), &server);
    LogUpdater("lookup of %s: %llx", state.host.c_str(), static_cast<unsigned long long>(resolved));
    // A reply that answers another question is no address either.
    if (resolved != Status::kTimeout) break;
    // A server that does not answer is replaced by the public resolver for the next attempts.
    dns_server = ResolverAddress();
  }
  // A status that is neither success nor an error is turned into kNotFound, so that callers
  // testing with IsError do not go on without an address.
  if (resolved != Status::kSuccess) return IsError(resolved) ? resolved : Status::kNotFound;
  KOVA_TRY(s.http->http_init(s.http, &state.http_session, &station, &mask, &server));
  KOVA_TRY(s.http->http_connect(s.http, state.controller, routes, state.http_session));
  // download_file takes no session argument, so the download service has to be given the connected
  // one here.
  s.http->http_session = s.download->http_session = state.http_session;
  return Status::kSuccess;
}

// DHCP: a lease on the first device, or on the second when the first gives none.
Status StartDhcp() {
  ConnectionSettings& state = State();
  Services& s = state.services;
  const auto controllers = DeviceHandles([](uint64_t* count, efi::Handle** handles) {
    return State().services.cable->cable_device_handle(State().services.cable, count, handles);
  });
  Status status = Status::kNotFound;
  // At most two devices are tried, and the second one just when there are exactly two: with three
  // present, the loop ends after the first.
  for (size_t nic = 0; nic < controllers.size() && nic < 2; ++nic) {
    if (nic == 1 && controllers.size() != 2) break;
    // Cleared for each device, so nothing from a failed lease is left in the next one's
    // configuration.
    state.ip_config = {};
    status = s.cable->cable_init(s.cable, controllers[nic], &state.ip_config);
    if (IsOk(status)) {
      state.controller = controllers[nic];
      break;
    }
  }
  LogUpdater("dhcp %llx", static_cast<unsigned long long>(status));
  if (IsError(status)) return status;
  // The lookup starts with the resolver from the build settings; a timeout repeats it with the
  // same one.
  return ConnectToServer(state.ip_config.station_address, state.ip_config.subnet_mask, ResolverAddress(),
                         &state.ip_config);
}

Status StartPppoe() {
  ConnectionSettings& state = State();
  Services& s = state.services;
  const auto controllers = DeviceHandles([](uint64_t* count, efi::Handle** handles) {
    return State().services.pppoe->pppoe_device_handle(State().services.pppoe, count, handles);
  });
  if (controllers.empty()) return Status::kNotFound;
  // Zero-filled, and the copies stop one byte short of the field, so both texts end in a
  // terminator whatever their length.
  PppoeConfigRecord record{};
  const std::string account = Narrow(state.account);
  std::string password = Narrow(state.password);
  std::memcpy(record.login_name, account.data(), std::min(account.size(), PppoeConfigRecord::kTextSize - 1));
  std::memcpy(record.login_password, password.data(), std::min(password.size(), PppoeConfigRecord::kTextSize - 1));
  // The link keeps its own copy while it runs; the page keeps none.
  WipeString(password);
  // Wiped before the link is tried: after a failure the password has to be typed again.
  ForgetPassword();
  efi::Ipv4Address local{}, dns{};
  Status status = Status::kNotFound;
  for (size_t nic = 0; nic < controllers.size() && nic < 2; ++nic) {
    if (nic == 1 && controllers.size() != 2) break;
    // Three steps in a fixed order, each skipped once one has failed: the link object, the
    // discovery of an access server, then the session, which yields the local address and the DNS
    // server.
    status = s.pppoe->pppoe_init(s.pppoe, controllers[nic], &state.pppoe_link, &record);
    if (IsOk(status)) status = s.pppoe->discovery(s.pppoe, state.pppoe_link);
    if (IsOk(status)) status = s.pppoe->session(s.pppoe, state.pppoe_link, &local, &dns);
    if (IsOk(status)) {
      state.controller = controllers[nic];
      break;
    }
  }
  // Before the status is looked at, so the credentials leave the stack on failure as well.
  SecureZero(&record, sizeof(record));
  LogUpdater("pppoe %llx", static_cast<unsigned long long>(status));
  if (IsError(status)) return status;
  // A point-to-point link has no subnet of its own: the mask covers the single host, and no route
  // table is passed.
  const efi::Ipv4Address host_mask{{255, 255, 255, 255}};
  return ConnectToServer(local, host_mask, dns, nullptr);
}

Status StartFixed() {
  // No link protocol runs here, so a device proves itself by a complete ConnectToServer: the
  // lookup and the HTTP connection together decide whether the next one is tried.
  ConnectionSettings& state = State();
  const auto controllers = DeviceHandles([](uint64_t* count, efi::Handle** handles) {
    return State().services.dns->dns_device_handle(State().services.dns, count, handles);
  });
  if (controllers.empty()) return Status::kNotFound;
  const efi::Ipv4Address station = Address(state.octets, 0);
  const efi::Ipv4Address mask = Address(state.octets, 1);
  // Destination and mask stay zero, which makes the single entry the default route through the
  // typed gateway.
  state.route = {};
  state.route.gateway_address = Address(state.octets, 2);
  state.ip_config = {station, mask, 1, &state.route};
  Status status = Status::kNotFound;
  for (size_t nic = 0; nic < controllers.size() && nic < 2; ++nic) {
    if (nic == 1 && controllers.size() != 2) break;
    // ConnectToServer takes the device from the state, so it must be set before the call, also for
    // a device that then fails.
    state.controller = controllers[nic];
    status = ConnectToServer(station, mask, Address(state.octets, 3), &state.ip_config);
    if (IsOk(status)) break;
  }
  LogUpdater("fixed %llx", static_cast<unsigned long long>(status));
  return status;
}

// Picks the host, runs the bring-up of the confirmed type and records the link. `connected`
// becomes true just when the HTTP connection stands, since the Start functions end in
// ConnectToServer.
Status NetworkServiceStart() {
  ConnectionSettings& state = State();
  if (IsError(InstallNetworkServices())) return Status::kNotStarted;
  state.host = UpdateServerChosen() ? settings::kUpdateHost : settings::kDownloadHost;
  // What the caller gets for kNone, where no bring-up runs.
  Status status = Status::kInvalidParameter;
  switch (state.type) {
    case Connection::kDhcp:
      status = StartDhcp();
      break;
    case Connection::kPppoe:
      status = StartPppoe();
      break;
    case Connection::kFixed:
      status = StartFixed();
      break;
    case Connection::kNone:
      break;
  }
  if (status == Status::kSuccess) {
    state.connected = true;
    state.link = state.type;
  }
  return status;
}

void HideAllPanels() {
  for (const uint32_t id : kPanels) SetVisible(id, false);
}

// Shows the frame with no panel in it. A caller follows with SwitchInternetPanel, or first fetches
// the index while the frame stands empty.
void ShowPopup() {
  ConnectionSettings& state = State();
  state.choice = Connection::kNone;
  const gui::FocusByCode by_code;
  gui::ShowPageNode(state.root.get(), nullptr);
  HideAllPanels();
}

// Needs a connected HTTP session. It ends either in the download question or in ShowResult, which
// drops the link unless the firmware is up to date.
void QueryBiosIndex() {
  ConnectionSettings& state = State();
  Services& s = state.services;
  const std::string path = IndexPath(UpdateServerChosen());
  const Status fetched = s.http->http_get_idx(s.http, state.http_session, state.host.c_str(), path.c_str());
  LogUpdater("index %s: %llx", path.c_str(), static_cast<unsigned long long>(fetched));
  // kHttpFailed is compared by name besides the IsError test, as DownloadAndFlash does too.
  if (IsError(fetched) || fetched == kHttpFailed) return ShowResult(Outcome::kNoIndex);
  SetInternetButtonOnline(true);
  const UpdateIndex& index = state.http_session->index();
  // Must come before entries[0] is read.
  if (index.count == 0) return ShowResult(Outcome::kNoIndex);
  // The first entry is taken as the newest; the others are not compared.
  const BiosIndexEntry& newest = index.entries[0];
  const uint64_t running = RunningVersionNumber();
  LogUpdater("index offers %llu, running %llu", static_cast<unsigned long long>(newest.version),
             static_cast<unsigned long long>(running));
  // An equal version is not offered: with 120 running, 120 ends here and 121 goes on to the
  // question.
  if (newest.version <= running) return ShowResult(Outcome::kUpToDate);
  state.file_path = DownloadPath(newest.rom_path, newest.name);
  // An empty path means that the index named a file which cannot be requested; it is treated like
  // a missing index.
  if (state.file_path.empty()) return ShowResult(Outcome::kNoIndex);
  SetText(strings::kDownloadFileName, newest.name, kDownloadName);
  // The updater page is drawn first and the popup over it, the same order as in ShowResult.
  ShowOvFlashPage();
  ShowPopup();
  SwitchInternetPanel(kDownloadPanel, kDownloadOk);
  // Comes after the switch, so that the wait line stays hidden until OK starts the download.
  SetVisible(kDownloadWait, false);
}

// The general failure texts are set first and stand for the first two outcomes; the others replace
// them. The link is stopped for a failed link, index or download, while an up-to-date result
// leaves it in place for the next visit.
void ShowResult(Outcome kind) {
  ConnectionSettings& state = State();
  SetText(strings::kResultTitle, OwnText(strings::kConnectionFailed), kResultTitle);
  SetText(strings::kResultText, OwnText(strings::kCheckConnection), kResultText);
  switch (kind) {
    case Outcome::kConnectionFailed:
      break;
    case Outcome::kLinkFailed:
      StopLink();
      break;
    case Outcome::kNoIndex:
    case Outcome::kDownloadFailed:
      SetText(strings::kResultTitle, OwnText(strings::kNoIndexFile), kResultTitle);
      SetText(strings::kResultText, OwnText(strings::kServerConnectionFailed), kResultText);
      StopLink();
      break;
    case Outcome::kUpToDate:
      SetText(strings::kResultTitle, OwnText(strings::kUpToDateTitle), kResultTitle);
      SetText(strings::kResultText, OwnText(strings::kUpToDate), kResultText);
      break;
  }
  LogUpdater("result %u", static_cast<unsigned>(kind));
  state.panel = kTypePanel;
  ShowOvFlashPage();
  ShowPopup();
  SwitchInternetPanel(kResultPanel, kResultOk);
}

// The bring-up and the index, or the result panel.
void ConnectAndQuery() {
  // Just kSuccess goes on to the index. Any other status, a refused install of the services
  // included, shows the link failure, which also stops what was half started.
  const Status status = NetworkServiceStart();
  if (status == Status::kSuccess) return QueryBiosIndex();
  LogUpdater("bring-up %llx", static_cast<unsigned long long>(status));
  ShowResult(Outcome::kLinkFailed);
}

// Runs as a timer notification that may interrupt the receive loop, so it sets a flag and leaves
// the drawing to PaintDownloadProgress.
void EFIAPI DownloadProgressTick(efi::Event, void*) { State().tick_due = true; }

// The receive loop's pass: the box is drawn again when the tick came and the percentage changed.
void PaintDownloadProgress() {
  ConnectionSettings& state = State();
  // The exchange takes the tick, so one tick leads to one redraw at most; with the box closed the
  // flag is not touched.
  if (!state.box_open || !state.tick_due.exchange(false)) return;
  uint64_t total = 0, received = 0;
  Services& s = state.services;
  // A total of 0 means that the size is not known yet; leaving here also keeps the division below
  // from dividing by zero.
  if (s.download == nullptr || s.download->download_get_progress == nullptr ||
      IsError(s.download->download_get_progress(s.download, &total, &received)) || total == 0) {
    return;
  }
  // Whole percent, rounded down: 3,000,000 of 8,000,000 bytes give 37.
  const uint64_t percent = received * 100 / total;
  if (percent == state.shown_percent) return;
  state.shown_percent = percent;
  (void)gui::ShowProgressBoxSlot(static_cast<uint8_t>(gui::ProgressAction::kUpdate), u"KOVA Network",
                                 u"Downloading file from the internet...", percent, true);
}

// Calls have to alternate between open and close; a repeated one is refused and changes nothing.
Status ShowDownloadProgress(bool open) {
  ConnectionSettings& state = State();
  if (open == state.box_open) return Status::kInvalidParameter;
  if (open) {
    // Left over from an earlier download, the old percentage could equal the new one and suppress
    // its first drawing.
    state.shown_percent = ~0ull;
    state.tick_due = false;
    (void)gui::ShowProgressBoxSlot(static_cast<uint8_t>(gui::ProgressAction::kOpen), u"KOVA Network",
                                   u"Downloading file from the internet...", 0, true);
    // Without a timer the download still runs; the box then stays at 0, because no tick comes.
    if (auto timer = TimerEvent::Create(DownloadProgressTick, nullptr, efi::kTplCallback)) {
      state.tick = std::move(*timer);
      (void)state.tick.SetPeriodicMilliseconds(kTickMs);
    }
    // From here on the download's receive loop calls the painting, which is how the box moves
    // while download_file blocks.
    SetDownloadReceivePass(PaintDownloadProgress);
    state.box_open = true;
    return Status::kSuccess;
  }
  // The timer goes first, so that no tick can show the box again.
  state.tick.Close();
  // Unhooked before the box closes, so the receive loop cannot draw into a closed box.
  SetDownloadReceivePass(nullptr);
  (void)gui::ShowProgressBoxSlot(static_cast<uint8_t>(gui::ProgressAction::kClose), u"", u"", 0, true);
  state.box_open = false;
  return Status::kSuccess;
}

void DownloadAndFlash() {
  ConnectionSettings& state = State();
  Services& s = state.services;
  // The download blocks, so the wait line needs a UI pass of its own to reach the screen first.
  SetVisible(kDownloadWait, true);
  OneUiPass();
  const void* image = nullptr;
  uint64_t size = 0;
  // Input is held from before the box opens until after it has closed, on failure too, because the
  // status is looked at afterwards.
  toolkit::GetUiApp().HoldInput(true);
  (void)ShowDownloadProgress(true);
  const Status status =
      s.download->download_file(s.download, state.host.c_str(), state.file_path.c_str(), true, true, &image, &size);
  (void)ShowDownloadProgress(false);
  toolkit::GetUiApp().HoldInput(false);
  LogUpdater("download %s: %llx, %llu bytes", state.file_path.c_str(), static_cast<unsigned long long>(status),
             static_cast<unsigned long long>(size));
  // A success that brings no data is a failure as well; UpdateFromImage is reached with a
  // non-empty image alone.
  if (IsError(status) || status == kHttpFailed || image == nullptr || size == 0) {
    return ShowResult(Outcome::kDownloadFailed);
  }
  // The page is drawn again before the image is checked, which takes a while: the closed box does not stay on the
  // screen meanwhile.
  ShowOvFlashPage();
  OneUiPass();
  UpdateFromImage(ByteView(static_cast<const uint8_t*>(image), size), ImageSource::kDownload,
                  u"Download successfully!");
  ShowOvFlashPage();
}

void OnTypeButton(Connection type) {
  ConnectionSettings& state = State();
  // A first press just marks the type, the second on the same button confirms it. DHCP, PPPoE,
  // PPPoE thus opens the PPPoE panel, as the second press merely moved the mark.
  if (state.choice != type) {
    state.choice = type;
    LogUpdater("connection type %u chosen", static_cast<unsigned>(type));
    return;
  }
  // Reset on confirmation, so a return by Back asks for a fresh choice.
  state.choice = Connection::kNone;
  state.type = type;
  switch (type) {
    case Connection::kDhcp:
      // DHCP needs no settings, so it connects at once; the other two types connect from
      // OnSettingsOk.
      ConnectAndQuery();
      break;
    case Connection::kPppoe:
      SwitchInternetPanel(kPppoePanel, kAccountEdit);
      break;
    case Connection::kFixed:
      SwitchInternetPanel(kFixedPanel, OctetEdit(0, 0));
      break;
    case Connection::kNone:
      break;
  }
}

// Also what ESC does. It forgets the password and the mark, but leaves the link and the index as
// they are.
void OnCancel() {
  ConnectionSettings& state = State();
  ForgetPassword();
  state.choice = Connection::kNone;
  state.panel = kTypePanel;
  ShowOvFlashPage();
}

// The typed octets, each held to its range.
bool TakeOctets() {
  ConnectionSettings& state = State();
  // Each octet is stored as soon as it passes, so a refused one leaves the earlier ones of the
  // same call already taken.
  for (uint32_t row = 0; row < 4; ++row) {
    for (uint32_t octet = 0; octet < 4; ++octet) {
      const std::u16string text = EditText(OctetEdit(row, octet));
      // An edit that nobody typed into keeps the value it shows.
      if (text.empty()) continue;
      uint32_t value = 0;
      // At most three digits, so the sum below cannot exceed 999.
      if (text.size() > 3) return false;
      for (const char16_t c : text) {
        if (c < u'0' || c > u'9') return false;
        value = value * 10 + static_cast<uint32_t>(c - u'0');
      }
      const uint32_t most = MostOctet(row, octet);
      // "224" passes the digit test but is refused as the first octet of an address; in the mask
      // row it is accepted.
      if (value > most) return false;
      state.octets[row * 4 + octet] = static_cast<uint16_t>(value);
    }
  }
  return true;
}

void OnSettingsOk() {
  ConnectionSettings& state = State();
  if (state.type == Connection::kPppoe) {
    state.account = EditText(kAccountEdit).substr(0, kMostTextCharacters);
    // The full text is held by name so that it can be wiped once its first 32 characters are kept.
    std::u16string typed = EditText(kPasswordEdit);
    state.password = typed.substr(0, kMostTextCharacters);
    WipeString(typed);
    ConnectAndQuery();
    return;
  }
  if (!TakeOctets()) {
    // A refused octet brings the panel back with the focus on the first edit, and no connection is
    // tried.
    SwitchInternetPanel(kFixedPanel, OctetEdit(0, 0));
    return;
  }
  // Without an IP4 configuration service there is nothing to configure: that is a failed connection too.
  if (IsError(InstallNetworkServices()) || LocateHandles<efi::Ip4ServiceBinding>().empty()) {
    return ShowResult(Outcome::kConnectionFailed);
  }
  ConnectAndQuery();
}

// Gives the nodes of the address rows their own positions. It runs after the style table, whose
// shared looks place them at 0, 0, and appends X and Y to each node.
void PlaceFixedRows(ItemNode& root) {
  const toolkit::ScaleFactors& scale = toolkit::GetScaleFactors();
  for (uint32_t row = 0; row < 4; ++row) {
    auto place = [&](uint32_t id, int32_t x, int32_t drop = 0) {
      ItemNode* node = gui::FindNodeByLayoutId(root, id);
      if (node == nullptr) return;
      node->attributes.push_back(*gui::BuildAttributeNode(gui::X(x), scale));
      node->attributes.push_back(*gui::BuildAttributeNode(gui::Y(kAddressRowY[row] + drop), scale));
    };
    // The labels' text sits on the line of the edits' text.
    place(AddressLabel(row), 20, kLabelDrop);
    for (uint32_t octet = 0; octet < 4; ++octet) {
      place(OctetEdit(row, octet), kOctetX[octet]);
      // The dot starts where its edit ends: 300 + 40 = 340, and the next edit follows at 350.
      if (octet < 3) place(OctetDot(row, octet), kOctetX[octet] + 40);
    }
  }
}

void BuildInternetUpdatePage() {
  ConnectionSettings& state = State();
  // The tree is built once and reused until FreeInternetUpdatePage drops it; a second build would
  // attach nothing new.
  if (state.root) return;
  state.root = BuildUpdaterTree(
      InternetLayout(),
      [] {
        // Nothing leaves the popup while the download runs; otherwise ESC is Cancel.
        if (!State().box_open) OnCancel();
      },
      LabelFocus::kNever);
  if (!state.root) return;
  ItemNode& root = *state.root;
  OnCommit(Node(kDhcpButton), [] { OnTypeButton(Connection::kDhcp); });
  OnCommit(Node(kPppoeButton), [] { OnTypeButton(Connection::kPppoe); });
  OnCommit(Node(kFixedButton), [] { OnTypeButton(Connection::kFixed); });
  OnCommit(Node(kTypeNext), [] {
    // Next acts as the second press on the marked button, and does nothing while none is marked.
    if (State().choice != Connection::kNone) OnTypeButton(State().choice);
  });
  OnCommit(Node(kTypeCancel), OnCancel);
  OnCommit(Node(kDownloadCancel), OnCancel);
  OnCommit(Node(kPppoeOk), OnSettingsOk);
  OnCommit(Node(kFixedOk), OnSettingsOk);
  OnCommit(Node(kPppoeBack), [] { SwitchInternetPanel(kTypePanel, kDhcpButton); });
  OnCommit(Node(kFixedBack), [] { SwitchInternetPanel(kTypePanel, kDhcpButton); });
  OnCommit(Node(kDownloadOk), DownloadAndFlash);
  OnCommit(Node(kResultOk), [] {
    // Closing the result returns to the updater page; the popup starts again through
    // StartInternetUpdate.
    State().panel = kTypePanel;
    ShowOvFlashPage();
    LogUpdater("result closed");
  });
  // The account and the password take at most 32 characters, as the link's record holds them.
  for (const uint32_t id : {kAccountEdit, kPasswordEdit}) {
    ItemNode* node = Node(id);
    node->storage_kind = toolkit::ItemStorageKind::kTextLength;
    node->wants_action = true;
    node->descriptor->behaviour.options = [](const gui::ItemDescriptor&) -> toolkit::ValueRecord {
      return toolkit::TextLengthRange{0, kMostTextCharacters};
    };
    // Both fields start out empty, also when the state still holds an account from before.
    node->descriptor->behaviour.text = [](const gui::ItemDescriptor&) { return std::optional(gui::TextBytes(u"")); };
    // Enter in a field commits its text into the settings.
    node->descriptor->behaviour.commit = [id](gui::ItemDescriptor&, const gui::WidgetEventData* data) {
      if (data == nullptr) return;
      std::u16string text = toolkit::ReadValueText(data->value);
      std::u16string& kept = id == kPasswordEdit ? State().password : State().account;
      // The old value is wiped before it is replaced, since the assignment may move to another
      // buffer and leave it in memory.
      WipeString(kept);
      kept = text.substr(0, kMostTextCharacters);
      WipeString(text);
    };
  }
  for (uint32_t row = 0; row < 4; ++row) {
    for (uint32_t octet = 0; octet < 4; ++octet) {
      ItemNode* node = Node(OctetEdit(row, octet));
      node->storage_kind = toolkit::ItemStorageKind::kRangeU16;
      node->wants_action = true;
      const uint64_t most = MostOctet(row, octet);
      // The limit is captured by value, because the callback runs long after this loop has ended.
      node->descriptor->behaviour.options = [most](const gui::ItemDescriptor&) -> toolkit::ValueRecord {
        return toolkit::NumericRange{0, most, 1, toolkit::NumberDisplay::kUnsignedDecimal};
      };
      const size_t index = row * 4 + octet;
      node->descriptor->behaviour.text = [index](const gui::ItemDescriptor&) {
        const uint16_t value = State().octets[index];
        // Low byte first, two bytes for the 16-bit range: 223 becomes DF 00. The commit below puts
        // them together the same way.
        return std::optional(Bytes{static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)});
      };
      // Enter keeps the value (the box has held it to its range).
      node->descriptor->behaviour.commit = [index](gui::ItemDescriptor&, const gui::WidgetEventData* data) {
        // Both bytes are read below, so a shorter value is ignored and the stored octet stays.
        if (data == nullptr || data->value.size() < 2) return;
        State().octets[index] = static_cast<uint16_t>(data->value[0] | data->value[1] << 8);
        LogUpdater("octet %zu = %u", index, State().octets[index]);
      };
    }
  }
  // Has to come before PlaceFixedRows, which adds to what the styles have set.
  gui::ApplyStyleTable(root, kStyles);
  PlaceFixedRows(root);
}

}  // namespace

std::string IndexPath(bool update_server) {
  return std::string("/firmware/index") + (update_server ? "/main/" : "/alt/") + settings::kModel + ".idx";
}

std::string DownloadPath(std::u16string_view folder, std::u16string_view name) {
  std::u16string joined = std::u16string(folder) + u"/" + std::u16string(name);
  // The limit counts the slash put between folder and name, so the two together may have 98
  // characters.
  if (joined.size() > kMostFilePathCharacters) return {};
  std::string path;
  for (const char16_t c : joined) {
    // Spaces, control characters and everything beyond ASCII are refused: they would break the
    // HTTP request line, and a NUL would cut the path that is passed on as a C string.
    if (c <= u' ' || c >= 0x7F) return {};
    // A folder "\fw\a" with the name "B.CAP" becomes "/fw/a/B.CAP".
    path.push_back(c == u'\\' ? '/' : static_cast<char>(c));
  }
  return path;
}

bool CheckNetworkStackEnabled() {
  auto stack = ReadVariable(u"NetworkStackVar", kNetworkStackGuid);
  auto setup = ReadVariable(u"Setup", efi::kSetupVariableGuid);
  // The variable must exist and hold a first byte of exactly 1; an empty one counts as off.
  const bool stack_on = stack && !stack->data.empty() && stack->data[0] == 1;
  // Asks for a change just when "Setup" is long enough, byte 442 is 1 and byte 448 is not 6. With
  // byte 442 at 0 the value of byte 448 does not matter, and a missing variable passes.
  const bool items_on = !setup ||
                        (setup->data.size() > kNetworkItemsByte && setup->data[kNetworkItemsByte] == kNetworkItemsOn) ||
                        setup->data.size() <= kCsmByte || setup->data[kCsmByte] != 1;
  if (stack_on && items_on) return true;
  // Answer 0 is the consent; any other leaves both variables untouched.
  if (Ask(strings::kNetworkStackTitle, strings::kNetworkStackQuestion) != 0) return false;
  // An existing variable keeps its size, its attributes and all bytes but the first; a missing or
  // empty one is created with 8 bytes.
  Bytes stack_bytes = stack ? stack->data : Bytes(kNetworkStackSize, 0);
  if (stack_bytes.empty()) stack_bytes.resize(kNetworkStackSize);
  stack_bytes[0] = 1;
  Status written =
      WriteVariable(u"NetworkStackVar", kNetworkStackGuid, stack ? stack->attributes : kNewVariable, stack_bytes);
  // "Setup" is written only as it was read, at its own size.
  if (IsOk(written) && setup && setup->data.size() > kNetworkItemsByte) {
    setup->data[kNetworkItemsByte] = kNetworkItemsOn;
    written = WriteVariable(u"Setup", efi::kSetupVariableGuid, setup->attributes, setup->data);
  }
  // Written last and just after the other writes succeeded, because the reset that follows ends
  // this run of the program.
  if (IsOk(written)) written = WriteEnterOvUpdate(true);
  LogUpdater("network stack enabled: %llx", static_cast<unsigned long long>(written));
  if (IsError(written)) return false;
  // A successful reset does not return, so the `true` below is reached when there are no runtime
  // services to call.
  if (efi::RuntimeServices* runtime = GetRuntimeServices()) {
    runtime->reset_system(efi::ResetType::kCold, Status::kSuccess, 0, nullptr);
  }
  return true;
}

void StartInternetUpdate() {
  if (!CheckNetworkStackEnabled()) return;
  ConnectionSettings& state = State();
  // Read again on each visit, since a link that is still up skips NetworkServiceStart and would
  // keep the former host.
  state.host = UpdateServerChosen() ? settings::kUpdateHost : settings::kDownloadHost;
  BuildInternetUpdatePage();
  if (!state.root) return;
  state.choice = Connection::kNone;
  LogUpdater("internet update");
  // With the link still up the wizard is skipped, and the index is fetched over the existing
  // session.
  if (state.connected) {
    ShowPopup();
    return QueryBiosIndex();
  }
  SwitchInternetPanel(kTypePanel, kDhcpButton);
}

// True from a completed bring-up until StopLink, whether or not the popup is open.
bool InternetLinkUp() { return State().connected; }

void FreeInternetUpdatePage() {
  ConnectionSettings& state = State();
  // Comes first, because the password field can be wiped just while the tree and its control
  // exist. The widgets are then released before the nodes that own them; link and settings stay.
  ForgetPassword();
  if (state.root) gui::ReleaseItemWidget(*state.root);
  state.root.reset();
}

}  // namespace kova::update
