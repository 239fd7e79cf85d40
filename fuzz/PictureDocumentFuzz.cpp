// Pictures from disk: whatever a PNG or SVG holds, the document reader ends
// with a verdict, keeps within its limit, and hands on only UTF-8 text.
#include "FuzzCheck.h"
#include "files/PictureDocument.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// A small limit, so that inputs that inflate past it are met often.
constexpr std::uint64_t kLimit = 1 << 20;

// The input is a picture file's bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const files::PictureDocument found = files::findPictureDocument(bytes, kLimit);
    switch (found.status) {
    case files::PictureDocument::Status::Found:
        FUZZ_CHECK(found.text.size() <= kLimit);
        FUZZ_CHECK(files::isUtf8(found.text));
        FUZZ_CHECK(found.reason.empty());
        break;
    case files::PictureDocument::Status::Refused:
        FUZZ_CHECK(found.text.empty());
        FUZZ_CHECK(found.reason.starts_with("the Tarnwick document it carries is "));
        break;
    case files::PictureDocument::Status::None:
        FUZZ_CHECK(found.text.empty() && found.reason.empty());
        break;
    }
    const files::PictureDocument again = files::findPictureDocument(bytes, kLimit);
    FUZZ_CHECK(again.status == found.status && again.text == found.text && again.reason == found.reason);
    return 0;
}
