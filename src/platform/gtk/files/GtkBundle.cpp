// <prefix>/share/tarnwick beside <prefix>/bin/tarnwick, and its info dictionary.
#include "platform/gtk/files/GtkBundle.h"

#include "platform/gtk/GObjectPtr.h"

#include <gio/gio.h>
#include <json-glib/json-glib.h>

namespace platform::gtk {

namespace {

// Copies the tree depth first, calling itself for each member and element, so the Value keeps no
// pointer into the parser's nodes.
Value valueFromJson(JsonNode* node)
{
    switch (json_node_get_node_type(node)) {
    case JSON_NODE_OBJECT: {
        ValueDict dict;
        JsonObject* object = json_node_get_object(node);
        GList* members = json_object_get_members(object);
        for (GList* m = members; m; m = m->next) {
            const char* key = static_cast<const char*>(m->data);
            dict.emplace(key, valueFromJson(json_object_get_member(object, key)));
        }
        // The list is ours, but its keys belong to the object, so only the links are freed.
        g_list_free(members);
        return dict;
    }
    case JSON_NODE_ARRAY: {
        ValueList list;
        JsonArray* array = json_node_get_array(node);
        for (guint i = 0; i < json_array_get_length(array); ++i)
            list.push_back(valueFromJson(json_array_get_element(array, i)));
        return list;
    }
    case JSON_NODE_VALUE:
        if (json_node_get_value_type(node) == G_TYPE_STRING)
            return std::string(json_node_get_string(node));
        // Booleans become numbers: true gives 1.0, and a reader can't tell it from a JSON 1.
        if (json_node_get_value_type(node) == G_TYPE_BOOLEAN)
            return json_node_get_boolean(node) ? 1.0 : 0.0;
        // Integers become doubles too, exact up to 2^53: 9007199254740993 comes back as
        // 9007199254740992.
        return json_node_get_double(node);
    case JSON_NODE_NULL:
        break;
    }
    return nullptr;
}

} // namespace

std::optional<Value> parseJsonValue(const std::string& text)
{
    GObjectPtr<JsonParser> parser = adopt(json_parser_new());
    if (!json_parser_load_from_data(parser.get(), text.data(), static_cast<gssize>(text.size()), nullptr))
        return std::nullopt;
    // The parser owns the root, so the conversion has to finish before the parser goes out of
    // scope.
    JsonNode* root = json_parser_get_root(parser.get());
    // No root gives nothing, whereas a JSON null gives a Value holding null.
    if (!root)
        return std::nullopt;
    return valueFromJson(root);
}

std::optional<std::string> GtkBundle::bundleIdentifier() { return std::string(TARNWICK_APPLICATION_ID); }

std::optional<std::filesystem::path> GtkBundle::resourcesDirectory()
{
    // The kernel's link names the real binary, so starting through a symlink or from another
    // working directory finds the same tree.
    g_autofree char* executable = g_file_read_link("/proc/self/exe", nullptr);
    if (!executable)
        return std::nullopt;
    // /usr/bin/tarnwick loses its name, then bin, and gives /usr/share/tarnwick.
    std::filesystem::path resources = std::filesystem::path(executable).parent_path().parent_path() / "share" / "tarnwick";
    if (!g_file_test(resources.c_str(), G_FILE_TEST_IS_DIR))
        return std::nullopt;
    return resources;
}

std::optional<Value> GtkBundle::infoDictionary()
{
    std::optional<std::filesystem::path> resources = resourcesDirectory();
    if (!resources)
        return std::nullopt;
    g_autofree char* contents = nullptr;
    gsize length = 0;
    if (!g_file_get_contents((*resources / "info.json").c_str(), &contents, &length, nullptr))
        return std::nullopt;
    std::optional<Value> info = parseJsonValue(std::string(contents, length));
    // An array or a bare string parses too, but callers get a dictionary or nothing.
    if (!info || !info->dict())
        return std::nullopt;
    return info;
}

} // namespace platform::gtk
