// The desktop's recent files through GTK's recent manager, which keeps them in
// $XDG_DATA_HOME/recently-used.xbel for every application of the session:
// GNOME Files and KDE's recent lists read the same file.
#include "platform/gtk/files/GtkRecentFiles.h"

#include "platform/gtk/GObjectPtr.h"
#include "platform/gtk/GtkGuard.h"
#include "platform/gtk/files/GtkOwnFiles.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <memory>

namespace platform::gtk {

namespace {

// Records projects with GTK's recent manager and lists them again, newest first, with the first
// bytes of each. A listing picks its entries on the calling thread, passes them to a GTask worker
// that reads the files, and ends in a callback on the main loop. A ListJob carries the entries
// through all three steps.
constexpr const char* kProjectType = "application/x-tarnwick-project";
constexpr const char* kApplicationName = "Tarnwick";

// Owned by the task once it is set as task data. The worker fills it in before the callback
// empties it, so the two need no lock.
struct ListJob {
    std::vector<RecentFile> files;
    std::size_t headLimit = 0;
    std::function<void(std::vector<RecentFile>)> completion;
};

} // namespace

void GtkRecentFiles::addProject(const std::filesystem::path& path)
{
    // Gives null for a relative path, and then nothing is recorded.
    g_autofree char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (!uri)
        return;
    g_autofree char* program = g_file_read_link("/proc/self/exe", nullptr);
    // Quoted apart from the %u, which must stay bare to be replaced by the URI: /opt/my app/x
    // becomes '/opt/my app/x' %u.
    g_autofree char* quoted = g_shell_quote(program ? program : "tarnwick");
    g_autofree char* exec = g_strconcat(quoted, " %u", nullptr);
    char* groups[] = {const_cast<char*>(kApplicationName), nullptr};
    GtkRecentData data {};
    data.mime_type = const_cast<char*>(kProjectType);
    data.app_name = const_cast<char*>(kApplicationName);
    data.app_exec = exec;
    data.groups = groups;
    gtk_recent_manager_add_full(gtk_recent_manager_get_default(), uri, &data);
}

// The list is taken on the main loop (the recent manager is GTK's); the heads
// of the files are read in a worker, since a file may sit on a slow disk.
void GtkRecentFiles::recentProjects(std::size_t count, std::size_t headLimit,
                                    std::function<void(std::vector<RecentFile>)> completion)
{
    auto job = std::make_unique<ListJob>();
    job->headLimit = headLimit;
    job->completion = std::move(completion);
    GList* items = gtk_recent_manager_get_items(gtk_recent_manager_get_default());
    std::vector<std::pair<GDateTime*, RecentFile>> found;
    for (GList* item = items; item; item = item->next) {
        auto* info = static_cast<GtkRecentInfo*>(item->data);
        // Both values are the ones addProject registers; an entry matching only one of them is
        // passed over.
        if (g_strcmp0(gtk_recent_info_get_mime_type(info), kProjectType) != 0
            || !gtk_recent_info_has_application(info, kApplicationName))
            continue;
        g_autofree char* path = g_filename_from_uri(gtk_recent_info_get_uri(info), nullptr, nullptr);
        if (!path)
            continue;
        g_autofree char* name = g_filename_display_basename(path);
        // The date still belongs to info, so the items must stay alive until the sort is done.
        found.emplace_back(gtk_recent_info_get_modified(info), RecentFile {path, name, false, {}});
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return g_date_time_compare(a.first, b.first) > 0; });
    // Cut only after sorting, so that count keeps the newest entries.
    for (std::size_t i = 0; i < found.size() && i < count; ++i)
        job->files.push_back(std::move(found[i].second));
    g_list_free_full(items, reinterpret_cast<GDestroyNotify>(gtk_recent_info_unref));

    GObjectPtr<GTask> task = adopt(g_task_new(nullptr, nullptr, [](GObject*, GAsyncResult* result, gpointer) {
        auto* done = static_cast<ListJob*>(g_task_get_task_data(G_TASK(result)));
        std::function<void(std::vector<RecentFile>)> completion = std::move(done->completion);
        guarded("the recent files", [&] { completion(std::move(done->files)); });
    }, nullptr));
    // The task frees the job through this function, after the callback has run.
    g_task_set_task_data(task.get(), job.release(),
                         [](gpointer data) { std::unique_ptr<ListJob> owned(static_cast<ListJob*>(data)); });
    g_task_run_in_thread(task.get(), [](GTask* self, gpointer, gpointer data, GCancellable*) {
        auto* work = static_cast<ListJob*>(data);
        for (RecentFile& file : work->files) {
            std::optional<std::string> head = readFileHead(file.path, work->headLimit);
            // A file that is there but gives no head, such as a folder or an unreadable file,
            // still counts as existing, with an empty head.
            file.exists = head.has_value() || g_file_test(file.path.c_str(), G_FILE_TEST_EXISTS);
            file.head = head.value_or(std::string());
        }
        // Hands the job over to the callback; the worker must not touch it after this.
        g_task_return_boolean(self, TRUE);
    });
}

void GtkRecentFiles::removeProject(const std::filesystem::path& path)
{
    g_autofree char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (uri)
        gtk_recent_manager_remove_item(gtk_recent_manager_get_default(), uri, nullptr);
}

} // namespace platform::gtk
