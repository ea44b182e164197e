/*
 * Shows the dialogs that a page's script asks for in a GTK dialog of the shell's own. The view's
 * script-dialog signal leads to open(), which builds the dialog and keeps a reference to the
 * engine's request. The user's response reaches answered(), which writes the answer into the
 * request; finish() then takes the dialog down and closes the request. One dialog stands at a
 * time, and a request that arrives meanwhile is answered without asking. The run of dialogs and
 * the user's wish to stop them are kept until the view commits another document.
 */
#include "shell/browser/page_dialogs.h"

#include <string>

#include "shell/core/url.h"

namespace webshell {
namespace {

// A dialog opened within this time after the previous one closed counts as one in a row;
// from the third in a row on, the user may stop the page's dialogs.
constexpr std::int64_t kInARowUs = std::int64_t{3} * G_USEC_PER_SEC;
constexpr int kOfferStopFrom = 3;

// N_ only marks these texts for translation; the lookup happens later through UiTexts, so the
// constants must stay msgids.
constexpr const char* kPageSays = N_("This page says:");
constexpr const char* kLeaveQuestion = N_("Leave this page?");
constexpr const char* kLeaveDetail = N_("Changes you have not saved may be lost.");
constexpr const char* kOk = N_("OK");
constexpr const char* kCancel = N_("Cancel");
constexpr const char* kLeave = N_("Leave");
constexpr const char* kStay = N_("Stay");
constexpr const char* kStop = N_("Do not let this page open more dialogs");

// One line per language.
std::string lines_of(const UiTexts& texts, const char* msgid) {
  return texts.lines([&](std::size_t i) { return texts.text(i, msgid); });
}

// No address or one that does not parse gives an empty host, which title_for() leaves out.
std::string host_of(const char* uri) {
  if (!uri) return {};
  const Result<UrlParts> parsed = parse_url(uri);
  return parsed ? parsed.value().host : "";
}

// The application's name as its desktop entry gives it in the window's first language (the
// name users know it by); without an installed entry, the application's configured name.
std::string application_name(const UiTexts& texts) {
  if (const char* id = g_get_prgname()) {
    g_autofree gchar* entry_path = g_strconcat("applications/", id, ".desktop", nullptr);
    g_autoptr(GKeyFile) entry = g_key_file_new();
    // Without KEEP_TRANSLATIONS GLib keeps only the names for the process's locale, and the
    // window's first language may be another one.
    if (g_key_file_load_from_data_dirs(entry, entry_path, nullptr, G_KEY_FILE_KEEP_TRANSLATIONS, nullptr)) {
      // With no language at hand, null makes GLib choose by the current locale.
      const char* language = texts.count() ? texts.language(0).code.c_str() : nullptr;
      g_autofree gchar* name = g_key_file_get_locale_string(entry, G_KEY_FILE_DESKTOP_GROUP,
                                                            G_KEY_FILE_DESKTOP_KEY_NAME, language, nullptr);
      if (name && *name) return name;
    }
  }
  const char* application = g_get_application_name();
  return application ? application : "";
}

// With the name "Notes" on example.org this gives "Notes — example.org"; if either part is empty,
// the other stands alone without the dash.
std::string title_for(WebKitWebView* view, const UiTexts& texts) {
  std::string title = application_name(texts);
  const std::string host = host_of(webkit_web_view_get_uri(view));
  if (!host.empty()) title += (title.empty() ? "" : " — ") + host;
  return title;
}

// The text is set as plain text, not Pango markup, so tags in a page's message appear as typed.
GtkWidget* label_with(const std::string& text, bool selectable) {
  GtkWidget* label = gtk_label_new(text.c_str());
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(label), 60);
  gtk_label_set_selectable(GTK_LABEL(label), selectable);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  return label;
}

// What a stopped page's dialog answers without asking: as if cancelled.
void answer_unasked(WebKitScriptDialog* request) {
  // An alert carries no answer, and a prompt left without a text gives the page null, so neither
  // needs a call here.
  if (webkit_script_dialog_get_dialog_type(request) == WEBKIT_SCRIPT_DIALOG_CONFIRM)
    webkit_script_dialog_confirm_set_confirmed(request, FALSE);
}

}  // namespace

