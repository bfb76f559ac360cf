#include "platform/device_path.h"

#include <algorithm>

#include "platform/pool.h"
#include "platform/protocol.h"

namespace kova {
namespace {

using efi::DevicePathProtocol;
namespace dp = efi::device_path;

constexpr DevicePathProtocol kEndNode = MakeNodeHeader(dp::kTypeEnd, dp::kEndEntire, DevicePath::kEndNodeSize);

bool IsEndOfPath(const DevicePathProtocol& header) {
  return header.type == dp::kTypeEnd && header.sub_type == dp::kEndEntire;
}

// The bytes of the nodes before the end node, and how far the path reached, or empty when it is malformed.
struct Measured {
  ByteView nodes;
  size_t total = 0;
};

std::optional<Measured> Measure(ByteView bytes) {
  ByteReader reader(bytes);
  for (;;) {
    const size_t start = reader.position();
    const auto header = reader.Peek<DevicePathProtocol>();
    if (!header) return std::nullopt;
    const uint16_t length = header->Length();
    // A node shorter than its header would leave the walker in place for ever.
    if (length < sizeof(DevicePathProtocol) || !reader.Skip(length)) return std::nullopt;
    if (IsEndOfPath(*header)) return Measured{bytes.first(start), reader.position()};
  }
}

Bytes WithEndNode(ByteView nodes) {
  Bytes bytes(nodes.begin(), nodes.end());
  AppendBytes(bytes, kEndNode);
  return bytes;
}

}  // namespace

DevicePathNode DevicePath::Iterator::operator*() const {
  const auto header = LoadUnaligned<DevicePathProtocol>(rest_.data());
  const ByteView whole = rest_.first(header.Length());
  return {header.type, header.sub_type, whole, whole.subspan(sizeof(DevicePathProtocol))};
}

DevicePath::Iterator& DevicePath::Iterator::operator++() {
  rest_ = rest_.subspan(LoadUnaligned<DevicePathProtocol>(rest_.data()).Length());
  return *this;
}

DevicePath::DevicePath() : bytes_(WithEndNode({})) {}

std::optional<DevicePath> DevicePath::Parse(ByteView bytes) {
  const auto measured = Measure(bytes);
  if (!measured || measured->total != bytes.size()) return std::nullopt;
  return DevicePath(WithEndNode(measured->nodes));
}

std::optional<DevicePath> DevicePath::Read(ByteReader& reader) {
  const auto measured = Measure(reader.rest());
  if (!measured) return std::nullopt;
  reader.Skip(measured->total);
  return DevicePath(WithEndNode(measured->nodes));
}

std::optional<DevicePath> DevicePath::FromFirmware(const DevicePathProtocol* path, size_t max_size) {
  if (!path) return std::nullopt;
  // The length is unknown until the end node is found, so the headers are read one at a time and never past it.
  const auto* first = reinterpret_cast<const uint8_t*>(path);
  size_t offset = 0;
  for (;;) {
    if (max_size - offset < sizeof(DevicePathProtocol)) return std::nullopt;
    const auto header = LoadUnaligned<DevicePathProtocol>(first + offset);
    const uint16_t length = header.Length();
    if (length < sizeof(DevicePathProtocol) || length > max_size - offset) return std::nullopt;
    offset += length;
    if (IsEndOfPath(header)) return Parse(ByteView(first, offset));
  }
}

std::optional<DevicePath> DevicePath::FromNode(ByteView node) { return DevicePath().AppendNode(node); }

std::optional<DevicePath> DevicePath::FilePath(std::u16string_view path) {
  const size_t length = sizeof(efi::FilePathNode) + (path.size() + 1) * sizeof(char16_t);
  if (length > UINT16_MAX) return std::nullopt;
  Bytes node;
  AppendBytes(node, MakeNodeHeader(dp::kTypeMedia, dp::kMediaFilePath, static_cast<uint16_t>(length)));
  for (const char16_t c : path) AppendBytes(node, c);
  AppendBytes(node, u'\0');
  return FromNode(node);
}

DevicePath DevicePath::FirmwareFile(const efi::Guid& file_name) {
  efi::FirmwareFileNode node{};
  node.header = MakeNodeHeader(dp::kTypeMedia, dp::kMediaFirmwareFile, sizeof(node));
  node.file_name = file_name;
  return DevicePath(WithEndNode(BytesOf(node)));
}

size_t DevicePath::NodeCount() const {
  size_t count = 0;
  for (auto it = begin(); it != end(); ++it) ++count;
  return count;
}

std::optional<DevicePathNode> DevicePath::LastNode() const {
  std::optional<DevicePathNode> last;
  for (const DevicePathNode node : *this) last = node;
  return last;
}

DevicePath DevicePath::Append(const DevicePath& other) const {
  Bytes bytes(NodeBytes().begin(), NodeBytes().end());
  AppendBytes(bytes, other.bytes());
  return DevicePath(std::move(bytes));
}

std::optional<DevicePath> DevicePath::AppendNode(ByteView node) const {
  ByteReader reader(node);
  const auto header = reader.Peek<DevicePathProtocol>();
  if (!header || header->Length() != node.size() || node.size() < sizeof(DevicePathProtocol) ||
      header->type == dp::kTypeEnd) {
    return std::nullopt;
  }
  Bytes bytes(NodeBytes().begin(), NodeBytes().end());
  AppendBytes(bytes, node);
  AppendBytes(bytes, kEndNode);
  return DevicePath(std::move(bytes));
}

std::vector<DevicePath> DevicePath::Instances() const {
  std::vector<DevicePath> instances;
  const ByteView nodes = NodeBytes();
  size_t start = 0;
  size_t offset = 0;
  for (const DevicePathNode node : *this) {
    if (node.IsEndOfInstance()) {
      instances.push_back(DevicePath(WithEndNode(nodes.subspan(start, offset - start))));
      start = offset + node.whole.size();
    }
    offset += node.whole.size();
  }
  instances.push_back(DevicePath(WithEndNode(nodes.subspan(start))));
  return instances;
}

bool DevicePath::StartsWith(const DevicePath& prefix) const {
  // Both are node sequences from their first byte, so equal leading bytes also end on a node boundary.
  const ByteView mine = NodeBytes();
  const ByteView theirs = prefix.NodeBytes();
  return theirs.size() <= mine.size() && std::equal(theirs.begin(), theirs.end(), mine.begin());
}

DevicePath DevicePath::WithoutLastNode() const {
  const auto last = LastNode();
  if (!last) return *this;
  const size_t kept = static_cast<size_t>(last->whole.data() - bytes_.data());
  return DevicePath(WithEndNode(NodeBytes().first(kept)));
}

std::optional<std::u16string> DevicePath::FilePathText() const {
  std::optional<std::u16string> text;
  for (const DevicePathNode node : *this) {
    if (!node.Is(dp::kTypeMedia, dp::kMediaFilePath)) continue;
    std::u16string part;
    ByteReader reader(node.payload);
    while (const auto c = reader.Read<char16_t>()) {
      if (*c == u'\0') break;
      part.push_back(*c);
    }
    if (!text) text.emplace();
    // Consecutive nodes are joined with one separator between them.
    if (!text->empty() && text->back() != u'\\' && !part.empty() && part.front() != u'\\') text->push_back(u'\\');
    text->append(part);
  }
  return text;
}

std::optional<std::u16string> DevicePath::ToText(bool display_only, bool allow_shortcuts) const {
  const auto* to_text = LocateProtocol<efi::DevicePathToTextProtocol>();
  if (!to_text) return std::nullopt;
  PoolPtr<char16_t> text(to_text->convert_device_path_to_text(get(), display_only, allow_shortcuts));
  if (!text) return std::nullopt;
  return std::u16string(text.get());
}

std::optional<DevicePath> DevicePathOfHandle(efi::Handle handle) {
  return DevicePath::FromFirmware(HandleProtocol<efi::DevicePathProtocol>(handle));
}

}  // namespace kova
