// What the signature step adds to an internet upgrade of a ROM and a FLASH image (1 MiB and
// 512 KiB by default, each with its digest trailer): reading the trusted keys, fetching the two
// signature files from the test update server on loopback, and checking them over the images,
// for each of the two signature algorithms.  Medians of R rounds after one warm-up; the images
// lie in the page cache, as they do right after their download.
//
//   signature_bench [ROM KiB, default 1024] [FLASH KiB, default 512] [rounds, default 20]
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_util.h"
#include "core/main_state.h"
#include "tests/upgrade/signing_test_util.h"
#include "upgrade/download.h"
#include "upgrade/signed_image.h"

namespace {

struct Image {
    std::string name;
    std::size_t bytes;
    const char* kind;
};

std::vector<std::uint8_t> ReadAll(const std::string& path) {
    std::vector<std::uint8_t> data;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        std::uint8_t buffer[65536];
        std::size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            data.insert(data.end(), buffer, buffer + n);
        std::fclose(file);
    }
    return data;
}

} // namespace

int main(int argc, char** argv) {
    const std::size_t romKiB = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1024;
    const std::size_t flashKiB = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 512;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 20;
    const std::string dir = bench::MakeScratch("quillon-signature-bench");
    const Image images[] = {{"rom.bin", (romKiB << 10) + 48, "rom"},
                            {"flash.bin", (flashKiB << 10) + 48, "flash"}};
    if (dir.empty() || bench::Run({"mkdir", dir + "/images", dir + "/keys", dir + "/tmp"}) != 0) {
        std::fprintf(stderr, "cannot prepare the scratch folder\n");
        return 1;
    }
    const quillon::test::TestSigningKey key;
    quillon::test::WriteTextFile(dir + "/keys/publisher.pub", key.PublicKeyFile());
    setenv("QUILLON_TRUSTED_KEYS", (dir + "/keys").c_str(), 1);

    bench::Child server;
    std::string ready;
    if (!server.Start({"python3", "-B", QUILLON_UPDATE_SERVER, "--port", "0", "--images",
                       dir + "/images", "--no-trailer", "--log", "/dev/null"}) ||
        !server.ReadLine(ready) || ready.rfind("READY ", 0) != 0) {
        std::fprintf(stderr, "the update server did not start\n");
        return 1;
    }
    setenv("QUILLON_UPDATE_HOST", ("127.0.0.1:" + ready.substr(6)).c_str(), 1);
    setenv("TMPDIR", (dir + "/tmp").c_str(), 1);

    MainState state;
    std::printf("signature step of an upgrade: ROM %zu KiB + FLASH %zu KiB, %d rounds\n", romKiB,
                flashKiB, rounds);
    for (const auto algorithm : {minisign::Algorithm::Prehashed, minisign::Algorithm::Legacy}) {
        // The images as served, each with a signature for this ScanTool beside it.
        for (const Image& image : images) {
            const std::string served = dir + "/images/" + image.name;
            if (!bench::WriteRandomFile(served, image.bytes)) {
                std::fprintf(stderr, "cannot write %s\n", image.name.c_str());
                return 1;
            }
            const FirmwareBinding binding{"KV100", "STD", image.kind, "2.4.0"};
            quillon::test::WriteTextFile(
                served + kSignatureSuffix,
                key.Sign(ReadAll(served), FirmwareComment(binding), algorithm));
            bench::Run({"cp", served, dir + "/tmp/" + image.name});
        }
        std::vector<double> whole, check;
        for (int round = 0; round <= rounds; ++round) {
            double fetchAndCheck = 0, checkOnly = 0;
            for (const Image& image : images) {
                const FirmwareBinding binding{"KV100", "STD", image.kind, "2.4.0"};
                const std::string local = dir + "/tmp/" + image.name;
                double t = bench::Now();
                if (!AcceptDownloadedImage(state, "/quillon/images/" + image.name, local,
                                           binding)) {
                    std::fprintf(stderr, "the signature of %s was refused\n", image.name.c_str());
                    return 1;
                }
                fetchAndCheck += bench::Now() - t;
                const auto signature = ReadSignatureFile(local + kSignatureSuffix);
                t = bench::Now();
                const TrustedKeys trusted = LoadTrustedKeys();
                const SignatureResult result =
                    CheckFirmwareSignature(local, *signature, trusted, binding);
                checkOnly += bench::Now() - t;
                if (result.Status != SignatureStatus::Verified)
                    return 1;
            }
            if (round > 0) {
                whole.push_back(fetchAndCheck);
                check.push_back(checkOnly);
            }
        }
        std::printf("  %-9s keys + fetch + check: %7.2f ms   keys + check alone: %7.2f ms\n",
                    algorithm == minisign::Algorithm::Prehashed ? "prehashed" : "legacy",
                    bench::Median(whole) * 1e3, bench::Median(check) * 1e3);
    }
    server.Finish();
    bench::RemoveTree(dir);
    return 0;
}
