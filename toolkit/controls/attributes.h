#pragma once
// Attribute lists: how the setup styles a control after creating it. Each node carries an attribute id and its value
// bytes; a control reads every value at its node's own length, so a narrow node never reads past its bytes.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/bytes.h"
#include "platform/efi/base.h"

namespace kova::toolkit {

// The ids every control understands, and the ones that the text controls read again.
namespace attr {
inline constexpr uint32_t kX = 301;
inline constexpr uint32_t kY = 302;
inline constexpr uint32_t kWidth = 303;
inline constexpr uint32_t kHeight = 304;
inline constexpr uint32_t kTextColour = 305;
inline constexpr uint32_t kBackground = 306;
inline constexpr uint32_t kExtraBytes = 308;
inline constexpr uint32_t kFont = 309;
inline constexpr uint32_t kFontSize = 310;
inline constexpr uint32_t kTextAlign = 312;
inline constexpr uint32_t kImageFile = 313;
inline constexpr uint32_t kFocusedTextColour = 314;
inline constexpr uint32_t kDisabledTextColour = 315;
inline constexpr uint32_t kOverTextColour = 316;
inline constexpr uint32_t kOverFocusedTextColour = 317;
inline constexpr uint32_t kHMargin = 322;
inline constexpr uint32_t kVMargin = 323;
inline constexpr uint32_t kFocusedImageFile = 324;
inline constexpr uint32_t kOverImageFile = 326;
inline constexpr uint32_t kOverFocusedImageFile = 327;
inline constexpr uint32_t kTextAlign2 = 328;
inline constexpr uint32_t kAlpha = 329;
inline constexpr uint32_t kAutoHeight = 330;
inline constexpr uint32_t kAutoWidth = 331;
inline constexpr uint32_t kAutoSize = 332;
inline constexpr uint32_t kTextX = 333;
inline constexpr uint32_t kTextRightInset = 334;
inline constexpr uint32_t kFocusable = 335;
inline constexpr uint32_t kFocusedBackground = 336;
inline constexpr uint32_t kOverBackground = 337;
inline constexpr uint32_t kOverFocusedBackground = 338;
inline constexpr uint32_t kDisabledBackground = 339;
inline constexpr uint32_t kLayoutValue0 = 340;
inline constexpr uint32_t kLayoutValue7 = 347;
inline constexpr uint32_t kImageLayerAutoSize = 349;
inline constexpr uint32_t kTypeOver = 355;
inline constexpr uint32_t kListFitsContent = 390;
inline constexpr uint32_t kOpenUpward = 391;
inline constexpr uint32_t kCloseOnOutsideRelease = 408;
inline constexpr uint32_t kButtonHeight = 512;
inline constexpr uint32_t kSelectorButtonWidth = 513;
inline constexpr uint32_t kListTextColour = 1010;
inline constexpr uint32_t kListBackground = 1011;
inline constexpr uint32_t kListFocusedTextColour = 1012;
inline constexpr uint32_t kListFocusedBackground = 1013;
inline constexpr uint32_t kListOverTextColour = 1014;
inline constexpr uint32_t kListOverBackground = 1015;
inline constexpr uint32_t kRowColourFirst = 1016;  // text and background: normal, focused, over, over+focused
inline constexpr uint32_t kIconSize = 350;
inline constexpr uint32_t kButtonWidth = 351;
inline constexpr uint32_t kIconLayout = 352;
inline constexpr uint32_t kTrackActivePath = 366;
inline constexpr uint32_t kImagePackage = 367;
inline constexpr uint32_t kFocusedImagePackage = 368;
inline constexpr uint32_t kOverImagePackage = 370;
inline constexpr uint32_t kOverFocusedImagePackage = 371;
inline constexpr uint32_t kImageId = 372;
inline constexpr uint32_t kFocusedImageId = 373;
inline constexpr uint32_t kOverImageId = 375;
inline constexpr uint32_t kOverFocusedImageId = 376;
inline constexpr uint32_t kIconPackageFirst = 377;  // normal, focused, over, over+focused, disabled
inline constexpr uint32_t kIconPackageLast = 381;
inline constexpr uint32_t kIconIdFirst = 382;  // same order
inline constexpr uint32_t kIconIdLast = 386;
inline constexpr uint32_t kActivateOnFocus = 392;
inline constexpr uint32_t kDrawFill = 393;
inline constexpr uint32_t kDrawBorder = 394;
inline constexpr uint32_t kDrawShadow = 395;
inline constexpr uint32_t kTextBackground = 396;
inline constexpr uint32_t kFocusedTextBackground = 397;
inline constexpr uint32_t kLabelStyle = 398;
inline constexpr uint32_t kAlwaysReport = 399;
inline constexpr uint32_t kReportPointer = 401;
inline constexpr uint32_t kFixedHeight = 402;
inline constexpr uint32_t kWrappedTitle = 406;
inline constexpr uint32_t kKeyRedirect = 409;
inline constexpr uint32_t kOutlineColourFirst = 1000;  // normal, focused, disabled, over, over+focused
inline constexpr uint32_t kFillColourFirst = 1005;     // same order
inline constexpr uint32_t kMarkedTextColour = 1024;

// Ids that only one kind of control reads.
inline constexpr uint32_t kExpandable = 348;      // tree node
inline constexpr uint32_t kPageNavigation = 353;  // page container: how the arrows move the focus among its children
inline constexpr uint32_t kPageTimer = 354;       // page container: tick period in tenths of a second
inline constexpr uint32_t kGraphCurves = 361;     // history graph: five curves of five points, and the curve mode
inline constexpr uint32_t kGraphXMargin = 364;
inline constexpr uint32_t kGraphYMargin = 365;
inline constexpr uint32_t kGraphOptions = 387;  // history graph: curve mode on or off, and the full-scale sample
inline constexpr uint32_t kGraphCurveColour = 389;
inline constexpr uint32_t kListActivateOnFocus = 388;  // horizontal list: a child that takes the focus is pressed
inline constexpr uint32_t kListNoWrap = 400;           // horizontal list: the arrows stop at its ends
inline constexpr uint32_t kLabelX = 403;               // labelled image: where its label stands
inline constexpr uint32_t kLabelY = 404;
inline constexpr uint32_t kClipChildren = 405;  // page container
inline constexpr uint32_t kFlowMode = 407;      // panel: how the flow layout places the children
// Check box pictures, by look. Each id names the selected picture; the unselected one's id is the next.
inline constexpr uint32_t kCheckNormalFile = 501;  // files, by GUID
inline constexpr uint32_t kCheckDisabledFile = 503;
inline constexpr uint32_t kCheckOverFile = 505;
inline constexpr uint32_t kCheckFocusedFile = 507;
inline constexpr uint32_t kCheckOverFocusedFile = 509;
inline constexpr uint32_t kCheckNormalPackage = 539;  // image packages
inline constexpr uint32_t kCheckDisabledPackage = 541;
inline constexpr uint32_t kCheckOverPackage = 543;
inline constexpr uint32_t kCheckOverFocusedPackage = 545;
inline constexpr uint32_t kCheckFocusedPackage = 547;
inline constexpr uint32_t kCheckNormalImage = 549;  // image ids in those packages
inline constexpr uint32_t kCheckNormalImageOff = 550;
inline constexpr uint32_t kCheckDisabledImage = 551;
inline constexpr uint32_t kCheckDisabledImageOff = 552;
inline constexpr uint32_t kCheckOverFocusedImage = 553;
inline constexpr uint32_t kCheckOverFocusedImageOff = 554;
inline constexpr uint32_t kCheckOverImage = 555;
inline constexpr uint32_t kCheckOverImageOff = 556;
inline constexpr uint32_t kCheckFocusedImage = 557;
inline constexpr uint32_t kCheckFocusedImageOff = 558;
inline constexpr uint32_t kDialFile = 514;  // gauge: pictures from a file, by GUID
inline constexpr uint32_t kNeedleFile = 515;
inline constexpr uint32_t kCapFile = 516;
inline constexpr uint32_t kStartAngle = 517;  // gauge: the needle's sweep
inline constexpr uint32_t kEndAngle = 518;
inline constexpr uint32_t kPopupLabelWidth = 527;  // date and time popups
inline constexpr uint32_t kPopupLabelHeight = 528;
inline constexpr uint32_t kDialPackage = 559;  // gauge: pictures from an image package
inline constexpr uint32_t kNeedlePackage = 560;
inline constexpr uint32_t kCapPackage = 561;
inline constexpr uint32_t kDialImageId = 562;
inline constexpr uint32_t kNeedleImageId = 563;
inline constexpr uint32_t kCapImageId = 564;
inline constexpr uint32_t kExpandedIcon = 599;  // tree node icons
inline constexpr uint32_t kCollapsedIcon = 600;
inline constexpr uint32_t kThirdIcon = 601;
inline constexpr uint32_t kActionIcon = 602;
inline constexpr uint32_t kActionHoverIcon = 603;
inline constexpr uint32_t kBadgeIcon = 604;  // icon-text button badge
inline constexpr uint32_t kBadgeHoverIcon = 605;
}  // namespace attr

struct AttributeNode {
  uint32_t id = 0;
  Bytes value;

