// The page's requests stay inside its content folder.
#include "TempFolder.h"
#include "platform/gtk/webview/ContentFolder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Builds a real folder tree on disk and checks which request paths resolve to a file in it, and to
// which path.
TEST(ContentFolder, ServesFilesInsideAndNothingOutside)
{
    TempFolder root;
    const auto content = root.path() / "WebContent";
    std::filesystem::create_directories(content / "js");
    std::ofstream(content / "index.html") << "page";
    std::ofstream(content / "js" / "app.js") << "code";
    // This file really exists beside the content folder, so a request that climbs out to it and
    // gets nothing was refused, not merely missing.
    std::ofstream(root.path() / "secret.txt") << "secret";
    std::filesystem::create_symlink(root.path() / "secret.txt", content / "link.txt");
    // A linked folder leads out as well: up/secret.txt names the file above through a path that
    // has no dot segments.
    std::filesystem::create_symlink(root.path(), content / "up");
    std::filesystem::create_symlink(content / "index.html", content / "alias.html");

    struct Case {
        const char* request;
        // Holds the resolved path, so /alias.html expects index.html, the link's target; nullopt
        // means nothing is served.
        std::optional<std::filesystem::path> served;
    };
    // Escapes count as decoded: %6A is j, so /%6As/app.js is js/app.js, while %2F turns one
    // segment into js/../../secret.txt. A .. is refused even where it would land inside, as in
    // /js/../index.html.
    const Case cases[] = {
        {"/index.html", content / "index.html"},
        {"/js/app.js", content / "js" / "app.js"},
        {"/js/../index.html", std::nullopt},
        {"/./js//app.js", content / "js" / "app.js"},
        {"/%6As/app.js", content / "js" / "app.js"},
        {"/alias.html", content / "index.html"},
        {"/../secret.txt", std::nullopt},
        {"/%2e%2e/secret.txt", std::nullopt},
        {"/js%2F..%2F..%2Fsecret.txt", std::nullopt},
        {"/index.html%00.png", std::nullopt},
        {"/link.txt", std::nullopt},
        {"/up/secret.txt", std::nullopt},
        {"/", std::nullopt},
        {"/missing.html", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        EXPECT_EQ(platform::gtk::resolveInContentFolder(content, c.request), c.served);
    }
}

TEST(ContentFolder, TypesFollowTheExtension)
{
    EXPECT_EQ(platform::gtk::contentTypeForName("index.html"), "text/html");
    EXPECT_EQ(platform::gtk::contentTypeForName("app.mjs"), "text/javascript");
    EXPECT_EQ(platform::gtk::contentTypeForName("style.css"), "text/css");
    // A name without an extension gets the generic binary type.
    EXPECT_EQ(platform::gtk::contentTypeForName("blob"), "application/octet-stream");
}

} // namespace
