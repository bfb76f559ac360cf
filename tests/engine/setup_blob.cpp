#include "tests/engine/setup_blob.h"

namespace kova::test {
namespace {

template <typename T>
void Put(Bytes& out, size_t at, T value) {
  StoreUnaligned(out.data() + at, value);
}

template <typename T>
void Append(Bytes& out, T value) {
  AppendBytes(out, value);
}

void Pad(Bytes& out, size_t size) { out.resize(out.size() + size, 0); }

// A list of `count` records of `record_size` bytes right after the list, filled by `write`.
template <typename Write>
uint32_t AppendList(Bytes& out, size_t count, size_t record_size, Write write) {
  const uint32_t list = static_cast<uint32_t>(out.size());
  Append<uint32_t>(out, static_cast<uint32_t>(count));
  const size_t first = 4 + 4 * count;
  for (size_t i = 0; i < count; ++i) Append<uint32_t>(out, static_cast<uint32_t>(first + i * record_size));
  for (size_t i = 0; i < count; ++i) {
    const size_t start = out.size();
    write(i);
    out.resize(start + record_size, 0);
  }
  return list;
}

}  // namespace

Bytes SetupBlob::Build() const {
  Bytes out(68, 0);
  Put(out, 20, own_form_set);

  const uint32_t screen = static_cast<uint32_t>(out.size());
  Pad(out, 8);
  Append(out, title_bar_id);
  Append(out, menu_bar_id);

  // Controls first, so that the pages know their offsets.
  Bytes control_blob;
  std::vector<uint32_t> control_offsets;
  for (const BlobControl& c : controls) {
    control_offsets.push_back(static_cast<uint32_t>(control_blob.size()));
    Bytes header(64, 0);
    Put<uint16_t>(header, 12, c.question_id);
    header[16] = static_cast<uint8_t>(c.defaults.size());
    Put<uint16_t>(header, 20, c.control_type);
    Put<uint16_t>(header, 24, 0xFFFF);
    Put<uint32_t>(header, 28, c.flags);
    Put<uint16_t>(header, 36, c.ordinal);
    Put<uint16_t>(header, 56, c.width);
    Put<uint16_t>(header, 58, c.width);
    AppendBytes(control_blob, ByteView(header));
    AppendBytes(control_blob, ByteView(c.manufacturing));
    AppendBytes(control_blob, ByteView(c.standard));
    for (const auto& [id, value] : c.defaults) {
      Append(control_blob, id);
      AppendBytes(control_blob, ByteView(value));
    }
  }

  const uint32_t page_list = static_cast<uint32_t>(out.size());
  Append<uint32_t>(out, static_cast<uint32_t>(pages.size()));
  const size_t offsets_at = out.size();
  Pad(out, 4 * pages.size());
  for (size_t i = 0; i < pages.size(); ++i) {
    Put<uint32_t>(out, offsets_at + 4 * i, static_cast<uint32_t>(out.size()));
    const BlobPage& page = pages[i];
    Bytes header(32, 0);
    Put<uint16_t>(header, 10, page.form_id);
    Put<uint16_t>(header, 16, static_cast<uint16_t>(i));
    Put<uint32_t>(header, 20, page.flags);
    Put<uint32_t>(header, 28, static_cast<uint32_t>(page.controls.size()));
    AppendBytes(out, ByteView(header));
    for (const size_t control : page.controls) Append(out, control_offsets.at(control));
  }

  const uint32_t blob = static_cast<uint32_t>(out.size());
  AppendBytes(out, ByteView(control_blob));

  const uint32_t variable_list = AppendList(out, variables.size(), 128, [&](size_t i) {
    const BlobVariable& v = variables[i];
    Bytes record(128, 0);
    for (size_t c = 0; c < v.name.size() && c < 40; ++c) Put<char16_t>(record, 16 + 2 * c, v.name[c]);
    Put<uint32_t>(record, 100, v.varstore_id);
    Put<uint32_t>(record, 104, v.flags);
    Put<uint16_t>(record, 120, v.size);
    AppendBytes(out, ByteView(record));
  });

  const uint32_t sizes = static_cast<uint32_t>(out.size());
  for (const uint32_t size : package_sizes) {
    Append(out, size);
    Pad(out, 4);
  }
  const uint32_t condition_list = AppendList(out, condition_guids.size() + conditions.size(), 152, [&](size_t i) {
    if (i < condition_guids.size()) {
      Append(out, condition_guids[i]);
      return;
    }
    const Condition& c = conditions[i - condition_guids.size()];
    Bytes record(152, 0);
    Put(record, 0, c.guid);
    for (size_t k = 0; k < c.path_list.size() && k < 63; ++k) Put<char16_t>(record, 16 + 2 * k, c.path_list[k]);
    Put<uint32_t>(record, 144, c.flags);
    Put<uint32_t>(record, 148, c.kind);
    AppendBytes(out, ByteView(record));
  });
  const uint32_t form_set_list = AppendList(out, form_sets.size(), 20, [&](size_t i) {
    Append(out, form_sets[i]);
    Append<uint16_t>(out, static_cast<uint16_t>(i + 1));
  });

  const uint32_t offsets[] = {screen, page_list, blob, variable_list, sizes, condition_list, form_set_list};
  for (size_t i = 0; i < 7; ++i) Put(out, 40 + 4 * i, offsets[i]);
  return out;
}

}  // namespace kova::test