  // The value as a little-endian number of the node's length (at most 8 bytes are read, missing bytes are 0).
  uint64_t Number() const;
  uint32_t U32() const { return static_cast<uint32_t>(Number()); }
  int32_t I32() const;
  uint16_t U16() const { return static_cast<uint16_t>(Number()); }
  uint8_t U8() const { return static_cast<uint8_t>(Number()); }
  // Any non-zero byte is true.
  bool Flag() const;
  // The first 16 bytes as a GUID, or none when the node is shorter.
  std::optional<efi::Guid> AsGuid() const;
  // Copies at most 16 bytes over the GUID; a shorter node changes only its leading bytes.
  void CopyInto(efi::Guid& guid) const;
};

// Not owned by the control that reads it: the caller keeps it alive while the control lives.
using AttributeList = std::span<const AttributeNode>;

// Value widths as the static attribute tables carry them.
AttributeNode NumberAttribute(uint32_t id, uint64_t value, size_t width);
AttributeNode Attribute(uint32_t id, uint64_t value);  // at the width the id is carried at
AttributeNode GuidAttribute(uint32_t id, const efi::Guid& guid);
// The width in bytes that an id is carried at (4 for ids the tables do not list).
size_t AttributeWidth(uint32_t id);

// Layout values are designed for 1024 x 768: x and widths scale by screen width / 1024, y, heights and font sizes by
// screen height / 768, truncated to integers.
struct ScaleFactors {
  float horizontal = 1.0f;
  float vertical = 1.0f;
  int32_t X(int32_t value) const { return static_cast<int32_t>(static_cast<float>(value) * horizontal); }
  int32_t Y(int32_t value) const { return static_cast<int32_t>(static_cast<float>(value) * vertical); }
};
ScaleFactors ScaleFactorsFor(uint32_t screen_width, uint32_t screen_height);
// The factors of the screen that the desktop was built for (1 before it was built).
const ScaleFactors& GetScaleFactors();
void SetScaleFactors(const ScaleFactors& factors);

}  // namespace kova::toolkit
