// Small PNG and SVG pictures that carry a document, made byte by byte for the
// tests of the reader.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace fixtures {

inline std::string zlibCompressed(std::string_view text)
{
    uLongf size = compressBound(static_cast<uLong>(text.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
              static_cast<uLong>(text.size()), Z_BEST_COMPRESSION);
    out.resize(size);
    return out;
}

inline std::string bigEndian(std::uint32_t value)
{
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
            static_cast<char>(value)};
}

// One chunk: length, type, data, and the CRC of type and data (plus
// crcChange, to damage it).
inline std::string pngChunk(std::string_view type, std::string_view data, std::uint32_t crcChange = 0)
{
    const std::string typed = std::string(type) + std::string(data);
    const auto crc = static_cast<std::uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size())));
    return bigEndian(static_cast<std::uint32_t>(data.size())) + typed + bigEndian(crc ^ crcChange);
}

// iTXt of the given keyword: compression flag, method, empty language and
// translated keyword, then the text as given.
inline std::string iTXt(std::string_view keyword, char flag, std::string_view text, char method = 0)
{
    return std::string(keyword) + '\0' + flag + method + '\0' + '\0' + std::string(text);
}

// A one-pixel PNG with the chunks given put in before its pixels.
inline std::string png(const std::string& chunksBeforePixels = {})
{
    const std::string signature("\x89PNG\r\n\x1a\n", 8);
    const std::string header = bigEndian(1) + bigEndian(1) + std::string("\x08\x06\x00\x00\x00", 5);
    return signature + pngChunk("IHDR", header) + chunksBeforePixels
        + pngChunk("IDAT", zlibCompressed(std::string(5, '\0'))) + pngChunk("IEND", "");
}

inline std::string pngWithDocument(std::string_view project)
{
    return png(pngChunk("iTXt", iTXt("tarnwick-project", '\1', zlibCompressed(project))));
}

} // namespace fixtures
