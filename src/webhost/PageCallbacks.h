// The calls into the editor page, as the handlers that produce content see them.
#pragma once

#include <cstddef>
#include <string>

namespace webhost {

// Room a producer of a large data URL reserves at its end, so that the call to
// the page can be built around the text in place rather than in a copy.
inline constexpr std::size_t kPageCallRoom = 64;

class PageCallbacks {
public:
    virtual ~PageCallbacks() = default;
    // The text of a project file, for window.handleNativeFileContent.
    virtual void sendFileContentToJavaScript(std::string content) = 0;
    // An image as a base64 data URL, for window.handleNativeImageContent.
    virtual void sendImageToJavaScript(std::string dataURL) = 0;
    // Pasted editor text, for window.handleNativePasteContent.
    virtual void sendPasteContentToJavaScript(std::string content) = 0;
    // How a save or a folder save ended, as JSON, for
    // window.handleNativeSaveResult when the page defines it.
    virtual void sendSaveResultToJavaScript(std::string resultJson) = 0;
    // Which file the project text that follows comes from, as JSON with its
    // base name and token, for window.handleNativeDocumentFile when the page
    // defines it.
    virtual void sendDocumentFileToJavaScript(std::string fileJson) = 0;
    // A file the page asked for or was sent that could not be opened, as JSON,
    // for window.handleNativeOpenResult when the page defines it.
    virtual void sendOpenResultToJavaScript(std::string resultJson) = 0;
    // A paste that found something on the clipboard it could not use, as
    // JSON, for window.handleNativePasteResult when the page defines it.
    virtual void sendPasteResultToJavaScript(std::string resultJson) = 0;
    // The recent projects, as JSON, for window.handleNativeRecentFiles when
    // the page defines it.
    virtual void sendRecentFilesToJavaScript(std::string listJson) { (void)listJson; }
    // A dropped picture that carries a document, as JSON with its base name,
    // the picture as a data URL and the document's text, for
    // window.handleNativeDroppedPicture when the page defines it: the page
    // asks which of the two the user means.
    virtual void sendDroppedPictureToJavaScript(std::string pictureJson) { (void)pictureJson; }
};

} // namespace webhost
