// The file types the panels accept and the media type of a picked image.
#pragma once

#include "platform/Panels.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace files {

// The text after the last "." of the last path component, or empty when it
// has none. Not lower-cased.
std::string pathExtension(std::string_view path);

// What the save panel offers for a suggested file name, by its lower-cased
// extension: PNG, JPEG, PDF or JSON; empty (any name) for anything else.
std::vector<platform::FileType> savePanelTypes(std::string_view fileName);

// A name the page suggests for a save, reduced to its last part: the text
// after the last "/", without NUL characters. What names no file ("", ".",
// "..", a name ending in "/") becomes "Untitled".
std::string suggestedSaveName(std::string_view name);

// A project: JSON only.
std::vector<platform::FileType> projectFileTypes();

// Diagrams of other editors that open as documents: an Excalidraw scene, a
// draw.io file, a Mermaid flowchart. A draw.io file may also be named .xml:
// it is offered by its own type (which the MIME package tells by content),
// never as all XML.
std::vector<platform::FileType> diagramFileTypes();

// Whether a file named on the command line or dropped opens as a diagram: by
// a diagram's extension, or .xml, whose content the page then checks.
bool isDiagramFile(const std::filesystem::path& file);

// Pictures that may carry the document they were exported from: PNG and SVG.
std::vector<platform::FileType> documentPictureTypes();

// The seven image types of the image picker, in the order they are offered.
std::vector<platform::FileType> imageFileTypes();

// The media type for an image by its file name's extension alone; the file is
// not read. "image/png" when the extension is not an image type we know.
std::string imageMimeType(const std::filesystem::path& file);

} // namespace files
