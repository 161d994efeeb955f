// Decoding the argument object of a 20 MB byte download (20 million numbers): throughput and peak memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <random>
#include <string>

#include "app/invoke_args.h"

namespace {

// Sets both the length of the generated array and the size each decode is checked against.
constexpr std::size_t kBytes = 20'000'000;

// The static is built on the first call and reused afterwards. The fixed seed gives the generator
// the same sequence in each run.
const std::string& byte_download_args() {
    static const std::string args = [] {
        std::mt19937 random(42);
        std::uniform_int_distribution<int> byte(0, 255);
        std::string text = R"({"params":{"filename":"bench.bin","binary":[)";
        // A number takes at most three digits and a comma, so 20,000,000 numbers need at most
        // 80,000,000 bytes; the 64 extra cover the text around them. Without regrowth, no second
        // buffer adds to the peak memory.
        text.reserve(kBytes * 4 + 64);
        for (std::size_t i = 0; i < kBytes; ++i) {
            if (i > 0) text += ',';
            text += std::to_string(byte(random));
        }
        text += "]}}";
        return text;
    }();
    return args;
}

void BM_DecodeByteDownload(benchmark::State& state) {
    const std::string& args = byte_download_args();
    for (auto _ : state) {
        auto params = app::decode_binary_download_args(args);
        if (!params || params->binary.size() != kBytes) state.SkipWithError("decoding failed");
        // Keeps the compiler from dropping a result that nothing else reads.
        benchmark::DoNotOptimize(params);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * args.size()));
    // kIsRate divides the total by the elapsed time.
    state.counters["numbers/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kBytes), benchmark::Counter::kIsRate);
    state.counters["json_MB"] = static_cast<double>(args.size()) / 1e6;
}
BENCHMARK(BM_DecodeByteDownload)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    // Built before the second getrusage, so the text's memory counts in the baseline and its
    // building stays out of the timed loop.
    byte_download_args();
    rusage with_text{};
    getrusage(RUSAGE_SELF, &with_text);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    // On Linux ru_maxrss is a high-water mark in KiB, so dividing by 1024 gives MiB and the
    // difference is the growth beyond the earlier peak.
    std::printf("peak RSS: %.0f MiB with the argument text built, %.0f MiB after decoding (+%.0f MiB)\n",
                with_text.ru_maxrss / 1024.0, after.ru_maxrss / 1024.0,
                (after.ru_maxrss - with_text.ru_maxrss) / 1024.0);
    return 0;
}
