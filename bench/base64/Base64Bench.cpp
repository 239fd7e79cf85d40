// How close the data-URL decoder and the image encoder come to memory speed.
#include "files/DataUrl.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

namespace {

constexpr std::size_t kPayloadBytes = 64u << 20;

const platform::Bytes& payload()
{
    static const platform::Bytes bytes = [] {
        platform::Bytes b(kPayloadBytes);
        std::mt19937_64 random(64);
        for (std::size_t i = 0; i + 8 <= b.size(); i += 8) {
            const std::uint64_t word = random();
            std::memcpy(b.data() + i, &word, 8);
        }
        return b;
    }();
    return bytes;
}

const std::string& dataURL()
{
    static const std::string url = files::makeDataURL("application/octet-stream", payload());
    return url;
}

// The floor: one copy of the same number of bytes into a fresh buffer.
void BM_Memcpy(benchmark::State& state)
{
    const platform::Bytes& source = payload();
    for (auto _ : state) {
        platform::Bytes copy(source.size());
        std::memcpy(copy.data(), source.data(), source.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
}

// Decoded bytes per second, as a download of 64 MB sees it.
void BM_DecodeDataURL(benchmark::State& state)
{
    const std::string& url = dataURL();
    for (auto _ : state) {
        std::optional<platform::Bytes> bytes = files::decodeDataURL(url);
        if (!bytes || bytes->size() != kPayloadBytes)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(bytes->data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPayloadBytes));
}

// Encoded input bytes per second, as an image pick of 64 MB sees it.
void BM_MakeDataURL(benchmark::State& state)
{
    const platform::Bytes& source = payload();
    for (auto _ : state) {
        std::string url = files::makeDataURL("image/png", source);
        benchmark::DoNotOptimize(url.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
}

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeDataURL)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MakeDataURL)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
