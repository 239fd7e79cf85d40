// Every message the page can post, through the real conversion and dispatch,
// against the fake desktop with every panel confirmed: each handler either
// refuses the body with its line or does exactly its work, and nothing is
// written anywhere but where the user chose.
#include "FuzzCheck.h"
#include "JscHarness.h"
#include "fakes/FakeServices.h"
#include "files/DataUrl.h"
#include "platform/gtk/webview/JscValueConversion.h"
#include "webhost/Coordinator.h"
#include "webhost/ScriptEscape.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

const std::filesystem::path kSaveTarget = "/chosen/saved.bin";
const std::filesystem::path kFolder = "/chosen/folder";
const std::filesystem::path kProject = "/chosen/project.json";
const std::filesystem::path kImage = "/chosen/picture.JPG";

struct Fixture {
    fakes::FakeDesktop desktop;
    std::shared_ptr<webhost::Coordinator> coordinator = webhost::Coordinator::create(desktop.services);
    std::shared_ptr<fakes::FakeWebView> view = std::make_shared<fakes::FakeWebView>();
    std::size_t linesSeen = 0;
    std::size_t evaluationsSeen = 0;

    std::vector<std::string> newLines()
    {
        std::vector<std::string> lines(desktop.log.lines.begin() + static_cast<std::ptrdiff_t>(linesSeen),
                                       desktop.log.lines.end());
        linesSeen = desktop.log.lines.size();
        return lines;
    }
};

// The "data" text of a copy body that is a dictionary of strings only.
std::optional<std::string> copyData(const platform::Value& body)
{
    auto request = body.asStringDict();
    if (!request || !request->contains("data"))
        return std::nullopt;
    return request->at("data");
}

bool isPlainFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos
        && name.find('\0') == std::string::npos;
}

