// Opening a project or a picture for the page: bounded reads, and a line and
// a word to the page for every file that cannot be used.
#pragma once

#include "files/DocumentFiles.h"
#include "platform/Services.h"
#include "webhost/PageCallbacks.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace files {

// A diagram is another editor's file that the page brings in as a new
// document: read as text like a project, but never the document's own file
// (a save asks where, and never writes over it) nor a recent project.
enum class OpenKind { Project, Picture, Diagram };

// The most a file of each kind may hold: the page takes it in one call, as
// text or as base64 a third larger.
inline constexpr std::uint64_t kProjectSizeLimit = std::uint64_t {1} << 30;
inline constexpr std::uint64_t kPictureSizeLimit = std::uint64_t {256} << 20;
inline constexpr std::uint64_t kDiagramSizeLimit = std::uint64_t {256} << 20;

std::uint64_t sizeLimit(OpenKind kind);

// A file's size as people read them: decimal units, at most one decimal
// ("532 bytes", "1.5 MB", "40 GB").
std::string formatFileSize(std::uint64_t bytes);

// A limit in the binary units it is set in ("1 GiB", "256 MiB").
std::string formatSizeLimit(std::uint64_t bytes);

// Why a read that did not end in contents refused the file, in words without
// a path ("40 GB is larger than the 1 GiB a project may be"); nothing for a
// file that was read or whose read failed on the way.
std::optional<std::string> refusalReason(const platform::FileRead& read, OpenKind kind);

// Reads the file the user chose or named and hands it to the page; logs the
// outcome, and tells the page (when it listens) of a file that could not be
// opened. A project becomes the document's file among documents (when given),
// and the page hears its token with its text. done runs when all of that is
// over.
void openForPage(platform::Services& services, std::weak_ptr<webhost::PageCallbacks> page,
                 const std::filesystem::path& path, OpenKind kind,
                 std::shared_ptr<DocumentFiles> documents = nullptr, std::function<void()> done = {});

// What becomes of a PNG or SVG picture that carries a document: it opens as
// that document, or (dropped onto the window, where the user may mean either)
// the page hears both and asks.
enum class PictureDocumentOpen { AsDocument, AskPage };

// Opens a PNG or SVG picture that may carry the document it was exported
// from: the document's text goes to the page as a project file's does (with
// no file of its own, so that saving it never writes a project over the
// picture); a picture that carries none goes as a picture, and one whose
// document cannot be used is refused with its reason.
void openPictureForPage(platform::Services& services, std::weak_ptr<webhost::PageCallbacks> page,
                        const std::filesystem::path& path, PictureDocumentOpen how, std::function<void()> done = {});

} // namespace files
