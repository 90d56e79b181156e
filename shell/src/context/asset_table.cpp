// The runtime side of the built-in frontend: Brotli decompression and hash lookup.
#include <brotli/decode.h>

#include <array>
#include <memory>

#include "shell/asset_table.hpp"

namespace shell {
namespace {

std::optional<std::vector<std::uint8_t>> decompress(AssetBody body) {
    std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
    if (!state) return std::nullopt;
    std::vector<std::uint8_t> out;
    out.reserve(body.size());
    std::array<std::uint8_t, 4096> chunk{};
    std::size_t available_in = body.size();
    const std::uint8_t* next_in = body.data();
    while (true) {
        std::size_t available_out = chunk.size();
        std::uint8_t* next_out = chunk.data();
        const auto result = BrotliDecoderDecompressStream(state.get(), &available_in, &next_in,
                                                          &available_out, &next_out, nullptr);
        out.insert(out.end(), chunk.data(), next_out);
        if (result == BROTLI_DECODER_RESULT_SUCCESS) {
            // Trailing bytes after the stream's end mean the body is not what was stored.
            if (available_in != 0) return std::nullopt;
            return out;
        }
        if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
        // An error, or input that ends before the stream does.
        return std::nullopt;
    }
}

}  // namespace

std::optional<std::vector<std::uint8_t>> AssetTable::get(std::string_view path) const {
    const AssetBody* body = files.find(path);
    if (body == nullptr) return std::nullopt;
    return decompress(*body);
}

std::vector<PolicyHash> AssetTable::policy_hashes(std::string_view page_path) const {
    std::vector<PolicyHash> hashes(common_hashes.begin(), common_hashes.end());
    if (const auto* page = page_hashes.find(page_path))
        hashes.insert(hashes.end(), page->begin(), page->end());
    return hashes;
}

}  // namespace shell
