// The item tree's model without a screen: style lists scaled to the screen, layout tables made into trees, the
// searches, action ids that outlive their descriptors, and what the widget factory connects on a widget.

#include <gtest/gtest.h>

#include "common/engine_action.h"
#include "gui/items/layout_table.h"
#include "gui/items/style_table.h"
#include "gui/items/widget_factory.h"
#include "gui/session/function_keys.h"
#include "toolkit/controls/edit_box.h"
#include "toolkit/controls/value_text.h"
#include "toolkit/core/view.h"

namespace kova::gui {
namespace {

using toolkit::ScaleFactorsFor;

TEST(StyleTable, ValuesScaleToTheScreenOnceAsTheyAreBuilt) {
  const struct {
    uint32_t width, height;
    StyleRow row;
    uint64_t expected;
  } cases[] = {
      {1024, 768, X(100), 100},          {1280, 1024, X(100), 125},
      {1280, 1024, Height(30), 40},      {1280, 1024, X(-40), static_cast<uint32_t>(-50)},
      {1280, 1024, FontSize(18), 24},    {1280, 1024, TextColour(0xFFF2B700), 0xFFF2B700},
      {1280, 1024, Image(16384), 16384},
  };
  for (const auto& c : cases) {
    const auto node = BuildAttributeNode(c.row, ScaleFactorsFor(c.width, c.height));
    ASSERT_TRUE(node) << c.row.id;
    EXPECT_EQ(node->Number(), c.expected) << c.row.id << " at " << c.width;
  }
}

TEST(StyleTable, IdsThatListsDoNotCarryAreLeftOutAndWidthsFollowTheId) {
  const toolkit::ScaleFactors one{};
  EXPECT_FALSE(BuildAttributeNode(Attr(396, 1), one));  // no width of its own
  EXPECT_FALSE(BuildAttributeNode(Attr(0, 1), one));
  EXPECT_EQ(BuildAttributeNode(Image(6), one)->value.size(), 2u);
  EXPECT_EQ(BuildAttributeNode(TextAlign(1), one)->value.size(), 1u);
  EXPECT_EQ(BuildAttributeNode(X(1), one)->value.size(), 4u);
  EXPECT_EQ(BuildAttributeNode(GuidAttr(309, {1, 2, 3, {4}}), one)->value.size(), 16u);
  static constexpr StyleRow kFirst[] = {X(1)};
  static constexpr StyleRow kSecond[] = {X(2)};
  static constexpr StyleList kTable[] = {{7, kFirst}, {7, kSecond}};
  EXPECT_EQ(FindStyle(kTable, 7)->rows.data(), kFirst);  // the first list of an id counts
  EXPECT_EQ(FindStyle(kTable, 8), nullptr);
}

constexpr LayoutRow kPage[] = {
    {10, 0, 2001, 10}, {11, 10, 2004, 11}, {12, 11, 1001, 12}, {13, 10, 1002, 13}, {14, 99, 1001, 14},
};

TEST(LayoutTable, RowsBecomeATreeInTheirOrderAndRowsWithoutParentAreLeftOut) {
  const std::unique_ptr<ItemNode> root = BuildPageFromLayout(kPage);
  ASSERT_TRUE(root);
  ASSERT_EQ(root->children.size(), 2u);
  EXPECT_EQ(root->children[0]->layout_id, 11u);
  EXPECT_EQ(root->children[1]->layout_id, 13u);
  EXPECT_EQ(root->children[0]->children[0]->parent, root->children[0].get());
  EXPECT_EQ(FindNodeByLayoutId(*root, 14), nullptr);
  // The searches: FindNodeById never answers the root, FindNodeByDescriptor does.
  EXPECT_EQ(FindNodeById(*root, 10), nullptr);
  EXPECT_EQ(FindNodeById(*root, 12), root->children[0]->children[0].get());
  EXPECT_EQ(FindNodeByDescriptor(root->descriptor.get(), *root), root.get());

  constexpr uint32_t kGone[] = {13, 77};
  const std::vector<LayoutRow> kept = RemoveRecordsById(kPage, kGone);
  EXPECT_EQ(kept.size(), 4u);
  const std::unique_ptr<ItemNode> smaller = BuildPageFromLayout(kept);
  EXPECT_EQ(smaller->children.size(), 1u);
}

TEST(LayoutTable, StyleTablesGiveListsToTheirNodesAndLeaveOthersAlone) {
  std::unique_ptr<ItemNode> root = BuildPageFromLayout(kPage);
  root->children[1]->attributes = {toolkit::Attribute(toolkit::attr::kX, 5)};
  static constexpr StyleRow kLabel[] = {X(12), Width(400)};
  static constexpr StyleList kTable[] = {{12, kLabel}};
  ForEachNode(*root, [](ItemNode& n) { n.dirty = dirty::kClean; });
  ApplyStyleTable(*root, kTable);
  const ItemNode& label = *root->children[0]->children[0];
  ASSERT_EQ(label.attributes.size(), 2u);
  EXPECT_EQ(label.attributes[1].Number(), 400u);
  EXPECT_EQ(root->children[1]->attributes.size(), 1u);
  ForEachNode(*root, [](ItemNode& n) { EXPECT_EQ(n.dirty, dirty::kFull); });
}

TEST(ItemTree, AnActionIdOfAFreedDescriptorReachesNothing) {
  auto node = MakeNode(1001, 1);
  ItemDescriptor& d = node->SetDescriptor(std::make_unique<ItemDescriptor>(ItemKind::kStatic, item_code::kFixedText));
  const uint64_t id = d.action_id();
  EXPECT_EQ(DescriptorFromActionId(id), &d);
  EXPECT_EQ(d.node, node.get());
  node.reset();
  EXPECT_EQ(DescriptorFromActionId(id), nullptr);
  EXPECT_EQ(DescriptorFromActionId(0), nullptr);
}

// Enter in a password box hands the typed text to its item only for the network wizard's password; the other
// password boxes only move on.
TEST(ItemWidgets, OnlyTheNetworkPasswordHandsItsTextToItsItemOnEnter) {
  toolkit::SetScaleFactors({});
  const toolkit::Ref<toolkit::CView> parent = toolkit::CView::Create(nullptr);
  const struct {
    uint32_t code;
    std::vector<std::u16string> commits;
  } cases[] = {
      {item_code::kNetworkPassword, {u"s3cret"}},
      {item_code::kNetworkAccount, {}},
      {item_code::kFixedText, {}},
  };
  for (const auto& c : cases) {
    auto node = MakeNode(widget_class::kEditBox, 1);
    ItemDescriptor& d = node->SetDescriptor(std::make_unique<ItemDescriptor>(ItemKind::kStatic, c.code));
    std::vector<std::u16string> commits;
    d.behaviour.commit = [&commits](ItemDescriptor&, const WidgetEventData* data) {
      commits.push_back(data != nullptr ? toolkit::ReadValueText(data->value) : u"(none)");
    };
    node->wants_action = true;
    ASSERT_NE(CreateItemWidget(*node, parent.get()), nullptr);
    AttachItemWidget(*node);
    auto* box = static_cast<toolkit::CEditBox*>(node->control.get());
    box->SetValueRecord(toolkit::TextLengthRange{0, 32});
    box->SetValueKind(toolkit::WidgetValueKind::kPassword);
    box->SetData(toolkit::TextValue(u"s3cret"));
    box->SetFocusable(true);
    box->HandleKey(EngineAction::kEnter);
    EXPECT_EQ(commits, c.commits) << std::hex << c.code;
    ReleaseItemWidget(*node);
  }
}

TEST(ItemTree, DirtyLevelsOnlyRise) {
  ItemNode node;
  node.dirty = dirty::kFull;
  node.Raise(dirty::kText);
  EXPECT_EQ(node.dirty, dirty::kFull);
  node.Raise(dirty::kRecreate);
  EXPECT_EQ(node.dirty, dirty::kRecreate);
}

int saves = 0;
int defaults = 0;

TEST(FunctionKeys, AKeyRunsItsRowOnlyWithoutModifiers) {
  SetFunctionKeyHandlers({.save = [] { ++saves; }, .load_defaults = [] { ++defaults; }});
  const struct {
    toolkit::KeyRecord key;
    int saves, defaults;
  } cases[] = {
      {{kScanF10, 0, 0x80000000, 0}, 1, 0},                               // the valid bit alone is no modifier
      {{kScanF10, 0, 0, 0x80}, 1, 0},                                     // the toggle state does not count
      {{kScanF10, 0, 0x80000008, 0}, 0, 0},                               // left control held
      {{kScanF10, u'a', 0, 0}, 0, 0},                                     // a key with a character is no function key
      {{kScanF5, 0, 0, 0}, 0, 1},           {{kScanF11, 0, 0, 0}, 0, 0},  // matches its row, which does nothing
  };
  for (const auto& c : cases) {
    saves = defaults = 0;
    EXPECT_FALSE(DispatchFunctionKey(c.key));
    EXPECT_EQ(saves, c.saves) << c.key.scan_code << " " << c.key.shift_state;
    EXPECT_EQ(defaults, c.defaults) << c.key.scan_code;
  }
  SetFunctionKeyHandlers({});
}

TEST(FunctionKeys, TheTableHasElevenRowsInItsOrder) {
  constexpr uint16_t kOrder[] = {kScanF3, kScanF7, kScanF8, kScanF12,    kScanF6, kScanF10,
                                 kScanF2, kScanF5, kScanF1, kScanEscape, kScanF11};
  const auto table = FunctionKeyTable();
  ASSERT_EQ(table.size(), std::size(kOrder));
  for (size_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(table[i].scan_code, kOrder[i]);
    EXPECT_EQ(
        table[i].flag,
        (table[i].scan_code == kScanF2 || table[i].scan_code == kScanF5 || table[i].scan_code == kScanF1) ? 1u : 0u);
  }
}

}  // namespace
}  // namespace kova::gui
