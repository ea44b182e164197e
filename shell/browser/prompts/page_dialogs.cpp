#include "shell/browser/prompts/page_dialogs.h"
#include "shell/browser/engine_origin.h"

#include <algorithm>
#include <string>

#include "shell/core/url.h"

namespace webshell {
namespace {

// A dialog opened within this time after the previous one closed counts as one in a row;
// from the third in a row on, the user may stop the page's dialogs.
constexpr std::int64_t kInARowUs = std::int64_t{3} * G_USEC_PER_SEC;
constexpr int kOfferStopFrom = 3;

constexpr const char* kPageSays = N_("This page says:");
constexpr const char* kLeaveQuestion = N_("Leave this page?");
constexpr const char* kLeaveDetail = N_("Changes you have not saved may be lost.");
constexpr const char* kOk = N_("OK");
constexpr const char* kCancel = N_("Cancel");
constexpr const char* kLeave = N_("Leave");
constexpr const char* kStay = N_("Stay");
constexpr const char* kStop = N_("Do not let this page open more dialogs");
constexpr const char* kPageInside = N_("a page inside %s");

// A message this long fits nobody's screen: it scrolls inside a part of the screen this big.
constexpr double kMessageShareOfScreen = 0.5;
constexpr int kMessageWidthChars = 60;
constexpr long kLabelChars = 4000;  // longer messages go into a text view
constexpr std::size_t kLongWordBytes = 400;

// One line per language.
std::string lines_of(const UiTexts& texts, const char* msgid) {
  return texts.lines([&](std::size_t i) { return texts.text(i, msgid); });
}

std::string host_of(const std::string& uri) {
  const Result<UrlParts> parsed = parse_url(uri);
  return parsed ? parsed.value().host : "";
}

// How a title names an origin: its host, and its port when it is not the scheme's own.
std::string site_of(const std::string& origin) {
  const Result<UrlParts> parsed = parse_url(origin);
  if (!parsed || parsed.value().host.empty()) return {};
  const UrlParts& parts = parsed.value();
  const bool own_port = parts.port < 0 || parts.port == default_port(parts.scheme);
  return own_port ? parts.host : parts.host + ":" + std::to_string(parts.port);
}

// The application's name as its desktop entry gives it in the window's first language (the
// name users know it by); without an installed entry, the application's configured name.
std::string application_name(const UiTexts& texts) {
  if (const char* id = g_get_prgname()) {
    g_autofree gchar* entry_path = g_strconcat("applications/", id, ".desktop", nullptr);
    g_autoptr(GKeyFile) entry = g_key_file_new();
    if (g_key_file_load_from_data_dirs(entry, entry_path, nullptr, G_KEY_FILE_KEEP_TRANSLATIONS, nullptr)) {
      const char* language = texts.count() ? texts.language(0).code.c_str() : nullptr;
      g_autofree gchar* name = g_key_file_get_locale_string(entry, G_KEY_FILE_DESKTOP_GROUP,
                                                            G_KEY_FILE_DESKTOP_KEY_NAME, language, nullptr);
      if (name && *name) return name;
    }
  }
  const char* application = g_get_application_name();
  return application ? application : "";
}

// Named by the document that opened the dialog when it told us so; a document of an opaque
// origin (data:, sandboxed) as a page inside its parent. Otherwise by the top document (a
// blob: one by its creator's origin), or, while frames of other origins are there and any of
// them may have opened it, as a page inside the top's host.
std::string title_for(WebKitWebView* view, const UiTexts& texts, const FramePresence& frames,
                      const std::optional<FramePresence::DialogOpener>& opener) {
  std::string title = application_name(texts);
  const char* uri = webkit_web_view_get_uri(view);
  // A blob: document's origin is its creator's, written inside its address.
  const bool blob = uri && g_str_has_prefix(uri, "blob:");
  const std::string top_origin = engine_origin_of(blob ? uri + 5 : uri);
  std::string host = host_of(top_origin);
  bool inside = !opener && frames.any_foreign(top_origin);
  if (opener && opener->origin != top_origin) {
    const bool opaque = opener->origin.empty() || opener->origin == "null";
    host = opaque ? host_of(opener->parent) : site_of(opener->origin);
    inside = opaque;
  }
  if (host.empty()) return title;
  // The title bar holds one line: the first language names it.
  const std::string named = inside ? texts.format(0, kPageInside, {host}) : host;
  return title + (title.empty() ? "" : " — ") + named;
}

GtkWidget* label_with(const std::string& text, bool selectable) {
  GtkWidget* label = gtk_label_new(text.c_str());
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  // A word longer than a line breaks too, or it would set the dialog's width.
  gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
  gtk_label_set_max_width_chars(GTK_LABEL(label), kMessageWidthChars);
  gtk_label_set_selectable(GTK_LABEL(label), selectable);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  return label;
}

// Whether some run of the text is longer than a line of any screen without a blank in it.
bool has_long_word(const std::string& text) {
  std::size_t run = 0;
  for (const char c : text) {
    run = g_ascii_isspace(c) ? 0 : run + 1;
    if (run > kLongWordBytes) return true;
  }
  return false;
}

// The part of the screen the dialog is shown on.
GdkRectangle screen_area_near(GtkWindow* near) {
  GdkDisplay* display = near ? gtk_widget_get_display(GTK_WIDGET(near)) : gdk_display_get_default();
  GdkWindow* surface = near ? gtk_widget_get_window(GTK_WIDGET(near)) : nullptr;
  GdkMonitor* monitor = surface ? gdk_display_get_monitor_at_window(display, surface)
                                : (display ? gdk_display_get_primary_monitor(display) : nullptr);
  if (!monitor && display) monitor = gdk_display_get_monitor(display, 0);
  GdkRectangle area{0, 0, 1024, 768};
  if (monitor) gdk_monitor_get_workarea(monitor, &area);
  return area;
}

// The window manager draws the title in the dialog's title bar, beside its buttons, and cuts
// what does not fit: the dialog is made wide enough for its title, within the screen.
void fit_title(GtkWidget* dialog, GtkWidget* content, const std::string& title, GtkWindow* near) {
  constexpr int kTitleBarButtons = 120;  // the window manager's buttons and margins
  g_autoptr(PangoLayout) layout = gtk_widget_create_pango_layout(dialog, title.c_str());
  PangoFontDescription* bold = pango_font_description_new();
  pango_font_description_set_weight(bold, PANGO_WEIGHT_BOLD);
  pango_layout_set_font_description(layout, bold);
  pango_font_description_free(bold);
  int width = 0;
  pango_layout_get_pixel_size(layout, &width, nullptr);
  const GdkRectangle area = screen_area_near(near);
  gtk_widget_set_size_request(content, std::min(width + kTitleBarButtons, area.width * 3 / 4), -1);
}

// The page's message, scrolled once it is taller than its share of the screen; the buttons
// below it stay in sight. A long text goes into a text view, which lays out only what is
// shown; a label would measure all of it at every size it is asked about.
GtkWidget* message_area(const std::string& text, GtkWindow* near) {
  const GdkRectangle area = screen_area_near(near);
  const int most_height = std::max(120, static_cast<int>(area.height * kMessageShareOfScreen));
  GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
  if (g_utf8_strlen(text.c_str(), -1) <= kLabelChars) {
    gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scrolled), TRUE);
    gtk_scrolled_window_set_propagate_natural_width(GTK_SCROLLED_WINDOW(scrolled), TRUE);
    gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(scrolled), most_height);
    gtk_container_add(GTK_CONTAINER(scrolled), label_with(text, true));
    return scrolled;
  }
  GtkWidget* view = gtk_text_view_new();
  gtk_text_view_set_editable(GTK_TEXT_VIEW(view), FALSE);
  gtk_text_view_set_cursor_visible(GTK_TEXT_VIEW(view), FALSE);
  // Breaking a very long word where a word ends first takes the text layout minutes.
  gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), has_long_word(text) ? GTK_WRAP_CHAR : GTK_WRAP_WORD_CHAR);
  gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), text.c_str(), -1);
  // As wide as a line of the dialog's labels.
  PangoLayout* layout = gtk_widget_create_pango_layout(view, "M");
  int em = 8;
  pango_layout_get_pixel_size(layout, &em, nullptr);
  g_object_unref(layout);
  gtk_widget_set_size_request(scrolled, std::min(em * kMessageWidthChars, area.width * 3 / 4), most_height);
  gtk_container_add(GTK_CONTAINER(scrolled), view);
  return scrolled;
}

