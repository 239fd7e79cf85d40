/* A bare GTK 4 + WebKitGTK 6.0 window: the floor the shell benchmarks compare
 * Tarnwick with. It loads one page and, on request, times WebKit's own cost of
 * carrying a large string in either direction:
 *   tarnwick_bench_floor URI                     show the page (start, memory)
 *   tarnwick_bench_floor --folder DIR            show DIR/index.html through a
 *                                                scheme of its own, served as
 *                                                Tarnwick serves its page
 *   tarnwick_bench_floor --eval BYTES URI        evaluate "window.sink('AAA…');"
 *   tarnwick_bench_floor --post BYTES URI        the page posts a BYTES string
 *   tarnwick_bench_floor --png FILE URI          read FILE as a texture, encode
 *                                                it as PNG and base64, evaluate
 * The window draws the way Tarnwick does (its renderer and compositing choice,
 * from the app's own code); with --defaults 1 it keeps GTK's and WebKit's.
 * Each payload mode runs --runs times (default 5) and prints one line a run:
 *   eval <ms>   |   post <ms until the handler ran> <ms of jsc_value_to_string>
 *                       <MB of peak RSS over the RSS before the post>
 *                       <MB of peak RSS when the handler is called, before
 *                        the string is converted: WebKit's own hold>
 *   png <ms load+decode> <ms PNG encode> <ms base64> <ms evaluation> <bytes>
 * then quits. The page's own script tells the harness when it has loaded. */
#include <gtk/gtk.h>
#include <jsc/jsc.h>
#include <libsoup/soup.h>
#include <webkit/webkit.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* bench/floor/renderer.cpp: the app's own choice. */
void floor_prepare_renderer(void);
void floor_choose_renderer(void);
int floor_only_software_gl(void);

typedef enum { MODE_SHOW, MODE_EVAL, MODE_POST, MODE_PNG } Mode;

typedef struct {
    Mode mode;
    gsize bytes;
    int runs;
    int done;
    const char *uri;
    const char *png_file;
    const char *folder;
    WebKitWebView *view;
    GtkWindow *window;
    GString *script;
    gint64 started_us;
    double page_t0_ms;
    long rss_before_kb;
    gboolean loaded;
    gboolean defaults;
} Floor;

static double now_ms(void)
{
    return (double)g_get_real_time() / 1000.0;
}

static void next_run(Floor *floor);

/* The same headers Tarnwick's scheme sends, so that the page is parsed and
 * checked the same way. */
static const char content_security_policy[] =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob:; font-src 'self' data:; connect-src 'self' data: blob:; "
    "worker-src 'self' blob:; frame-src 'none'; object-src 'none'; base-uri 'none'; form-action 'none'";

static const char *content_type(const char *name)
{
    static const char *const types[][2] = {
        {".html", "text/html"}, {".js", "text/javascript"}, {".css", "text/css"}, {".json", "application/json"},
        {".map", "application/json"}, {".svg", "image/svg+xml"}, {".png", "image/png"},
    };
    for (size_t i = 0; i < G_N_ELEMENTS(types); i++) {
        if (g_str_has_suffix(name, types[i][0]))
            return types[i][1];
    }
    return "application/octet-stream";
}

/* Serves floor://app/PATH from the folder; the benchmark's own pages only, so
 * no confinement beyond refusing "..". */
static void serve(WebKitURISchemeRequest *request, gpointer data)
{
    Floor *floor = data;
    const char *path = webkit_uri_scheme_request_get_path(request);
    g_autofree char *file = g_build_filename(floor->folder, path, NULL);
    g_autofree char *contents = NULL;
    gsize length = 0;
    if (strstr(path, "..") || !g_file_get_contents(file, &contents, &length, NULL)) {
        g_autoptr(GError) error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not found");
        webkit_uri_scheme_request_finish_error(request, error);
        return;
    }
    g_autoptr(GBytes) bytes = g_bytes_new_take(g_steal_pointer(&contents), length);
    g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
    g_autoptr(WebKitURISchemeResponse) response = webkit_uri_scheme_response_new(stream, (gint64)length);
    webkit_uri_scheme_response_set_status(response, 200, NULL);
    webkit_uri_scheme_response_set_content_type(response, content_type(file));
    SoupMessageHeaders *headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_replace(headers, "Content-Type", content_type(file));
    soup_message_headers_append(headers, "Content-Security-Policy", content_security_policy);
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
}

static long status_kb(const char *key)
{
    g_autofree char *text = NULL;
    if (!g_file_get_contents("/proc/self/status", &text, NULL, NULL))
        return 0;
    const char *at = strstr(text, key);
    return at ? strtol(at + strlen(key) + 1, NULL, 10) : 0;
}

/* Starts the RSS high-water mark afresh, so a run's peak is its own. */
static void reset_peak_rss(void)
{
    g_file_set_contents("/proc/self/clear_refs", "5", 1, NULL);
}

