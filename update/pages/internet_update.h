#pragma once
// The internet path of Vi Revuz 3: a popup over the updater with five panels shown one at a time (the connection
// type, the PPPoE account, the fixed addresses, the offered file, the result). It brings the link up over DHCP,
// PPPoE or fixed addresses, resolves the update server, reads this board's index, offers a newer version, downloads
// it (unzipped and copied to every USB drive on the way, with a progress box) and programs it as the storage update
// does. With the firmware's network stack off it offers to turn it on and reset into the updater.

#include <cstdint>
#include <string>

namespace kova::update {

// The updater's internet button and the method popup.
void StartInternetUpdate();
// True when the network stack is on; otherwise asks, and on Yes writes the settings and resets (false when a write
// failed or No was answered).
bool CheckNetworkStackEnabled();
// A link brought up by a complete bring-up is there.
bool InternetLinkUp();
void FreeInternetUpdatePage();

// "/firmware/index/main/VALEX-B100M-K.idx": the index of this board on the update server ("main") or the download
// server ("alt").
std::string IndexPath(bool update_server);
// The file's request path from the index entry's folder and name: slashes only; empty when it would not fit the
// 200-byte path or holds a blank or a control character.
std::string DownloadPath(std::u16string_view folder, std::u16string_view name);

}  // namespace kova::update
