// The minisign verifier: the format's own vectors, signatures made by the minisign tool in both
// algorithms, and text that is not a key or a signature.
#include "upgrade/minisign.h"

#include "tests/upgrade/signing_test_util.h"
#include "tests/upgrade/upgrade_test_util.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace {

using minisign::FileCheck;

// The format's published example: a key, and a signature of the four bytes "test" in each
// algorithm.
constexpr const char* kVectorKey = "RWQf6LRCGA9i53mlYecO4IzT51TGPpvWucNSCh1CBM0QTaLn73Y7GFO3";
constexpr const char* kVectorLegacy =
    "untrusted comment: signature from minisign secret key\n"
    "RWQf6LRCGA9i59SLOFxz6NxvASXDJeRtuZykwQepbDEGt87ig1BNpWaVWuNrm73YiIiJbq71Wi+dP9eKL8OC351vwIas"
    "SSbXxwA=\n"
    "trusted comment: timestamp:1555779966\tfile:test\n"
    "QtKMXWyYcwdpZAlPF7tE2ENJkRd1ujvKjlj1m9RtHTBnZPa5WKU5uWRs5GoP5M/VqE81QFuMKI5k/SfNQUaOAA==\n";
constexpr const char* kVectorPrehashed =
    "untrusted comment: signature from minisign secret key\n"
    "RUQf6LRCGA9i559r3g7V1qNyJDApGip8MfqcadIgT9CuhV3EMhHoN1mGTkUidF/z7SrlQgXdy8ofjb7bNJJylDOocrCo"
    "8KLzZwo=\n"
    "trusted comment: timestamp:1556193335\tfile:test\n"
    "y/rUw2y8/hOUYjZU71eHp/Wo1KZ40fGy2VJEDl34XMJM+TX48Ss/17u3IvIfbVR1FkZZSNCisQbuQY+bHwhEBg==\n";

class MinisignTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(dir_.empty()); }

    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = dir_ + "/" + name;
        EXPECT_TRUE(quillon::test::WriteTextFile(path, bytes));
        return path;
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Runs the minisign tool in the scratch folder.
    int Tool(const std::string& arguments) {
        return std::system(
            ("cd '" + dir_ + "' && minisign " + arguments + " </dev/null >tool.log 2>&1").c_str());
    }

    quillon::test::ScratchDir scratch_;
    const std::string dir_ = scratch_.Path();
};

TEST_F(MinisignTest, TheFormatsOwnVectorsVerifyInBothAlgorithms) {
    const auto key = minisign::ParsePublicKey(kVectorKey);
    ASSERT_TRUE(key);
    // The same key as a whole public key file.
    const auto fromFile = minisign::ParsePublicKey(
        std::string("untrusted comment: minisign public key E7620F1842B4E81F\r\n") + kVectorKey +
        "\r\n");
    ASSERT_TRUE(fromFile);
    EXPECT_EQ(fromFile->key, key->key);
    EXPECT_EQ(fromFile->keyId, key->keyId);

    const std::string message = Write("test", "test");
    const std::string other = Write("Test", "Test");
    for (const char* text : {kVectorLegacy, kVectorPrehashed}) {
        minisign::Signature signature;
        EXPECT_EQ(minisign::CheckFile(message, text, {*key}, &signature), FileCheck::Valid);
        EXPECT_EQ(signature.trustedComment.substr(0, 10), "timestamp:");
        EXPECT_EQ(signature.algorithm, text == kVectorLegacy ? minisign::Algorithm::Legacy
                                                             : minisign::Algorithm::Prehashed);
        EXPECT_EQ(minisign::CheckFile(other, text, {*key}), FileCheck::BadSignature);
        // The trusted comment is covered by the global signature.
        std::string changed = text;
        changed.replace(changed.find("file:test"), 9, "file:tesT");
        EXPECT_EQ(minisign::CheckFile(message, changed, {*key}), FileCheck::BadSignature);
        EXPECT_EQ(minisign::CheckFile(message, text, {}), FileCheck::UnknownKey);
        EXPECT_EQ(minisign::CheckFile(dir_ + "/absent", text, {*key}), FileCheck::Unreadable);
    }
}