static gboolean next_run_later(gpointer data)
{
    next_run(data);
    return G_SOURCE_REMOVE;
}

static void run_finished(Floor *floor)
{
    fflush(stdout);
    if (++floor->done >= floor->runs)
        gtk_window_destroy(floor->window);
    else
        g_timeout_add(300, next_run_later, floor);
}

static void evaluated(GObject *source, GAsyncResult *result, gpointer data)
{
    Floor *floor = data;
    g_autoptr(GError) error = NULL;
    g_autoptr(JSCValue) value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    double elapsed = (double)(g_get_monotonic_time() - floor->started_us) / 1000.0;
    if (!value) {
        fprintf(stderr, "evaluation failed: %s\n", error->message);
        exit(1);
    }
    printf("eval %.1f\n", elapsed);
    run_finished(floor);
}

static void prepared(GObject *source, GAsyncResult *result, gpointer data)
{
    Floor *floor = data;
    g_autoptr(GError) error = NULL;
    g_autoptr(JSCValue) value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (!value) {
        fprintf(stderr, "preparing the post failed: %s\n", error->message);
        exit(1);
    }
    static const char post[] =
        "webkit.messageHandlers.sinkt0.postMessage(performance.timeOrigin + performance.now());"
        "webkit.messageHandlers.sink.postMessage(window.__payload); 0;";
    reset_peak_rss();
    floor->rss_before_kb = status_kb("VmRSS:");
    webkit_web_view_evaluate_javascript(floor->view, post, -1, NULL, NULL, NULL, NULL, NULL);
}

static void received_t0(WebKitUserContentManager *manager, JSCValue *value, gpointer data)
{
    (void)manager;
    ((Floor *)data)->page_t0_ms = jsc_value_to_double(value);
}

static void received_payload(WebKitUserContentManager *manager, JSCValue *value, gpointer data)
{
    (void)manager;
    Floor *floor = data;
    double handler_ms = now_ms();
    long entry_kb = status_kb("VmHWM:");
    g_autofree char *text = jsc_value_to_string(value);
    double converted_ms = now_ms();
    if (strlen(text) != floor->bytes) {
        fprintf(stderr, "post carried %zu bytes, not %zu\n", strlen(text), floor->bytes);
        exit(1);
    }
    printf("post %.1f %.1f %.1f %.1f\n", handler_ms - floor->page_t0_ms, converted_ms - handler_ms,
           (double)(status_kb("VmHWM:") - floor->rss_before_kb) * 1024.0 / 1e6,
           (double)(entry_kb - floor->rss_before_kb) * 1024.0 / 1e6);
    run_finished(floor);
}

static void run_png(Floor *floor)
{
    g_autoptr(GError) error = NULL;
    gint64 t0 = g_get_monotonic_time();
    g_autoptr(GFile) file = g_file_new_for_commandline_arg(floor->png_file);
    g_autoptr(GdkTexture) texture = gdk_texture_new_from_file(file, &error);
    if (!texture) {
        fprintf(stderr, "texture: %s\n", error->message);
        exit(1);
    }
    gint64 t1 = g_get_monotonic_time();
    g_autoptr(GBytes) png = gdk_texture_save_to_png_bytes(texture);
    gint64 t2 = g_get_monotonic_time();
    gsize size = 0;
    const guchar *data = g_bytes_get_data(png, &size);
    g_autofree char *encoded = g_base64_encode(data, size);
    gint64 t3 = g_get_monotonic_time();
    printf("png %.1f %.1f %.1f ", (double)(t1 - t0) / 1000.0, (double)(t2 - t1) / 1000.0, (double)(t3 - t2) / 1000.0);
    g_string_truncate(floor->script, 0);
    g_string_append(floor->script, "window.sink('data:image/png;base64,");
    g_string_append(floor->script, encoded);
    g_string_append(floor->script, "');");
    floor->mode = MODE_EVAL;
    floor->started_us = g_get_monotonic_time();
    printf("%zu ", floor->script->len);
    webkit_web_view_evaluate_javascript(floor->view, floor->script->str, (gssize)floor->script->len,
                                        NULL, NULL, NULL, evaluated, floor);
    floor->mode = MODE_PNG;
}

static void next_run(Floor *floor)
{
    switch (floor->mode) {
    case MODE_EVAL:
        floor->started_us = g_get_monotonic_time();
        webkit_web_view_evaluate_javascript(floor->view, floor->script->str, (gssize)floor->script->len,
                                            NULL, NULL, NULL, evaluated, floor);
        break;
    case MODE_POST: {
        g_autofree char *prepare = g_strdup_printf(
            "window.__payload = 'A'.repeat(%zu); window.__payload.charCodeAt(%zu); 0;", floor->bytes, floor->bytes - 1);
        webkit_web_view_evaluate_javascript(floor->view, prepare, -1, NULL, NULL, NULL, prepared, floor);
        break;
    }
    case MODE_PNG:
        run_png(floor);
        break;
    case MODE_SHOW:
        break;
    }
}

