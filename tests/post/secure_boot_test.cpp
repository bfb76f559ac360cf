#include "post/policy/secure_boot.h"

#include <gtest/gtest.h>

#include "board/hash_service.h"
#include "engine/store/variable_cache.h"
#include "platform/efi/guids.h"
#include "platform/variable.h"
#include "post/policy/signature_lists.h"
#include "tests/engine/store_fixture.h"
#include "tests/firmware/test_firmware.h"

namespace kova::post {
namespace {

constexpr std::string_view kKnownCertificate = "Kova reference platform key certificate";

// One signature list of `type` with `signatures` signatures of `data_size` bytes each after the owner.
Bytes List(const efi::Guid& type, size_t signatures, size_t data_size, uint32_t header_size = 0,
           std::string_view first_data = {}) {
  const uint32_t signature_size = static_cast<uint32_t>(kSignatureOwnerSize + data_size);
  Bytes out;
  AppendBytes(out, type);
  AppendBytes(out, static_cast<uint32_t>(kSignatureListHeaderSize + header_size + signatures * signature_size));
  AppendBytes(out, header_size);
  AppendBytes(out, signature_size);
  out.resize(out.size() + header_size, 0);
  for (size_t i = 0; i < signatures; ++i) {
    Bytes signature(signature_size, static_cast<uint8_t>(0x40 + i));
    if (i == 0 && !first_data.empty()) std::copy(first_data.begin(), first_data.end(), signature.begin() + 16);
    AppendBytes(out, ByteView(signature));
  }
  return out;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) AppendBytes(out, ByteView(part));
  return out;
}

TEST(SignatureLists, ValidListsAreCountedAndBadOnesRefused) {
  const Bytes sha = List(kCertSha256, 3, 32);
  const Bytes x509 = List(kCertX509, 1, 40);
  size_t count = 0;
  EXPECT_EQ(ValidateSignatureLists(Join({sha, x509, sha}), count), Status::kSuccess);
  EXPECT_EQ(count, 7u);

  Bytes zero_size = sha;
  StoreUnaligned(zero_size.data() + 24, uint32_t{0});
  Bytes owner_only = sha;
  StoreUnaligned(owner_only.data() + 24, uint32_t{8});
  Bytes unknown = sha;
  unknown[0] ^= 1;
  const struct {
    const char* what;
    Bytes value;
  } refused[] = {
      {"empty", {}},
      {"a header of 4 bytes", List(kCertSha256, 1, 32, 4)},
      {"a signature size of 0", zero_size},
      {"a signature smaller than its owner", owner_only},
      {"an unknown type", unknown},
      {"a list below 45 bytes", List(kCertSha256, 1, 0)},
      {"only a short remainder", Bytes(20, 0)},
      {"too large", Bytes(0x20001, 0)},
  };
  for (const auto& c : refused) EXPECT_EQ(ValidateSignatureLists(c.value, count), Status::kSecurityViolation) << c.what;
  // A remainder too short to be a list ends the walk after the lists before it.
  Bytes tail = Join({sha, Bytes(12, 0xAA)});
  EXPECT_EQ(ValidateSignatureLists(tail, count), Status::kSuccess);
  EXPECT_EQ(count, 3u);
}

class SecureBootState : public test::StoreTest {
 protected:
  SecureBootState() { firmware_.variables().Put(u"Setup", test::kSetupGuid, test::kNvBsRt, Bytes(64, 0)); }
  void Put(std::u16string_view name, const efi::Guid& guid, const Bytes& value) {
    firmware_.variables().Put(name, guid, test::kNvBsRt, value);
  }
  KeyStates Present() {
    const auto value = firmware_.variables().Read(u"SecureVarPresent", kSecureVarPresentGuid);
    KeyStates states{};
    if (value && value->size() == states.size()) std::memcpy(states.data(), value->data(), states.size());
    return states;
  }
};

TEST_F(SecureBootState, EachKeyVariableIsComparedWithItsDefaultAndTheKnownCertificates) {
  ASSERT_EQ(board::InstallHashService(), Status::kSuccess);
  const Bytes pk = List(kCertX509, 1, 100);
  Put(u"PK", efi::kGlobalVariableGuid, pk);
  Put(u"PKDefault", efi::kGlobalVariableGuid, pk);
  Put(u"KEK", efi::kGlobalVariableGuid, Join({pk, List(kCertSha256, 1, 32)}));
  Put(u"KEKDefault", efi::kGlobalVariableGuid, pk);
  Put(u"db", efi::kImageSecurityDatabaseGuid, List(kCertX509, 1, kKnownCertificate.size(), 0, kKnownCertificate));
  // A default larger than its variable is not compared.
  Put(u"dbx", efi::kImageSecurityDatabaseGuid, List(kCertSha256, 1, 32));
  Put(u"dbxDefault", efi::kGlobalVariableGuid, List(kCertSha256, 2, 32));

  // A certificate list whose signature claims more than the list holds is not hashed past its end.
  Bytes overlong = List(kCertX509, 1, kKnownCertificate.size(), 0, kKnownCertificate);
  StoreUnaligned(overlong.data() + 24, uint32_t{4000});
  Put(u"dbt", efi::kImageSecurityDatabaseGuid, overlong);

  CheckSecureBootKeyVariables();
  const KeyStates expected = {KeyState::kPresent,          KeyState::kPresent,        KeyState::kAbsent,
                              KeyState::kKnownCertificate, KeyState::kDefaultAndMore, KeyState::kDefault};
  EXPECT_EQ(Present(), expected);
  board::RemoveHashService();
}

TEST_F(SecureBootState, AnInvalidListWritesNothing) {
  Put(u"db", efi::kImageSecurityDatabaseGuid, List(kCertSha256, 1, 32, 4));
  CheckSecureBootKeyVariables();
  EXPECT_FALSE(firmware_.variables().Read(u"SecureVarPresent", kSecureVarPresentGuid));
}

TEST_F(SecureBootState, TheTpmSummaryGoesIntoTheSetupDataAndAShortSetupIsSkipped) {
  BuildCache();
  Bytes setup(64, 0);
  setup[42] = 1;  // a TPM is expected
  ASSERT_EQ(engine::CacheSetBytes(0, 0, setup), Status::kSuccess);
  firmware_.hardware().SetMemory(0xFED40000, 0xFF, 1);
  Put(u"PCRBitmap", kPcrBitmapGuid, Bytes{0xFF});
  ASSERT_EQ(board::InstallTpmInformation(), Status::kSuccess);
  UpdateTpmSetupData();
  const Bytes tpm = Cached(0);
  ASSERT_GE(tpm.size(), 33u);
  EXPECT_EQ(tpm[18], 1) << "no TPM interface answers";
  EXPECT_EQ(tpm[28], 1);
  EXPECT_EQ(tpm[32], 16) << "the bits are kept masked";
  board::RemoveTpmInformation();

  // Without the summary its bytes read as 0.
  UpdateTpmSetupData();
  EXPECT_EQ(Cached(0)[17], 0);
  EXPECT_EQ(Cached(0)[18], 1);
}

}  // namespace
}  // namespace kova::post
