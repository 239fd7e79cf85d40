// The outcome of a save written as JSON for the page.
#include "files/SaveOutcome.h"

#include <cstdio>

namespace files {

namespace {

// A JSON string literal. Written by hand because the core links no JSON
// library and only these few fields, built here, are ever written.
void appendJsonString(std::string& out, const std::string& text)
{
    out += '"';
    for (char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                // The escape is six characters and a terminator, seven bytes, so it fits.
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

// Writes its own leading comma, so the object must already hold a field. The key is not escaped
// and has to be plain text; the value is escaped.
void appendField(std::string& out, const char* key, const std::string& value)
{
    out += ",\"";
    out += key;
    out += "\":";
    appendJsonString(out, value);
}

const char* statusName(SaveStatus status)
{
    switch (status) {
    case SaveStatus::Saved: return "saved";
    case SaveStatus::Cancelled: return "cancelled";
    case SaveStatus::Failed: return "failed";
    }
    // Reached only by a value outside the enumerators, which is reported as a failure.
    return "failed";
}

} // namespace

std::string jsonString(const std::string& text)
{
    std::string out;
    appendJsonString(out, text);
    return out;
}

std::string saveOutcomeJson(const SaveOutcome& outcome)
{
    // Opening with the kind lets each later field start with a comma.
    std::string out = outcome.kind == SaveKind::File ? "{\"kind\":\"file\"" : "{\"kind\":\"batch\"";
    out += ",\"status\":\"";
    out += statusName(outcome.status);
    out += '"';
    // A cancelled save tells the page its kind and status and nothing more, even if other fields
    // are filled in.
    if (outcome.status != SaveStatus::Cancelled) {
        if (outcome.kind == SaveKind::File) {
            appendField(out, "name", outcome.name);
        } else {
            out += ",\"saved\":" + std::to_string(outcome.saved) + ",\"total\":" + std::to_string(outcome.total);
            // Left out when nothing was replaced, so a missing field means zero.
            if (outcome.replaced > 0)
                out += ",\"replaced\":" + std::to_string(outcome.replaced);
            appendField(out, "folder", outcome.folder);
        }
        if (!outcome.file.empty())
            appendField(out, "file", outcome.file);
        if (!outcome.error.empty())
            appendField(out, "error", outcome.error);
    }
    out += '}';
    return out;
}

std::string documentFileJson(const std::string& name, const std::string& token)
{
    std::string out = "{\"name\":";
    appendJsonString(out, name);
    appendField(out, "file", token);
    out += '}';
    return out;
}

std::string documentNameJson(const std::string& name)
{
    std::string out = "{\"name\":";
    appendJsonString(out, name);
    out += '}';
    return out;
}

} // namespace files
