/*
 * Checks that an update manifest is accepted only with a signature made by one of the keys in a
 * table. Test keys sign a fixed manifest, and the verify helper runs it against tables whose slots
 * hold good, foreign, damaged or empty keys. Slots are tried in turn, and one success is enough.
 * The built-in table and the signing script are tested as well, so what the script writes and what
 * the engine reads stay in step.
 */
#include "platform/crypto/Crypto.h"
#include "shared/update/ManifestSignature.h"

#include "support/ChildProcess.h"
#include "support/TestEnv.h"
#include "support/TestKeys.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

using namespace update_engine;

namespace {

const std::string kManifest = R"({"product": "dovrel", "arch": "x64", "version": "1.7.0"})";

// Holds two key pairs shared by the tests of this suite, because generating RSA keys is slow. They
// are created once before the first test and deleted after the last, so tests must not change
// them.
class ManifestSignatureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        publisher = new dvtest::TestKey(3072);
        other = new dvtest::TestKey(2048);
    }
    static void TearDownTestSuite()
    {
        delete publisher;
        delete other;
    }

    // Wraps the engine call so that tests that don't care about the message can leave out
    // errorOut. When given, it is overwritten on success too.
    static bool verify(const ManifestKeyTable &keys, const std::string &manifest, const std::string &signature,
                       std::string *errorOut = nullptr)
    {
        std::string error;
        const bool ok = verifyManifestSignatureWith(keys, manifest, signature, error);
        if (errorOut)
            *errorOut = error;
        return ok;
    }

    static dvtest::TestKey *publisher;
    static dvtest::TestKey *other;
};

dvtest::TestKey *ManifestSignatureTest::publisher = nullptr;
dvtest::TestKey *ManifestSignatureTest::other = nullptr;

TEST_F(ManifestSignatureTest, BothByteOrdersVerifyAndOneChangedByteFails)
{
    // The table stores only a pointer and a length, so the blob has to outlive it. Calling
    // publicBlob() inside the initializer would leave a dangling pointer.
    const std::vector<std::uint8_t> blob = publisher->publicBlob();
    const ManifestKeyTable keys{{"current", blob.data(), blob.size()}, {"next", nullptr, 0}};
    EXPECT_TRUE(verify(keys, kManifest, publisher->sign(kManifest)));
    // The same signature with its bytes in reverse order has to pass as well, so signatures from
    // tools of either byte order can be used.
    EXPECT_TRUE(verify(keys, kManifest, publisher->signReversed(kManifest)));

    std::string changed = kManifest;
    // Turns 1.7.0 into 2.7.0 and keeps the length, so only the content can make the check fail.
    changed[changed.find("1.7.0")] = '2';
    std::string error;
    EXPECT_FALSE(verify(keys, changed, publisher->sign(kManifest), &error));
    EXPECT_EQ(error, "签名校验失败（已尝试所有内置公钥）");

    std::string badSignature = publisher->sign(kManifest);
    // A 3072-bit key gives a 384-byte signature, so index 100 is inside it; a single flipped bit
    // must be enough to fail.
    badSignature[100] ^= 0x01;
    EXPECT_FALSE(verify(keys, kManifest, badSignature));
    // Another key's signature is not the publisher's.
    EXPECT_FALSE(verify(keys, kManifest, other->sign(kManifest)));

    EXPECT_FALSE(verify(keys, std::string(), publisher->sign(kManifest), &error));
    EXPECT_EQ(error, "更新清单或签名为空");
    EXPECT_FALSE(verify(keys, kManifest, std::string(), &error));
    EXPECT_EQ(error, "更新清单或签名为空");
}

TEST_F(ManifestSignatureTest, NextSlotVerifiesWhenCurrentDoesNot)
{
    // The first slot holds the other key, so the publisher's signature passes only if the search
    // goes on after a mismatch. This is what allows a change of keys: both old and new signatures
    // verify.
    const std::vector<std::uint8_t> current = other->publicBlob();
    const std::vector<std::uint8_t> next = publisher->publicBlob();
    const ManifestKeyTable keys{{"current", current.data(), current.size()}, {"next", next.data(), next.size()}};
    EXPECT_TRUE(verify(keys, kManifest, publisher->sign(kManifest)));
    EXPECT_TRUE(verify(keys, kManifest, other->signReversed(kManifest)));
}

