// Printing the page's document: the dialog, the page's print layout fitted to
// the sheet chosen, the print, and the outcome told to the page.
#include "webhost/Coordinator.h"
#include "webhost/Printing.h"
#include "webhost/ScriptEscape.h"

#include <memory>
#include <string>

namespace webhost {

// The body comes from the page: only its sheet count, its title (cleaned of
// controls) and its orientation are read, and nothing of it reaches a path.
void Coordinator::handleNativePrint(const platform::ScriptMessage& message)
{
    std::optional<platform::PrintJob> job = printJobFromBody(message.body);
    if (!job) {
        services_.log.line("❌ Invalid print message");
        return;
    }
    std::shared_ptr<platform::WebView> view = webView.lock();
    if (!view)
        return;
    services_.log.line("🖨️ Print requested: “" + job->title + "”, " + std::to_string(job->sheetCount)
                       + (job->sheetCount == 1 ? " page" : " pages"));
    view->choosePrint(*job, [weak = weak_from_this(), sheets = job->sheetCount](
                                std::optional<platform::PrintChoice> choice) {
        std::shared_ptr<Coordinator> self = weak.lock();
        if (!self)
            return;
        if (!choice) {
            self->services_.log.line("Print cancelled");
            self->sendPrintResultToJavaScript(printResultJson(PrintStatus::Cancelled));
            return;
        }
        self->layOutAndPrint(*choice, sheets);
    });
}

// The page lays its sheets out at the size of the paper's printable area
// before anything is printed, so that each of its pages fills one sheet.
void Coordinator::layOutAndPrint(const platform::PrintChoice& choice, int sheetCount)
{
    std::shared_ptr<platform::WebView> view = webView.lock();
    if (!view)
        return;
    const int printed = sheetsInRanges(choice.ranges, sheetCount);
    view->callAsyncJavaScript(
        "if (typeof window.handleNativePrintLayout !== 'function') return 'absent';\n"
        "return String(await window.handleNativePrintLayout('" + escapeForSingleQuotedScript(printLayoutJson(choice))
            + "'));",
        [weak = weak_from_this(), printed, preview = choice.preview](platform::ScriptOutcome outcome) {
            std::shared_ptr<Coordinator> self = weak.lock();
            if (!self)
                return;
            std::shared_ptr<platform::WebView> view = self->webView.lock();
            if (!view)
                return;
            if (!outcome.succeeded || outcome.text != "ready") {
                const std::string why = outcome.succeeded ? "it answered “" + outcome.text + "”" : outcome.text;
                self->services_.log.line("❌ The page could not lay out its print: " + why);
                self->sendPrintResultToJavaScript(
                    printResultJson(PrintStatus::Failed, 0, "the page could not be laid out for printing"));
                return;
            }
            view->printChosen([weak, printed, preview](std::optional<std::string> error) {
                std::shared_ptr<Coordinator> self = weak.lock();
                if (!self)
                    return;
                if (error) {
                    self->services_.log.line("❌ Printing failed: " + *error);
                    self->sendPrintResultToJavaScript(printResultJson(PrintStatus::Failed, 0, *error));
                    return;
                }
                const std::string pages = std::to_string(printed) + (printed == 1 ? " page" : " pages");
                self->services_.log.line(preview ? "✅ Print preview shown: " + pages : "✅ Printed " + pages);
                self->sendPrintResultToJavaScript(
                    printResultJson(preview ? PrintStatus::Previewed : PrintStatus::Printed, printed));
            });
        });
}

void Coordinator::sendPrintResultToJavaScript(std::string resultJson)
{
    evaluate("if (typeof window.handleNativePrintResult === 'function') "
                 + makePageCallScript("handleNativePrintResult", resultJson),
             {}, "❌ JavaScript print result error: ");
}

} // namespace webhost