static void load_changed(WebKitWebView *view, WebKitLoadEvent event, gpointer data)
{
    (void)view;
    Floor *floor = data;
    if (event != WEBKIT_LOAD_FINISHED || floor->loaded)
        return;
    floor->loaded = TRUE;
    if (floor->mode != MODE_SHOW)
        g_timeout_add(500, next_run_later, floor);
}

static void activate(GtkApplication *app, gpointer data)
{
    Floor *floor = data;
    if (!floor->defaults)
        floor_choose_renderer();
    WebKitUserContentManager *manager = webkit_user_content_manager_new();
    floor->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", manager, NULL));
    g_object_unref(manager);
    if (floor->mode == MODE_POST) {
        webkit_user_content_manager_register_script_message_handler(manager, "sink", NULL);
        webkit_user_content_manager_register_script_message_handler(manager, "sinkt0", NULL);
        g_signal_connect(manager, "script-message-received::sink", G_CALLBACK(received_payload), floor);
        g_signal_connect(manager, "script-message-received::sinkt0", G_CALLBACK(received_t0), floor);
    }
    g_signal_connect(floor->view, "load-changed", G_CALLBACK(load_changed), floor);
    /* The page's console lines carry its reports, as in Tarnwick. */
    webkit_settings_set_enable_write_console_messages_to_stdout(webkit_web_view_get_settings(floor->view), TRUE);
    if (!floor->defaults && floor_only_software_gl())
        webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(floor->view),
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    floor->window = GTK_WINDOW(gtk_application_window_new(app));
    gtk_window_set_title(floor->window, "Floor");
    gtk_window_set_default_size(floor->window, 1728, 972);
    gtk_window_set_child(floor->window, GTK_WIDGET(floor->view));
    webkit_web_view_load_uri(floor->view, floor->uri);
    gtk_window_present(floor->window);
}

int main(int argc, char **argv)
{
    Floor floor = {.mode = MODE_SHOW, .runs = 5};
    int i = 1;
    for (; i + 1 < argc; i += 2) {
        if (strcmp(argv[i], "--eval") == 0) {
            floor.mode = MODE_EVAL;
            floor.bytes = strtoull(argv[i + 1], NULL, 10);
        } else if (strcmp(argv[i], "--post") == 0) {
            floor.mode = MODE_POST;
            floor.bytes = strtoull(argv[i + 1], NULL, 10);
        } else if (strcmp(argv[i], "--png") == 0) {
            floor.mode = MODE_PNG;
            floor.png_file = argv[i + 1];
        } else if (strcmp(argv[i], "--folder") == 0) {
            floor.folder = argv[i + 1];
        } else if (strcmp(argv[i], "--defaults") == 0) {
            floor.defaults = atoi(argv[i + 1]) != 0;
        } else if (strcmp(argv[i], "--runs") == 0) {
            floor.runs = atoi(argv[i + 1]);
        } else {
            break;
        }
    }
    if (floor.folder && i == argc) {
        WebKitWebContext *context = webkit_web_context_get_default();
        webkit_web_context_register_uri_scheme(context, "floor", serve, &floor, NULL);
        webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), "floor");
        floor.uri = "floor://app/index.html";
    } else if (i != argc - 1 || floor.runs < 1 || ((floor.mode == MODE_EVAL || floor.mode == MODE_POST) && floor.bytes == 0)) {
        fprintf(stderr, "usage: %s [--eval BYTES | --post BYTES | --png FILE] [--runs N] [--defaults 1] URI | [--defaults 1] --folder DIR\n", argv[0]);
        return 2;
    } else {
        floor.uri = argv[i];
    }
    if (!floor.defaults)
        floor_prepare_renderer();
    floor.script = g_string_new(NULL);
    if (floor.mode == MODE_EVAL) {
        /* The script is exactly BYTES long, like the call Tarnwick builds. */
        static const char head[] = "window.sink('", tail[] = "');";
        gsize fill = floor.bytes > strlen(head) + strlen(tail) ? floor.bytes - strlen(head) - strlen(tail) : 1;
        g_string_append(floor.script, head);
        g_string_set_size(floor.script, strlen(head) + fill);
        memset(floor.script->str + strlen(head), 'A', fill);
        g_string_append(floor.script, tail);
    }
    g_autoptr(GtkApplication) app = gtk_application_new(NULL, G_APPLICATION_NON_UNIQUE);
    g_signal_connect(app, "activate", G_CALLBACK(activate), &floor);
    int status = g_application_run(G_APPLICATION(app), 1, argv);
    g_string_free(floor.script, TRUE);
    return status;
}
