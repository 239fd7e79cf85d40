// The desktop's print dialog over the main window, and WebKit's print of the
// page as it is laid out for print.
#include "platform/gtk/windows/GtkPrint.h"

#include "platform/Translate.h"

#include "platform/gtk/windows/GtkDialogParent.h"
#include "platform/gtk/files/GtkOwnFiles.h"

#include <gtk/gtkunixprint.h>

#include <filesystem>
#include <unistd.h>
#include <memory>
#include <utility>

namespace platform::gtk {

namespace {

// CSS pixels to the inch, over points to the inch.
constexpr double kPixelsPerPoint = 96.0 / 72.0;
constexpr std::size_t kMaxSettingsFile = 64 * 1024;
// The two groups share one key file. saveSettingsFile writes under these names and the constructor
// reads under them, so a renamed group makes choices saved earlier unreadable.
constexpr const char* kSettingsGroup = "Print Settings";
constexpr const char* kPageSetupGroup = "Page Setup";

std::filesystem::path settingsPath()
{
    return std::filesystem::path(g_get_user_state_dir()) / "tarnwick" / "print-settings";
}

// The key file of the last print's choices, read like every file of the
// app's own.
GKeyFile* loadSettingsFile()
{
    // No file, text that cannot be read and text that does not parse all come back as null, which
    // the constructor treats as having no earlier choices. A file that does parse belongs to the
    // caller, who must unref it.
    const std::optional<std::string> text = readOwnFile(settingsPath(), kMaxSettingsFile);
    if (!text)
        return nullptr;
    GKeyFile* file = g_key_file_new();
    if (!g_key_file_load_from_data(file, text->data(), text->size(), G_KEY_FILE_NONE, nullptr)) {
        g_key_file_unref(file);
        return nullptr;
    }
    return file;
}

void saveSettingsFile(GtkPrintSettings* settings, GtkPageSetup* setup, Log& log)
{
    g_autoptr(GKeyFile) file = g_key_file_new();
    gtk_print_settings_to_key_file(settings, file, kSettingsGroup);
    if (setup)
        gtk_page_setup_to_key_file(setup, file, kPageSetupGroup);
    const std::filesystem::path path = settingsPath();
    // Saving a key file does not create its folder. The result is not checked here because a
    // missing folder makes the save below fail, and that is logged. The choices then still hold in
    // memory for this run.
    g_mkdir_with_parents(path.parent_path().c_str(), 0700);
    g_autoptr(GError) error = nullptr;
    if (!g_key_file_save_to_file(file, path.c_str(), &error))
        log.line("❌ The print settings could not be kept: " + describeError(error));
}

// The sheets asked for, as 0-based inclusive ranges; empty for all.
std::vector<std::pair<int, int>> chosenRanges(GtkPrintSettings* settings)
{
    std::vector<std::pair<int, int>> ranges;
    // Page ranges count only in this mode; in the others the result stays empty, even if the
    // settings still carry ranges. A user who types "2-4, 7" gets the pairs (1, 3) and (6, 6).
    if (gtk_print_settings_get_print_pages(settings) != GTK_PRINT_PAGES_RANGES)
        return ranges;
    int count = 0;
    g_autofree GtkPageRange* chosen = gtk_print_settings_get_page_ranges(settings, &count);
    for (int i = 0; i < count; ++i)
        ranges.emplace_back(chosen[i].start, chosen[i].end);
    return ranges;
}

// One print from start to finish, allocated by GtkPrinting::print and owned by the signal handlers
// once they are connected. It holds no pointer to GtkPrinting, and its reference keeps the
// operation alive after print returns.
struct PrintRun {
    GObjectPtr<WebKitPrintOperation> operation;
    std::function<void(std::optional<std::string>)> completion;
    std::optional<std::string> error;
    // A preview's PDF and the settings it was made with, for the previewer.
    std::string previewFile;
    GObjectPtr<GtkPrintSettings> previewSettings;
};

// Shows the preview's PDF as GTK's own print preview does: with the desktop's
// previewer command (GTK's gtk-print-preview-command setting, "%f" the PDF
// and "%s" its print settings), or, when that program is not installed, with
// the default application for PDF files.
std::optional<std::string> showPreview(const std::string& pdf, GtkPrintSettings* settings)
{
    g_autofree char* command = nullptr;
    g_object_get(gtk_settings_get_default(), "gtk-print-preview-command", &command, nullptr);
    g_autofree char* settingsFile = g_strconcat(pdf.c_str(), ".settings", nullptr);
    g_autoptr(GError) error = nullptr;
    // The settings go beside the PDF for the command's "%s". If they cannot be written the command
    // is skipped, and the default application gets the PDF alone.
    if (command && gtk_print_settings_to_file(settings, settingsFile, nullptr)) {
        // Both paths are quoted because the finished line is split into words as a shell would do
        // it. With "viewer --settings %s %f" and /tmp/a b.pdf, the arguments are viewer,
        // --settings, /tmp/a b.pdf.settings and /tmp/a b.pdf. No shell runs.
        g_autofree char* quotedPdf = g_shell_quote(pdf.c_str());
        g_autofree char* quotedSettings = g_shell_quote(settingsFile);
        std::string line;
        // Looking at c[1] stays within the string, since at the last character it is the
        // terminating zero. A "%" before any other letter is copied as it stands.
        for (const char* c = command; *c; ++c) {
            if (c[0] == '%' && c[1] == 'f') {
                line += quotedPdf;
                ++c;
            } else if (c[0] == '%' && c[1] == 's') {
                line += quotedSettings;
                ++c;
            } else {
                line += *c;
            }
        }
        g_auto(GStrv) argv = nullptr;
        if (g_shell_parse_argv(line.c_str(), nullptr, &argv, nullptr) && argv[0]) {
            g_autofree char* program = g_find_program_in_path(argv[0]);
            if (program && g_spawn_async(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, &error))
                return std::nullopt;
        }
    }
    g_autofree char* uri = g_filename_to_uri(pdf.c_str(), nullptr, nullptr);
    // A failed spawn may have left an error here, and GLib requires an empty one for the next call
    // that reports through it.
    g_clear_error(&error);
    if (uri && g_app_info_launch_default_for_uri(uri, nullptr, &error))
        return std::nullopt;
    return "the preview could not be shown: " + describeError(error);
}

// Only notes the reason. The run must not be freed here, because onPrintFinished still uses it.
void onPrintFailed(WebKitPrintOperation*, GError* error, gpointer data)
{
    static_cast<PrintRun*>(data)->error = describeError(error);
}

void onPrintFinished(WebKitPrintOperation*, gpointer data)
{
    // The run ends here: WebKit emits "finished" once, after any "failed".
    std::unique_ptr<PrintRun> run(static_cast<PrintRun*>(data));
    // The PDF is complete only now, so the preview is opened here and not in print. A preview that
    // cannot be shown is reported to the caller the same way as a failed print.
    if (!run->error && !run->previewFile.empty())
        run->error = showPreview(run->previewFile, run->previewSettings.get());
    if (run->completion)
        run->completion(std::move(run->error));
}

} // namespace

GtkPrinting::GtkPrinting(Log& log) : log_(log)
{
    // Either group may be missing from the file, which leaves its pointer null; choose and print
    // then fall back to fresh defaults.
    if (g_autoptr(GKeyFile) file = loadSettingsFile()) {
        settings_ = adopt(gtk_print_settings_new_from_key_file(file, kSettingsGroup, nullptr));
        pageSetup_ = adopt(gtk_page_setup_new_from_key_file(file, kPageSetupGroup, nullptr));
    }
}

GtkPrinting::~GtkPrinting()
{
    if (dialog_) {
        // The handlers carry this object's address, so they go before the window does; otherwise
        // destroying it would call back into an object being torn down.
        g_signal_handlers_disconnect_by_data(dialog_, this);
        gtk_window_destroy(GTK_WINDOW(dialog_));
    }
}

void GtkPrinting::choose(const PrintJob& job, std::function<void(std::optional<PrintChoice>)> completion)
{
    // One dialog at a time: a second call only brings the open one forward. The first caller's
    // completion stays the pending one, and the new one is not called.
    if (dialog_) {
        gtk_window_present(GTK_WINDOW(dialog_));
        return;
    }
    GtkWidget* dialog = gtk_print_unix_dialog_new(tr("Print"), dialogParent());
    GtkPrintUnixDialog* print = GTK_PRINT_UNIX_DIALOG(dialog);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    if (!settings_)
        settings_ = adopt(gtk_print_settings_new());
    // The job's name, as a printer queue or a file chooser shows it.
    gtk_print_settings_set(settings_.get(), GTK_PRINT_SETTINGS_OUTPUT_BASENAME, job.title.c_str());
    gtk_print_unix_dialog_set_settings(print, settings_.get());
    // The paper the user chose before, turned the way the document's pages lie.
    GObjectPtr<GtkPageSetup> setup = adopt(pageSetup_ ? gtk_page_setup_copy(pageSetup_.get()) : gtk_page_setup_new());
    // The turn is made on a copy, so a cancelled dialog leaves pageSetup_ as it was.
    gtk_page_setup_set_orientation(setup.get(),
                                   job.landscape ? GTK_PAGE_ORIENTATION_LANDSCAPE : GTK_PAGE_ORIENTATION_PORTRAIT);
    gtk_print_unix_dialog_set_page_setup(print, setup.get());
    // Puts paper size and orientation into the dialog itself. The user can thus change what was
    // set above, which is why onResponse reads the page setup back.
    gtk_print_unix_dialog_set_embed_page_setup(print, TRUE);
    gtk_print_unix_dialog_set_manual_capabilities(
        print, static_cast<GtkPrintCapabilities>(GTK_PRINT_CAPABILITY_PAGE_SET | GTK_PRINT_CAPABILITY_COPIES
                                                 | GTK_PRINT_CAPABILITY_COLLATE | GTK_PRINT_CAPABILITY_REVERSE
                                                 | GTK_PRINT_CAPABILITY_SCALE | GTK_PRINT_CAPABILITY_GENERATE_PDF
                                                 | GTK_PRINT_CAPABILITY_PREVIEW));
    dialog_ = dialog;
    pendingChoice_ = std::move(completion);
    g_signal_connect(dialog, "response", G_CALLBACK(onResponse), this);
    // Covers a dialog destroyed without a response, for instance together with its parent window.
    // Without it dialog_ would dangle and the next choose would present a dead window.
    g_signal_connect(dialog, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                         static_cast<GtkPrinting*>(data)->dialog_ = nullptr;
                     }), this);
    gtk_window_present(GTK_WINDOW(dialog));
}