PageDialogs::PageDialogs(WebKitWebView* view, GtkWindow* window, const UiTexts& texts)
    : view_(view), window_(window), texts_(texts) {
  // The window may be destroyed first; window_ then turns null, which open() and the destructor
  // check.
  g_object_add_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
  g_signal_connect(view_, "script-dialog", G_CALLBACK(+[](WebKitWebView*, WebKitScriptDialog* request, gpointer data) {
                     return gboolean(static_cast<PageDialogs*>(data)->open(request));
                   }),
                   this);
  // A new document has its own say again.
  g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     auto* self = static_cast<PageDialogs*>(data);
                     // Until the commit the old document is still shown, and its stop must hold.
                     // Zeroing the run makes the new document's first dialog number 1, even within
                     // three seconds of the last one closed.
                     if (event != WEBKIT_LOAD_COMMITTED) return;
                     self->stopped_ = false;
                     self->in_a_row_ = 0;
                   }),
                   this);
}

PageDialogs::~PageDialogs() {
  g_signal_handlers_disconnect_by_data(view_, this);
  if (dialog_) {
    g_signal_handlers_disconnect_by_data(dialog_, this);
    gtk_widget_destroy(dialog_);
  }
  // A request still waiting is closed here, or the page's script would stay blocked on it.
  if (request_) {
    webkit_script_dialog_close(request_);
    webkit_script_dialog_unref(request_);
  }
  // Otherwise GObject would write null into this freed object when the window ends.
  if (window_) g_object_remove_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
}