TEST_F(ManifestSignatureTest, MalformedSlotIsSkipped)
{
    const std::vector<std::uint8_t> good = publisher->publicBlob();
    struct Case {
        const char *what;
        std::size_t offset; // byte to change, or SIZE_MAX to cut the last byte
        std::uint8_t value;
    };
    // Offsets follow the public key blob layout: an 8-byte header, then magic at 8, bit length at
    // 12 and exponent at 16, all lowest byte first. Writing 08 at offset 13 turns 3072 (0x0C00)
    // into 2048 (0x0800), which no longer fits the blob's length. A zero in the exponent's lowest
    // byte makes it even, which RSA does not permit.
    const Case cases[] = {
        {"blob type", 0, 0x07},       {"blob version", 1, 0x03},        {"algorithm", 5, 0x66},
        {"magic", 8, 'X'},            {"bit length", 13, 0x08},         {"even exponent", 16, 0x00},
        {"short by one byte", SIZE_MAX, 0},
    };
    for (const Case &c : cases) {
        std::vector<std::uint8_t> bad = good;
        if (c.offset == SIZE_MAX)
            bad.pop_back();
        else
            bad[c.offset] = c.value;
        platform::Crypto::PublicKey key;
        EXPECT_FALSE(platform::Crypto::importPublicKeyBlob(bad.data(), bad.size(), key)) << c.what;
        // The broken slot is passed over; a good one after it still verifies.
        const ManifestKeyTable keys{{"current", bad.data(), bad.size()}, {"next", good.data(), good.size()}};
        EXPECT_TRUE(verify(keys, kManifest, publisher->sign(kManifest))) << c.what;
        // Without a good key behind it, the damaged slot must lead to refusal, so skipping never
        // counts as success.
        const ManifestKeyTable onlyBad{{"current", bad.data(), bad.size()}, {"next", nullptr, 0}};
        EXPECT_FALSE(verify(onlyBad, kManifest, publisher->sign(kManifest))) << c.what;
    }
}

TEST_F(ManifestSignatureTest, BuiltInTableHoldsThePublisherKeyAndAnEmptyNextSlot)
{
    const ManifestKeyTable &keys = builtInManifestKeys();
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_STREQ(keys[0].name, "current");
    // 20 bytes of headers and exponent plus a 384-byte modulus, the size of a 3072-bit key; a
    // different key size means changing this number.
    EXPECT_EQ(keys[0].length, 404u);
    platform::Crypto::PublicKey key;
    EXPECT_TRUE(platform::Crypto::importPublicKeyBlob(keys[0].blob, keys[0].length, key));
    EXPECT_STREQ(keys[1].name, "next");
    EXPECT_EQ(keys[1].length, 0u);
    // A key made here is not the publisher's.
    std::string error;
    EXPECT_FALSE(verifyManifestSignature(kManifest, publisher->sign(kManifest), error));
    EXPECT_EQ(error, "签名校验失败（已尝试所有内置公钥）");
}

class SignScriptTest : public dvtest::TempEnvTest {};

// Runs the real script on a fresh key and checks its output with the engine's own verifier, so a
// change of format on either side shows up here.
TEST_F(SignScriptTest, SignManifestScriptWritesAVerifiableSignature)
{
    dvtest::TestKey key(3072);
    const std::string keyFile = env().path("keys/private.pem");
    const std::string manifest = env().path("out/latest.json");
    ASSERT_TRUE(dvtest::writeFile(keyFile, key.privatePem()));
    ASSERT_TRUE(dvtest::writeFile(manifest, kManifest));
    const dvtest::ChildResult run =
        dvtest::runChild("/bin/sh", {dvtest::sourceDir() + "/scripts/sign-manifest", keyFile,
                                     manifest});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::uint8_t> blob = key.publicBlob();
    std::string error;
    // The script leaves the signature beside the manifest under the same name plus .sig, and it is
    // passed on exactly as read.
    EXPECT_TRUE(verifyManifestSignatureWith({{"current", blob.data(), blob.size()}}, kManifest,
                                            dvtest::readFile(manifest + ".sig"), error))
        << error;
}

} // namespace