void GtkPrinting::onResponse(GtkWidget* dialog, int response, gpointer data)
{
    auto* self = static_cast<GtkPrinting*>(data);
    GtkPrintUnixDialog* print = GTK_PRINT_UNIX_DIALOG(dialog);
    std::optional<PrintChoice> choice;
    // GTK's dialog answers its Preview button with APPLY.
    if (response == GTK_RESPONSE_OK || response == GTK_RESPONSE_APPLY) {
        // GTK hands over a new reference to the settings but only lends the page setup, hence
        // adopt for one and retain for the other. Both must be taken before the dialog is
        // destroyed.
        self->settings_ = adopt(gtk_print_unix_dialog_get_settings(print));
        self->pageSetup_ = retain(gtk_print_unix_dialog_get_page_setup(print));
        if (GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(print))
            gtk_print_settings_set_printer(self->settings_.get(), gtk_printer_get_name(printer));
        saveSettingsFile(self->settings_.get(), self->pageSetup_.get(), self->log_);
        GtkPageSetup* setup = self->pageSetup_.get();
        // Page width and height leave out the margins and follow the orientation. Letter paper is
        // 612 points wide; with margins of 18 points on each side 576 remain, and 576 * 96 / 72
        // gives 768 CSS pixels.
        choice = PrintChoice {
            .printableWidth = gtk_page_setup_get_page_width(setup, GTK_UNIT_POINTS) * kPixelsPerPoint,
            .printableHeight = gtk_page_setup_get_page_height(setup, GTK_UNIT_POINTS) * kPixelsPerPoint,
            .ranges = chosenRanges(self->settings_.get()),
            .preview = response == GTK_RESPONSE_APPLY,
        };
        // Kept for the next print, which takes it and resets it.
        self->preview_ = choice->preview;
    }
    // The pending completion, the handlers and the dialog are all cleared before the caller hears
    // the answer, so the completion may call choose again at once. Any response other than OK or
    // APPLY passes on an empty choice.
    auto completion = std::exchange(self->pendingChoice_, nullptr);
    g_signal_handlers_disconnect_by_data(dialog, self);
    self->dialog_ = nullptr;
    gtk_window_destroy(GTK_WINDOW(dialog));
    if (completion)
        completion(std::move(choice));
}