// Returns true on both paths, which tells the engine that the request is handled and that it
// should show no dialog itself.
bool PageDialogs::open(WebKitScriptDialog* request) {
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(request);
  const bool leave = type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM;
  // One dialog at a time; the leave question is never stopped, it guards the user's work.
  if (dialog_ || (stopped_ && !leave)) {
    answer_unasked(request);
    return true;
  }
  const std::int64_t now = g_get_monotonic_time();
  // The gap runs from the last close, so time spent reading a dialog does not break the run.
  // Closed at 10 s and asked again at 12 s, a first dialog is followed by number 2; after a gap of
  // 4 s the count restarts at 1. A zero last_closed_us_ means none has closed yet.
  in_a_row_ = last_closed_us_ && now - last_closed_us_ < kInARowUs ? in_a_row_ + 1 : 1;

  ++opened_;
  dialog_ = gtk_dialog_new();
  gtk_widget_set_name(dialog_, kDialogName);
  gtk_window_set_title(GTK_WINDOW(dialog_), title_for(view_, texts_).c_str());
  gtk_window_set_modal(GTK_WINDOW(dialog_), TRUE);
  if (window_) gtk_window_set_transient_for(GTK_WINDOW(dialog_), window_);
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog_), TRUE);
  gtk_window_set_resizable(GTK_WINDOW(dialog_), FALSE);
  // The dialog can go away together with its parent window; dialog_ then becomes null instead of
  // dangling.
  g_object_add_weak_pointer(G_OBJECT(dialog_), reinterpret_cast<gpointer*>(&dialog_));

  GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(dialog_));
  gtk_box_set_spacing(GTK_BOX(content), 10);
  gtk_container_set_border_width(GTK_CONTAINER(content), 14);
  if (leave) {
    gtk_container_add(GTK_CONTAINER(content), label_with(lines_of(texts_, kLeaveQuestion), false));
    gtk_container_add(GTK_CONTAINER(content), label_with(lines_of(texts_, kLeaveDetail), false));
  } else {
    // The heading tells the user that the words below come from the page, not from the
    // application.
    gtk_container_add(GTK_CONTAINER(content), label_with(lines_of(texts_, kPageSays), false));
    gtk_container_add(GTK_CONTAINER(content), label_with(webkit_script_dialog_get_message(request), true));
  }
  entry_ = nullptr;
  if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
    entry_ = gtk_entry_new();
    gtk_widget_set_name(entry_, kEntryName);
    const char* initial = webkit_script_dialog_prompt_get_default_text(request);
    gtk_entry_set_text(GTK_ENTRY(entry_), initial ? initial : "");
    // Enter in the field triggers the default response, which is OK for a prompt.
    gtk_entry_set_activates_default(GTK_ENTRY(entry_), TRUE);
    gtk_container_add(GTK_CONTAINER(content), entry_);
  }
  stop_ = nullptr;
  // The leave question gets no check box, since stopping does not apply to it.
  if (!leave && in_a_row_ >= kOfferStopFrom) {
    stop_ = gtk_check_button_new_with_label(lines_of(texts_, kStop).c_str());
    gtk_widget_set_name(stop_, kStopName);
    gtk_container_add(GTK_CONTAINER(content), stop_);
  }

  // Leave defaults to Stay: Enter or Escape keep the page and its unsaved input.
  if (leave) {
    gtk_dialog_add_button(GTK_DIALOG(dialog_), texts_.joined(kLeave, " · ").c_str(), GTK_RESPONSE_ACCEPT);
    gtk_dialog_add_button(GTK_DIALOG(dialog_), texts_.joined(kStay, " · ").c_str(), GTK_RESPONSE_CANCEL);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog_), GTK_RESPONSE_CANCEL);
  } else {
    if (type != WEBKIT_SCRIPT_DIALOG_ALERT)
      gtk_dialog_add_button(GTK_DIALOG(dialog_), texts_.joined(kCancel, " · ").c_str(), GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(dialog_), texts_.joined(kOk, " · ").c_str(), GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog_), GTK_RESPONSE_OK);
  }
  // The reference keeps the request open after the signal handler returns; finish() or the
  // destructor gives it back.
  request_ = webkit_script_dialog_ref(request);
  g_signal_connect(dialog_, "response", G_CALLBACK(+[](GtkDialog*, int response, gpointer data) {
                     static_cast<PageDialogs*>(data)->answered(response);
                   }),
                   this);
  gtk_widget_show_all(dialog_);
  if (entry_) gtk_widget_grab_focus(entry_);
  return true;
}

void PageDialogs::answered(int response) {
  if (!request_) return;
  // The leave question accepts with ACCEPT, the other types with OK. Any other response, such as
  // Escape or closing the dialog, counts as a refusal.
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
  // Must be read before finish() destroys the check box. It counts whichever button was pressed.
  if (stop_ && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(stop_))) stopped_ = true;
  finish();
}

void PageDialogs::finish() {
  // The members are moved to locals and cleared first, because closing the request can bring the
  // page's next request into open(), which turns requests away while dialog_ is set.
  WebKitScriptDialog* request = request_;
  request_ = nullptr;
  GtkWidget* dialog = dialog_;
  if (dialog) {
    g_signal_handlers_disconnect_by_data(dialog, this);
    // Withdrawn before the destroy, so that the old dialog's end cannot write to dialog_ once that
    // may hold the next one.
    g_object_remove_weak_pointer(G_OBJECT(dialog), reinterpret_cast<gpointer*>(&dialog_));
    dialog_ = nullptr;
    entry_ = nullptr;
    stop_ = nullptr;
    gtk_widget_destroy(dialog);
  }
  // Set before the close, so that a dialog the page opens at once is measured against this one.
  last_closed_us_ = g_get_monotonic_time();
  // Closing hands the answer to the page, which may open the next dialog at once.
  webkit_script_dialog_close(request);
  webkit_script_dialog_unref(request);
}

}  // namespace webshell
