// Data URLs and the strict base64 they carry: decoding downloads, encoding images.
#pragma once

#include "platform/Files.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace files {

// The bytes of the base64 text after the first comma; nothing when there is
// no comma or the text is not strict RFC 4648 base64 with padding. What comes
// before the comma (scheme, media type, ";base64") is not examined.
std::optional<platform::Bytes> decodeDataURL(std::string_view dataURL);

// The same check and bytes, written over the data URL's own text (the bytes
// are shorter): true and the text replaced by the bytes, or false and the
// text left in no useful state. Spares a second buffer the size of a large
// download.
bool decodeDataURLInPlace(std::string& dataURL);

// Strict standard base64: the "+" "/" alphabet, the length a multiple of four,
// "=" only as the last one or two characters. Nothing on any other character.
std::optional<platform::Bytes> decodeBase64(std::string_view text);

// Length of the padded base64 text of that many bytes.
constexpr std::size_t base64EncodedLength(std::size_t byteCount) { return (byteCount + 2) / 3 * 4; }

// Writes the padded base64 text of the bytes at out, which has room for
// base64EncodedLength(bytes.size()) characters.
void encodeBase64(std::span<const std::uint8_t> bytes, char* out);

// "data:" + media type + ";base64," + base64 text, in one line, written into
// one string reserved at its final size.
std::string makeDataURL(std::string_view mediaType, std::span<const std::uint8_t> bytes);

} // namespace files