void GtkPrinting::print(WebKitWebView* view, std::function<void(std::optional<std::string>)> completion)
{
    auto run = std::make_unique<PrintRun>();
    run->operation = adopt(webkit_print_operation_new(view));
    run->completion = std::move(completion);
    // A copy, because a preview redirects the output below, and that must not reach settings_,
    // which the next dialog opens with and saves.
    GObjectPtr<GtkPrintSettings> settings = adopt(settings_ ? gtk_print_settings_copy(settings_.get())
                                                           : gtk_print_settings_new());
    // A preview is printed to a PDF of its own, which the previewer shows.
    if (std::exchange(preview_, false)) {
        g_autofree char* path = nullptr;
        const int fd = g_file_open_tmp("tarnwick-preview-XXXXXX.pdf", &path, nullptr);
        // No signal is connected yet, so onPrintFinished will not run: the completion is called
        // here, and the run is freed on return.
        if (fd < 0 || !path) {
            if (fd >= 0)
                close(fd);
            if (run->completion)
                run->completion(std::string("the preview's file could not be made"));
            return;
        }
        // Only the name is needed from here on, as the output is given as a URI. The file already
        // exists, which keeps the name taken.
        close(fd);
        g_autofree char* uri = g_filename_to_uri(path, nullptr, nullptr);
        gtk_print_settings_set_printer(settings.get(), "Print to File");
        gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
        gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
        // A path that is not empty is what tells onPrintFinished to show a preview.
        run->previewFile = path;
        run->previewSettings = retain(settings.get());
    }
    webkit_print_operation_set_print_settings(run->operation.get(), settings.get());
    if (pageSetup_)
        webkit_print_operation_set_page_setup(run->operation.get(), pageSetup_.get());
    // Fetched before run gives up its pointer below.
    WebKitPrintOperation* operation = run->operation.get();
    g_signal_connect(operation, "failed", G_CALLBACK(onPrintFailed), run.get());
    // Both handlers get the same run, but this one takes ownership of it and frees it. Both are
    // connected before printing starts, so neither signal can be missed.
    g_signal_connect(operation, "finished", G_CALLBACK(onPrintFinished), run.release());
    // Prints with the settings given above and shows no dialog of its own; the outcome arrives
    // through the two signals.
    webkit_print_operation_print(operation);
}

} // namespace platform::gtk