std::string asText(const std::optional<platform::Bytes>& bytes)
{
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

void checkDownload(Fixture& f, const platform::Value& body, const std::vector<std::string>& lines, std::size_t panels)
{
    auto request = body.asStringDict();
    // "document" asks for the document's own file; the fuzzer knows no token,
    // so such a save goes through the panel as any other.
    const bool unknownMode = request && request->contains("document") && request->at("document") != "save"
        && request->at("document") != "saveAs";
    if (!request || !request->contains("filename") || !request->contains("data") || unknownMode) {
        FUZZ_CHECK(lines == std::vector<std::string> {"❌ Invalid download message"});
        FUZZ_CHECK(panels == 0);
        return;
    }
    FUZZ_CHECK(!lines.empty() && lines[0] == "📥 Native download requested: " + request->at("filename"));
    const auto bytes = files::decodeDataURL(request->at("data"));
    if (!bytes) {
        FUZZ_CHECK(lines.size() == 2 && lines[1] == "❌ Failed to decode data URL");
        FUZZ_CHECK(panels == 0);
        return;
    }
    FUZZ_CHECK(panels == 1);
    FUZZ_CHECK(lines.size() == 3 && lines[1] == "✅ Decoded " + std::to_string(bytes->size()) + " bytes");
    FUZZ_CHECK(lines[2] == "✅ File saved to: " + kSaveTarget.string());
    FUZZ_CHECK(f.desktop.files.contents.at(kSaveTarget) == asText(bytes));
}

void checkBatch(Fixture& f, const platform::Value& body, const std::vector<std::string>& lines, std::size_t panels)
{
    const platform::ValueDict* dict = body.dict();
    std::optional<std::vector<platform::StringDict>> entries;
    if (dict && dict->contains("files"))
        entries = dict->at("files").asStringDictList();
    if (!entries) {
        FUZZ_CHECK(lines == std::vector<std::string> {"❌ Invalid batch download message"});
        FUZZ_CHECK(panels == 0);
        return;
    }
    const std::string total = std::to_string(entries->size());
    FUZZ_CHECK(panels == 1);
    // The last entry of a name wins; only plain names with good data count.
    // Names that would be the folder itself ("." and "") are a line each.
    std::map<std::string, std::string> expected;
    std::vector<std::string> expectedLines = {"📥 Batch download requested: " + total + " files"};
    int saved = 0;
    for (const auto& entry : *entries) {
        if (!entry.contains("filename") || !entry.contains("data"))
            continue;
        if (entry.at("filename").empty() || entry.at("filename") == ".") {
            expectedLines.push_back("❌ Error saving “" + entry.at("filename") + "”: it names the folder, not a file in it");
            continue;
        }
        if (!isPlainFileName(entry.at("filename")))
            continue;
        if (auto bytes = files::decodeDataURL(entry.at("data"))) {
            expected[entry.at("filename")] = asText(bytes);
            ++saved;
        }
    }
    expectedLines.push_back("✅ Saved " + std::to_string(saved) + "/" + total + " files to: " + kFolder.string());
    FUZZ_CHECK(lines == expectedLines);
    std::map<std::string, std::string> written;
    for (const auto& [path, contents] : f.desktop.files.contents) {
        if (path.parent_path() == kFolder)
            written[path.filename().string()] = contents;
    }
    FUZZ_CHECK(written == expected);
}

void checkPicked(Fixture& f, const std::vector<std::string>& lines, const std::string& requested,
                 const std::string& loaded, const std::string& script)
{
    FUZZ_CHECK(lines.size() == 2 && lines[0] == requested && lines[1] == loaded);
    // A project's text follows the call that names its file.
    const std::size_t calls = script.starts_with("window.handleNativeFileContent(") ? 2 : 1;
    FUZZ_CHECK(f.view->evaluations.size() == f.evaluationsSeen + calls);
    if (calls == 2)
        FUZZ_CHECK(f.view->evaluations[f.evaluationsSeen].script.starts_with(
            "if (typeof window.handleNativeDocumentFile === 'function') window.handleNativeDocumentFile("));
    FUZZ_CHECK(f.view->evaluations.back().script == script);
}

// A print is refused with one line, or asks for the dialog once with a title
// free of controls; the dialog is then cancelled and the page told so.
void checkPrint(Fixture& f, const std::vector<std::string>& lines, std::size_t panels, std::size_t dialogsBefore)
{
    FUZZ_CHECK(panels == 0);
    const std::size_t dialogs = f.view->printDialogs.size() - dialogsBefore;
    if (lines == std::vector<std::string> {"❌ Invalid print message"}) {
        FUZZ_CHECK(dialogs == 0);
        return;
    }
    FUZZ_CHECK(lines.size() == 1 && lines[0].starts_with("🖨️ Print requested: “") && dialogs == 1);
    const platform::PrintJob& job = f.view->printDialogs.back().job;
    FUZZ_CHECK(job.sheetCount >= 1);
    FUZZ_CHECK(std::none_of(job.title.begin(), job.title.end(),
                            [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }));
    const std::size_t evaluations = f.view->evaluations.size();
    f.view->printDialogs.back().completion(std::nullopt);
    FUZZ_CHECK(f.newLines() == std::vector<std::string> {"Print cancelled"});
    FUZZ_CHECK(f.view->evaluations.size() == evaluations + 1);
}

// One message: posted, its queued work run, every panel confirmed, every
// clipboard read and script evaluation completed; then its lines checked.
void deliver(Fixture& f, const fuzzing::InputContext& page, std::string_view line)
{
    const std::size_t tab = line.find('\t');
    platform::ScriptMessage message {std::string(line.substr(0, tab)), platform::Value(nullptr)};
    const std::string json(tab == std::string_view::npos ? std::string_view() : line.substr(tab + 1));
    if (!json.empty()) {
        auto parsed = platform::gtk::adopt(jsc_value_new_from_json(page.get(), json.c_str()));
        jsc_context_clear_exception(page.get());
        // Text that is not JSON is posted as a string.
        message.body = parsed ? platform::gtk::valueFromJSC(parsed.get()) : platform::Value(json);
    }
    // Each message's writes are checked on their own.
    std::erase_if(f.desktop.files.contents, [](const auto& file) {
        return file.first == kSaveTarget || file.first.parent_path() == kFolder;
    });
    // The file a picker's panel returns holds the message's own text.
    f.desktop.files.contents[kProject] = json;
    f.desktop.files.contents[kImage] = json;

    const std::size_t printDialogsBefore = f.view->printDialogs.size();
    const std::size_t savesBefore = f.desktop.panels.saves.size();
    const std::size_t opensBefore = f.desktop.panels.opens.size();
    f.coordinator->didReceiveScriptMessage(message);
    f.desktop.mainQueue.runAll();
    for (std::size_t i = savesBefore; i < f.desktop.panels.saves.size(); ++i)
        f.desktop.panels.saves[i].completion(platform::PanelResponse::OK, kSaveTarget);
    for (std::size_t i = opensBefore; i < f.desktop.panels.opens.size(); ++i) {
        const auto& options = f.desktop.panels.opens[i].options;
        const bool folder = options.selects == platform::OpenPanelSelects::Folders;
        const bool project = options.message == "Select a Tarnwick project file";
        f.desktop.panels.opens[i].completion(platform::PanelResponse::OK, folder ? kFolder : project ? kProject : kImage);
    }
    f.desktop.pasteboard.settle();
    const std::size_t panels = f.desktop.panels.saves.size() - savesBefore + f.desktop.panels.opens.size() - opensBefore;

    const std::vector<std::string> lines = f.newLines();
    const std::string& name = message.name;
    if (name == "nativeDownload") {
        checkDownload(f, message.body, lines, panels);
    } else if (name == "nativeBatchDownload") {
        checkBatch(f, message.body, lines, panels);
    } else if (name == "nativeFilePicker") {
        FUZZ_CHECK(panels == 1);
        checkPicked(f, lines, "📂 Native file picker requested", "✅ File loaded: project.json",
                    webhost::makePageCallScript("handleNativeFileContent", json));
    } else if (name == "nativeImagePicker") {
        FUZZ_CHECK(panels == 1);
        const auto bytes = reinterpret_cast<const std::uint8_t*>(json.data());
        checkPicked(f, lines, "🖼️ Native image picker requested", "✅ Image loaded: picture.JPG",
                    webhost::wrapInPageCall("handleNativeImageContent",
                                            files::makeDataURL("image/jpeg", {bytes, json.size()})));
    } else if (name == "nativeCopy") {
        FUZZ_CHECK(panels == 0);
        const std::optional<std::string> data = copyData(message.body);
        // A copy may first say that its picture or its SVG is left out.
        FUZZ_CHECK(!lines.empty() && lines.back() == (data ? "📋 Copied to native pasteboard" : "❌ Invalid copy message"));
        for (std::size_t i = 0; i + 1 < lines.size(); ++i)
            FUZZ_CHECK(data && (lines[i] == "❌ Invalid copy picture; copying the objects alone"
                                || lines[i] == "❌ Copy as SVG is not an SVG document; copying it as text alone"));
        if (data)
            FUZZ_CHECK(f.desktop.pasteboard.texts.at("application/x-tarnwick-object") == *data);
    } else if (name == "nativePaste") {
        FUZZ_CHECK(panels == 0);
        const auto object = f.desktop.pasteboard.texts.find("application/x-tarnwick-object");
        if (object != f.desktop.pasteboard.texts.end()) {
            FUZZ_CHECK(lines == std::vector<std::string> {"📥 Pasted Tarnwick object from pasteboard"});
            FUZZ_CHECK(f.view->evaluations.back().script
                       == webhost::makePageCallScript("handleNativePasteContent", object->second));
        } else {
            FUZZ_CHECK(lines.empty());
        }
    } else if (name == "nativeKeep") {
        // A part is taken without a word, or refused with one.
        FUZZ_CHECK(panels == 0);
        for (const std::string& line : lines)
            FUZZ_CHECK(line.starts_with("❌ "));
    } else if (name == "nativePrint") {
        checkPrint(f, lines, panels, printDialogsBefore);
    } else if (name == "nativeAutostart") {
        // Only a numeric "enabled" changes the setting; the page is told how it stands either way.
        FUZZ_CHECK(panels == 0);
        const platform::ValueDict* dict = message.body.dict();
        const auto enabled = dict ? dict->find("enabled") : platform::ValueDict::const_iterator();
        const double* number = dict && enabled != dict->end() ? enabled->second.number() : nullptr;
        if (number) {
            const bool wanted = *number != 0;
            FUZZ_CHECK(f.desktop.autostart.enabled == wanted);
            FUZZ_CHECK(lines == std::vector<std::string> {wanted ? "✅ Tarnwick starts hidden at login"
                                                                 : "✅ Tarnwick no longer starts at login"});
        } else {
            FUZZ_CHECK(lines.empty());
        }
        FUZZ_CHECK(f.view->evaluations.size() == f.evaluationsSeen + 1);
    } else if (name == "nativeRecent") {
        // The fuzzer knows no document token: a recent file is never opened.
        FUZZ_CHECK(panels == 0);
        FUZZ_CHECK(lines.size() == 1
                   && (lines[0] == "❌ Unknown recent file" || lines[0].starts_with("📂 Recent projects listed: ")));
    } else {
        FUZZ_CHECK(lines == std::vector<std::string> {"❌ Unknown message: " + name});
        FUZZ_CHECK(panels == 0);
    }
    for (std::size_t i = f.evaluationsSeen; i < f.view->evaluations.size(); ++i)
        f.view->evaluations[i].completion(std::nullopt);
    f.evaluationsSeen = f.view->evaluations.size();
    f.newLines();
}

} // namespace

// The input is one message a line: the name, a tab, and the body as JSON.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    if (input.find('\0') != std::string_view::npos)
        return -1;
    fuzzing::InputContext page;
    Fixture fixture;
    fixture.coordinator->webView = fixture.view;
    while (!input.empty()) {
        const std::size_t end = input.find('\n');
        deliver(fixture, page, input.substr(0, end));
        input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    }
    // Nothing is left waiting: no task, no read, no panel without its answer.
    FUZZ_CHECK(fixture.desktop.mainQueue.tasks.empty());
    FUZZ_CHECK(fixture.desktop.pasteboard.pending.empty());
    // Only what the user chose was written, besides the app's own record of
    // the files the document was opened from.
    for (const auto& path : fixture.desktop.files.writes)
        FUZZ_CHECK(path == kSaveTarget || path.parent_path() == kFolder
                   || path.parent_path() == fixture.desktop.files.state);
    return 0;
}