// What a stopped page's dialog answers without asking: as if cancelled.
void answer_unasked(WebKitScriptDialog* request) {
  if (webkit_script_dialog_get_dialog_type(request) == WEBKIT_SCRIPT_DIALOG_CONFIRM)
    webkit_script_dialog_confirm_set_confirmed(request, FALSE);
}

}  // namespace

PageDialogs::PageDialogs(WebKitWebView* view, GtkWindow* window, DocumentLifecycle& lifecycle, const UiTexts& texts,
                         FramePresence& frames)
    : view_(view), window_(window), texts_(texts), frames_(frames) {
  signals_.add(view_, "script-dialog", G_CALLBACK(+[](WebKitWebView*, WebKitScriptDialog* request, gpointer data) {
                 return gboolean(static_cast<PageDialogs*>(data)->open(request));
               }),
               this);
  // A new document has its own say again.
  lifecycle.on_committed([this] {
    stopped_ = false;
    in_a_row_ = 0;
  });
}

PageDialogs::~PageDialogs() {
  signals_.clear();
  dialog_response_.disconnect();
  if (const GObjectPtr<GtkWidget> dialog = dialog_.get()) gtk_widget_destroy(dialog.get());
  if (request_) {
    webkit_script_dialog_close(request_);
    webkit_script_dialog_unref(request_);
  }
}

namespace {

const char* type_name(WebKitScriptDialogType type) {
  switch (type) {
    case WEBKIT_SCRIPT_DIALOG_ALERT:
      return "alert";
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      return "confirm";
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
      return "prompt";
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      break;
  }
  return "";
}

}  // namespace

