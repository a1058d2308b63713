// Runs a fuzz target without libFuzzer: every file named on the command line
// (or every file in a named directory) is fed to the target once, followed by
// a bounded number of inputs mutated from them with a fixed seed
// (-mutations=N per file, 2000 unless given).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string_view>
#include <vector>

// Declared here and defined by whichever fuzz target is linked with this driver.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

std::vector<std::uint8_t> readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // An unreadable path yields an empty vector rather than an error.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::vector<std::uint8_t>> seeds;
    long mutationsPerSeed = 2000;
    for (int i = 1; i < argc; ++i) {
        constexpr std::string_view mutationsOption = "-mutations=";
        if (std::string_view(argv[i]).starts_with(mutationsOption)) {
            // strtol gives 0 for a non-number, which means no mutations; a later option overrides
            // an earlier one.
            mutationsPerSeed = std::strtol(argv[i] + mutationsOption.size(), nullptr, 10);
            continue;
        }
        const std::filesystem::path arg(argv[i]);
        // A directory contributes only its regular files, in whatever order the iterator yields
        // them.
        if (std::filesystem::is_directory(arg)) {
            for (const auto& entry : std::filesystem::directory_iterator(arg))
                if (entry.is_regular_file())
                    seeds.push_back(readFile(entry.path()));
        } else {
            seeds.push_back(readFile(arg));
        }
    }
    // An empty seed is always added, so the target sees a zero-length input and mutations also
    // start from nothing.
    seeds.emplace_back();
    for (const auto& seed : seeds)
        LLVMFuzzerTestOneInput(seed.data(), seed.size());

    // The fixed seed makes runs with the same arguments feed identical inputs, so any failure can
    // be reproduced.
    std::mt19937 rng(12345);
    for (const auto& seed : seeds) {
        for (long round = 0; round < mutationsPerSeed; ++round) {
            std::vector<std::uint8_t> input = seed;
            // Each round copies the seed and applies 1 to 8 edits; on an empty input only
            // insertion changes anything.
            const int edits = 1 + static_cast<int>(rng() % 8);
            for (int e = 0; e < edits; ++e) {
                switch (rng() % 4) {
                case 0:
                    if (!input.empty())
                        input[rng() % input.size()] = static_cast<std::uint8_t>(rng());
                    break;
                case 1:
                    // The position is below the current size, so an inserted byte never goes after
                    // the last one; on an empty input it goes at 0.
                    input.insert(input.begin() + static_cast<long>(input.empty() ? 0 : rng() % input.size()),
                                 static_cast<std::uint8_t>(rng()));
                    break;
                case 2:
                    if (!input.empty())
                        input.erase(input.begin() + static_cast<long>(rng() % input.size()));
                    break;
                default:
                    if (!input.empty())
                        input.resize(rng() % input.size());
                    break;
                }
            }
            LLVMFuzzerTestOneInput(input.data(), input.size());
        }
    }
    // Getting here means no call to the target aborted or crashed.
    std::printf("%zu seeds, %ld mutations each: no fault\n", seeds.size(), mutationsPerSeed);
    return 0;
}