TEST_F(MinisignTest, SignaturesOfTheMinisignToolVerify) {
    ASSERT_EQ(Tool("-G -W -p tool.pub -s tool.key"), 0) << Read(dir_ + "/tool.log");
    ASSERT_EQ(Tool("-G -W -p other.pub -s other.key"), 0);
    const auto key = minisign::ParsePublicKey(Read(dir_ + "/tool.pub"));
    const auto otherKey = minisign::ParsePublicKey(Read(dir_ + "/other.pub"));
    ASSERT_TRUE(key && otherKey);
    const auto bytes = quillon::test::ImageBytes(300 * 1024 + 7, 5);
    const std::string image = Write("image.bin", std::string(bytes.begin(), bytes.end()));
    const std::string comment = "quillon-firmware type=KV100 subtype=STD kind=rom version=2.4.0";
    // The tool's default (prehashed) and its legacy form.
    for (const char* mode : {"", "-l"}) {
        SCOPED_TRACE(*mode ? "legacy" : "prehashed");
        ASSERT_EQ(
            Tool(std::string("-S ") + mode + " -s tool.key -m image.bin -t '" + comment + "'"), 0)
            << Read(dir_ + "/tool.log");
        const std::string text = Read(image + ".minisig");
        minisign::Signature signature;
        EXPECT_EQ(minisign::CheckFile(image, text, {*otherKey, *key}, &signature),
                  FileCheck::Valid);
        EXPECT_EQ(signature.trustedComment, comment);
        EXPECT_EQ(minisign::CheckFile(image, text, {*otherKey}), FileCheck::UnknownKey);

        // One byte changed in the middle of the image.
        auto changed = bytes;
        changed[changed.size() / 2] ^= 1;
        const std::string tampered =
            Write("tampered.bin", std::string(changed.begin(), changed.end()));
        EXPECT_EQ(minisign::CheckFile(tampered, text, {*key}), FileCheck::BadSignature);
        // Another key that claims the signer's id.
        minisign::PublicKey impostor = *otherKey;
        impostor.keyId = key->keyId;
        EXPECT_EQ(minisign::CheckFile(image, text, {impostor}), FileCheck::BadSignature);
    }
    // And the other way round: the tool accepts what the test helper signs (so the helper that
    // the other tests rely on writes the format).
    const quillon::test::TestSigningKey helper;
    Write("helper.pub", helper.PublicKeyFile());
    Write("image.bin.minisig", helper.Sign(bytes, comment));
    EXPECT_EQ(Tool("-V -p helper.pub -m image.bin"), 0) << Read(dir_ + "/tool.log");
}

TEST_F(MinisignTest, TextThatIsNoSignatureOrKeyIsRefused) {
    const std::string good = kVectorPrehashed;
    const std::size_t line2 = good.find('\n') + 1;
    const std::size_t line3 = good.find('\n', line2) + 1;
    const std::size_t line4 = good.find('\n', line3) + 1;
    std::string unknownAlgorithm = good;
    unknownAlgorithm.replace(line2, 3, "RVQ"); // "ET"
    std::string oddBase64 = good;
    oddBase64.insert(line2 + 10, "*");
    std::string unpadded = good;
    unpadded.erase(good.find("==\n"), 2);
    const std::string cases[] = {
        "",
        good.substr(0, line4),     // no global signature
        good.substr(0, line3 - 1), // two lines
        good.substr(line2),        // no untrusted comment
        "untrusted comment: x\n" + good.substr(line2, line3 - line2) + "comment: x\n" +
            good.substr(line4), // no "trusted comment: "
        unknownAlgorithm,
        oddBase64,
        unpadded,
        good + "one more line\n",
        good.substr(0, line3) + good.substr(line2), // no trusted comment in its place
        good + std::string(5000, '\n'),             // longer than any signature file
    };
    for (const std::string& text : cases) {
        EXPECT_FALSE(minisign::ParseSignature(text)) << text;
        EXPECT_EQ(minisign::CheckFile("/dev/null", text, {}), FileCheck::Malformed) << text;
    }
    // A final line end, CR LF line ends and blank lines after the signature are fine.
    std::string crlf;
    for (char c : good)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    for (const std::string& text : {good.substr(0, good.size() - 1), crlf, good + "\n\n"})
        EXPECT_TRUE(minisign::ParseSignature(text)) << text;

    const std::string keys[] = {
        "",
        "untrusted comment: x\n",
        std::string(kVectorKey).substr(0, 40),
        std::string("RV") + (kVectorKey + 2), // not "Ed"
        std::string(kVectorKey) + "\nmore\n",
        "untrusted comment: x\nuntrusted comment: y\n" + std::string(kVectorKey),
    };
    for (const std::string& text : keys)
        EXPECT_FALSE(minisign::ParsePublicKey(text)) << text;
}

} // namespace
