// Printing the document for the page: the print request checked, the sheets a
// choice of ranges takes, and the outcome as the page is told it.
#pragma once

#include "platform/Value.h"
#include "platform/WebView.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace webhost {

// The most sheets a print may have: a document's most pages.
inline constexpr int kMaxPrintSheets = 500;

// The page's request, {"title": text, "sheets": count, "landscape": bool},
// checked: nothing when the count is not a whole number of sheets within
// bounds. The title loses its control characters and is cut to 200
// characters; a missing one is "Untitled".
std::optional<platform::PrintJob> printJobFromBody(const platform::Value& body);

// How many of sheetCount sheets the ranges (0-based, inclusive; empty for
// all) take, each sheet counted once.
int sheetsInRanges(const std::vector<std::pair<int, int>>& ranges, int sheetCount);

enum class PrintStatus { Printed, Previewed, Cancelled, Failed };

// One JSON object for window.handleNativePrintResult, for example
// {"status":"printed","sheets":3} or {"status":"failed","error":"…"}.
std::string printResultJson(PrintStatus status, int sheets = 0, const std::string& error = {});

// The sheet the page lays its print out on, {"width":…,"height":…} in CSS
// pixels, for window.handleNativePrintLayout.
std::string printLayoutJson(const platform::PrintChoice& choice);

} // namespace webhost
