// The native reader of the document a PNG or SVG carries, for the page tests:
// prints the document's text (exit 0), or why it was refused (exit 1), or
// nothing when the picture carries none (exit 2). The page tests hand what it
// prints to the page as the app would.
#include "files/OpenFile.h"
#include "files/PictureDocument.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: picture_document PICTURE\n";
        return 64;
    }
    std::ifstream file(argv[1], std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const files::PictureDocument found = files::findPictureDocument(bytes, files::kProjectSizeLimit);
    switch (found.status) {
    case files::PictureDocument::Status::Found:
        std::cout << found.text;
        return 0;
    case files::PictureDocument::Status::Refused:
        std::cout << found.reason;
        return 1;
    case files::PictureDocument::Status::None:
        break;
    }
    return 2;
}
