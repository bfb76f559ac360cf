#pragma once
// Turns item trees into live widgets and puts a page on the screen. The factory maps each node's widget class to a
// control or container and makes it under the right parent view; binding gives it its action id (its descriptor),
// its attribute list and the front end's one action callback. ShowPageNode makes a page tree current.

#include <cstdint>

#include "gui/items/item_tree.h"

namespace kova::gui {

// Widget classes that the factory knows.
namespace widget_class {
inline constexpr uint32_t kTextLabel = 1001;
inline constexpr uint32_t kPushButton = 1002;
inline constexpr uint32_t kCheckBox = 1003;
inline constexpr uint32_t kListBox = 1004;
inline constexpr uint32_t kImage = 1005;
inline constexpr uint32_t kEditBox = 1006;
inline constexpr uint32_t kScreenView = 1007;
inline constexpr uint32_t kOptionSelector = 1008;
inline constexpr uint32_t kGauge = 1009;
inline constexpr uint32_t kDatePopup = 1010;
inline constexpr uint32_t kTimePopup = 1011;
inline constexpr uint32_t kValueBar = 1012;
inline constexpr uint32_t kActionListItem = 1013;
inline constexpr uint32_t kNoWidget = 1014;
inline constexpr uint32_t kClock = 1015;
inline constexpr uint32_t kHistoryGraph = 1016;
inline constexpr uint32_t kLabeledImage = 1017;
inline constexpr uint32_t kSeparatorLine = 1018;
inline constexpr uint32_t kAnimatedImage = 1019;
inline constexpr uint32_t kTransitionImage = 1020;
inline constexpr uint32_t kImageButton = 1021;
inline constexpr uint32_t kIconTextButton = 1022;
// Containers: the toolkit's page, list, panel, drawer, drag, tree node and popup containers.
inline constexpr uint32_t kPageContainer = 2001;
inline constexpr uint32_t kVerticalList = 2002;
inline constexpr uint32_t kHorizontalList = 2003;
inline constexpr uint32_t kPanel = 2004;
inline constexpr uint32_t kLinear = 2005;
inline constexpr uint32_t kDragContainer = 2006;
inline constexpr uint32_t kDragList = 2007;
inline constexpr uint32_t kTreeNode = 2008;
inline constexpr uint32_t kFanCurveChart = 2009;
inline constexpr uint32_t kPopup = 2010;
inline constexpr uint32_t kSetupPage = 2011;
}  // namespace widget_class

// The one action callback of every item widget (widget_actions.cpp).
void OnWidgetAction(uint64_t action_id, WidgetActionCode code, WidgetEventData* data);

// The new widget's view, or null for a class that makes none.
toolkit::CView* CreateItemWidget(ItemNode& node, toolkit::CView* parent);
void AttachItemWidget(ItemNode& node);
enum class WalkMode : uint8_t { kAttach = 1, kRefresh = 2 };
void WalkItemTree(ItemNode& node, WalkMode mode);
void CreateSubtreeWidgets(ItemNode& node);
// The same, with the node's own view hidden before its descendants are made: they take their places and states
// without anything of them being measured for the screen. The caller shows the view when it is ready.
void CreateHiddenSubtreeWidgets(ItemNode& node);
// Ends the node's widget (its view leaves its parent) and forgets every widget of the subtree.
void ReleaseItemWidget(ItemNode& node);
// Recreates, attaches and fully refreshes a subtree's widgets (dirty level 8).
void RecreateSubtreeWidgets(ItemNode& node);

// Makes the page current: its widgets made or reused, dirty levels applied, brought to the front, given the page
// timer and the key focus (on the descriptor's node when given). A page that covers the hosted window stops it
// until another page is shown.
void ShowPageNode(ItemNode* page, const ItemDescriptor* focus);
// Forgets the page shown last and the page timer (a new graphical setup run).
void ResetShownPageState();

}  // namespace kova::gui