bool PageDialogs::open(WebKitScriptDialog* request) {
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(request);
  const bool leave = type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM;
  const char* raw_message = webkit_script_dialog_get_message(request);
  const std::string message = raw_message ? raw_message : "";
  // Taken now, whether or not this one is shown: a notice is for one dialog only.
  const std::optional<FramePresence::DialogOpener> opener =
      leave ? std::nullopt : frames_.take_dialog_opener(type_name(type), message);
  // One dialog at a time; the leave question is never stopped, it guards the user's work.
  if (dialog_.get() || (stopped_ && !leave)) {
    answer_unasked(request);
    return true;
  }
  const std::int64_t now = g_get_monotonic_time();
  in_a_row_ = last_closed_us_ && now - last_closed_us_ < kInARowUs ? in_a_row_ + 1 : 1;

  ++opened_;
  const GObjectPtr<GtkWindow> window = window_.get();
  GtkWidget* dialog = gtk_dialog_new();
  dialog_.set(dialog);
  gtk_widget_set_name(dialog, kDialogName);
  const std::string title = title_for(view_, texts_, frames_, opener);
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  if (window) gtk_window_set_transient_for(GTK_WINDOW(dialog), window.get());
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);

  GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
  fit_title(dialog, content, title, window.get());
  gtk_box_set_spacing(GTK_BOX(content), 10);
  gtk_container_set_border_width(GTK_CONTAINER(content), 14);
  if (leave) {
    gtk_container_add(GTK_CONTAINER(content), label_with(lines_of(texts_, kLeaveQuestion), false));
    gtk_container_add(GTK_CONTAINER(content), label_with(lines_of(texts_, kLeaveDetail), false));
  } else {
    gtk_container_add(GTK_CONTAINER(content), label_with(lines_of(texts_, kPageSays), false));
    gtk_container_add(GTK_CONTAINER(content), message_area(message, window.get()));
  }
  entry_ = nullptr;
  if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
    entry_ = gtk_entry_new();
    gtk_widget_set_name(entry_, kEntryName);
    const char* initial = webkit_script_dialog_prompt_get_default_text(request);
    gtk_entry_set_text(GTK_ENTRY(entry_), initial ? initial : "");
    gtk_entry_set_activates_default(GTK_ENTRY(entry_), TRUE);
    gtk_container_add(GTK_CONTAINER(content), entry_);
  }
  stop_ = nullptr;
  if (!leave && in_a_row_ >= kOfferStopFrom) {
    stop_ = gtk_check_button_new_with_label(lines_of(texts_, kStop).c_str());
    gtk_widget_set_name(stop_, kStopName);
    gtk_container_add(GTK_CONTAINER(content), stop_);
  }

  // Leave defaults to Stay: Enter or Escape keep the page and its unsaved input.
  if (leave) {
    gtk_dialog_add_button(GTK_DIALOG(dialog), texts_.joined(kLeave, " · ").c_str(), GTK_RESPONSE_ACCEPT);
    gtk_dialog_add_button(GTK_DIALOG(dialog), texts_.joined(kStay, " · ").c_str(), GTK_RESPONSE_CANCEL);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  } else {
    if (type != WEBKIT_SCRIPT_DIALOG_ALERT)
      gtk_dialog_add_button(GTK_DIALOG(dialog), texts_.joined(kCancel, " · ").c_str(), GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(dialog), texts_.joined(kOk, " · ").c_str(), GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  }
  request_ = webkit_script_dialog_ref(request);
  dialog_response_ = SignalConnection(dialog, "response", G_CALLBACK(+[](GtkDialog*, int response, gpointer data) {
                                        static_cast<PageDialogs*>(data)->answered(response);
                                      }),
                                      this);
  gtk_widget_show_all(dialog);
  if (entry_) gtk_widget_grab_focus(entry_);
  return true;
}

void PageDialogs::answered(int response) {
  if (!request_) return;
  const bool accepted = response == GTK_RESPONSE_OK || response == GTK_RESPONSE_ACCEPT;
  switch (webkit_script_dialog_get_dialog_type(request_)) {
    case WEBKIT_SCRIPT_DIALOG_ALERT:
      break;
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      webkit_script_dialog_confirm_set_confirmed(request_, accepted);
      break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
      // Without a text the page's prompt() gives null, as when cancelled.
      if (accepted && entry_) webkit_script_dialog_prompt_set_text(request_, gtk_entry_get_text(GTK_ENTRY(entry_)));
      break;
  }
  if (stop_ && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(stop_))) stopped_ = true;
  finish();
}

void PageDialogs::finish() {
  WebKitScriptDialog* request = request_;
  request_ = nullptr;
  dialog_response_.disconnect();
  entry_ = nullptr;
  stop_ = nullptr;
  if (const GObjectPtr<GtkWidget> dialog = dialog_.get()) {
    dialog_.reset();
    gtk_widget_destroy(dialog.get());
  }
  last_closed_us_ = g_get_monotonic_time();
  // Closing hands the answer to the page, which may open the next dialog at once.
  webkit_script_dialog_close(request);
  webkit_script_dialog_unref(request);
}

}  // namespace webshell
