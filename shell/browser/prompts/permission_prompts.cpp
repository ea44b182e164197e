/*
 * Answers the engine's permission requests and permission-state queries for the top-level
 * document, from remembered answers where they exist and otherwise by asking the user. A request
 * goes through request(), which checks the address against the access table and surveys the
 * document's frames, to decide(), which answers at once or files a Prompt under its origin and
 * kinds. show_next() puts one prompt at a time on screen; answered() and dismissed() take it out
 * of the table, answer the requests it holds and move on to the next. Queries take a similar
 * survey but open no dialog. Both paths compare the address generation from before the survey with
 * the one after it, and refuse when they differ.
 */
#include "shell/browser/prompts/permission_prompts.h"
#include "shell/browser/engine_origin.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "shell/browser/prompts/frame_survey.h"
#include "shell/core/asset_origin.h"

namespace webshell {
namespace {

// The values index kFeatureNames, so a new kind needs a row at the same position there; without
// one, the bounds-checked look-up throws.
enum class Feature { notifications, geolocation, camera, microphone, screen };

struct FeatureNames {
  // The last word of a stored key, so it must hold no blank; renaming one leaves answers stored
  // under the old name unmatched.
  const char* kind;    // in remembered answers
  const char* policy;  // in the engine's permission policy, as `allow` delegates it; none for
                       // notifications, whose requests from other origins' frames the engine refuses
};

// In the order of Feature.
constexpr std::array<FeatureNames, 5> kFeatureNames{{{"notifications", nullptr},
                                                     {"geolocation", "geolocation"},
                                                     {"camera", "camera"},
                                                     {"microphone", "microphone"},
                                                     {"screen", "display-capture"}}};

const char* feature_name(Feature feature) { return kFeatureNames.at(static_cast<std::size_t>(feature)).kind; }
// Null for notifications: callers test it before making a string of it.
const char* policy_name(Feature feature) { return kFeatureNames.at(static_cast<std::size_t>(feature)).policy; }

// Kinds without a policy name drop out: camera with microphone gives two names, notifications
// alone an empty list.
std::vector<std::string> policy_names(const std::vector<Feature>& features) {
  std::vector<std::string> names;
  for (Feature feature : features)
    if (const char* name = policy_name(feature)) names.emplace_back(name);
  return names;
}

// Screen capture has no entry, so a query for it yields nothing here and query() leaves it to the
// engine.
std::optional<Feature> feature_of_query(std::string_view name) {
  if (name == "notifications") return Feature::notifications;
  if (name == "geolocation") return Feature::geolocation;
  if (name == "camera") return Feature::camera;
  if (name == "microphone") return Feature::microphone;
  return std::nullopt;
}

// The whole question, one sentence per kind, so that each language can order it freely.
const char* question_of(const std::vector<Feature>& features) {
  // Both are looked up in the whole list because one media request can ask for the two together;
  // testing the pair first keeps the combined question from being hidden by the camera's own.
  const bool camera = std::count(features.begin(), features.end(), Feature::camera) > 0;
  const bool microphone = std::count(features.begin(), features.end(), Feature::microphone) > 0;
  if (camera && microphone) return N_("%s wants to use your camera and microphone. Do you allow it?");
  if (camera) return N_("%s wants to use your camera. Do you allow it?");
  if (microphone) return N_("%s wants to use your microphone. Do you allow it?");
  // Needs a non-empty list: request() refuses one without kinds, and decide() settles device lists
  // before a prompt is made.
  switch (features.front()) {
    case Feature::notifications:
      return N_("%s wants to show you notifications. Do you allow it?");
    case Feature::geolocation:
      return N_("%s wants to know your location. Do you allow it?");
    case Feature::screen:
      return N_("%s wants to see your screen. Do you allow it?");
    default:
      break;
  }
  return N_("%s wants a permission. Do you allow it?");
}

std::optional<std::string> origin_of(const std::string& url) {
  std::string origin = engine_origin_of(url.c_str());
  if (origin.empty()) return std::nullopt;  // opaque
  return origin;
}

// One blank parts origin and kind. The filter splits a key at its last blank, and forgetting an
// origin matches everything up to and including that blank, so the three must change together.
std::string decision_key(const std::string& origin, Feature feature) { return origin + " " + feature_name(feature); }

// The dialog carries its prompt's key under this name, so signal handlers look the prompt up in
// the table and find nothing once it has been taken out, instead of holding a pointer to it.
constexpr const char* kPromptKeyData = "webshell-prompt-key";

// An answer the shell could have given: a kind it asks for, for an origin in the engine's
// spelling that the table admits in some window. Nothing else in the file is taken, so an
// entry for a site never admitted reaches neither a decision nor the engine.
ChoiceFilter remembered_answer_filter(const ResolvedTable& acl) {
  // The filter keeps its own copy of the table, shared among copies of the filter, so it does not
  // depend on the lifetime of the argument.
  return [acl = std::make_shared<const ResolvedTable>(acl)](const std::string& key, const nlohmann::json& value) {
    const std::size_t space = key.rfind(' ');
    // Tested ahead of the split below: without a blank, the position plus one wraps to zero and
    // the whole key would pass for the kind.
    if (!value.is_boolean() || space == std::string::npos) return false;
    const std::string kind = key.substr(space + 1), origin = key.substr(0, space);
    if (std::none_of(kFeatureNames.begin(), kFeatureNames.end(), [&](const FeatureNames& names) { return kind == names.kind; }))
      return false;
    // The origin must come out of the engine's spelling unchanged. One with a path or written
    // differently would never equal a live document's origin, and an opaque one yields no value
    // and so is unequal too.
    if (origin_of(origin) != origin) return false;
    // The table is matched against addresses, not origins, so the origin is tried as the address
    // of its root.
    const std::string url = origin + "/";
    for (const auto& [command, entries] : acl->allowed)
      for (const ResolvedEntry& entry : entries)
        if (entry.context.kind == ExecutionContext::Kind::local ? is_local_url(url, kAssetScheme)
                                                                : entry.context.pattern.matches(url))
          return true;
    return false;
  };
}

}  // namespace

// What a request asks for, in the shell's terms. Either kinds or the device list is set, not both;
// with neither, request() refuses.
struct PermissionPrompts::Asked {
  std::vector<Feature> features;  // empty and !device_list: a kind the shell does not grant
  bool device_list = false;       // listing cameras and microphones
};

PermissionPrompts::Asked PermissionPrompts::asked_of(WebKitPermissionRequest* request) {
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return {{Feature::notifications}};
  if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return {{Feature::geolocation}};
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    // Decided before camera and microphone, so a screen request is a question of its own and is
    // never merged with them.
    if (webkit_user_media_permission_is_for_display_device(media)) return {{Feature::screen}};
    Asked asked;
    // Camera goes in before microphone; this fixed order gives equal requests equal prompt keys in
    // decide().
    if (webkit_user_media_permission_is_for_video_device(media)) asked.features.push_back(Feature::camera);
    if (webkit_user_media_permission_is_for_audio_device(media)) asked.features.push_back(Feature::microphone);
    return asked;
  }
  if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) return {{}, true};
  // Any other type of request comes back empty, which request() turns into a refusal.
  return {};
}

// One question and the requests waiting for its answer; later requests of the same origin and
// kinds join it. Nothing here releases the requests on destruction, so whoever drops a prompt
// calls answer() first.
struct PermissionPrompts::Prompt {
  std::string origin;
  std::vector<Feature> features;
  std::vector<WebKitPermissionRequest*> requests;  // each holds a reference
  WeakRef<GtkWidget> dialog;
  SignalConnections signals;  // of the dialog, gone with this prompt

  // False while the question still waits its turn, and again once its dialog is gone.
  bool shown() const { return static_cast<bool>(dialog.get()); }
  void answer(bool allow) {
    for (WebKitPermissionRequest* request : requests) {
      if (allow)
        webkit_permission_request_allow(request);
      else
        webkit_permission_request_deny(request);
      // Gives back the reference taken in decide(); the list is emptied afterwards, so a second
      // call answers nothing twice.
      g_object_unref(request);
    }
    requests.clear();
  }
  void close() {
    // Disconnected before the dialog is destroyed; otherwise its "destroy" handler would run
    // dismissed() in the middle of closing.
    signals.clear();
    if (const GObjectPtr<GtkWidget> shown = dialog.get()) gtk_widget_destroy(shown.get());
    dialog.reset();
  }
};

// The filter reads the member acl_, as the parameter has been moved from by then; acl_ must
// therefore be declared ahead of choices_.
PermissionPrompts::PermissionPrompts(WebKitWebView* view, GtkWindow* parent, ResolvedTable acl, std::string label,
                                     const UiTexts& texts, const DocumentAddress& address,
                                     const FramePresence& frames, const ChoicesFile& choices)
    : view_(view), parent_(parent), acl_(std::move(acl)), label_(std::move(label)), texts_(texts),
      choices_(RememberedChoices::open(choices, remembered_answer_filter(acl_))),
      forget_(GObjectPtr<GSimpleAction>::adopt(
          g_simple_action_new("webshell-forget-permissions", G_VARIANT_TYPE_STRING))),
      address_(address), frames_(frames), cancellable_(GObjectPtr<GCancellable>::adopt(g_cancellable_new())) {
  // The origin travels as the action's parameter, so what is forgotten is the site the menu was
  // built for, even if the view has moved on since.
  signals_.add(forget_.get(), "activate", G_CALLBACK(+[](GSimpleAction*, GVariant* origin, gpointer data) {
                 static_cast<PermissionPrompts*>(data)->forget(g_variant_get_string(origin, nullptr));
               }),
               this);
  signals_.add(view_, "context-menu",
               G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer data) {
                 static_cast<PermissionPrompts*>(data)->add_forget_item(menu);
                 // Lets the engine go on and show its menu, with the item added.
                 return gboolean(FALSE);
               }),
               this);
  signals_.add(view_, "permission-request",
               G_CALLBACK(+[](WebKitWebView*, WebKitPermissionRequest* request, gpointer data) {
                 static_cast<PermissionPrompts*>(data)->request(request);
                 // Marks the request as handled, also when its answer comes later; until then the
                 // survey's callback or a prompt holds a reference to it.
                 return TRUE;
               }),
               this);
  // Engine processes started from now on learn the remembered answers before pages ask.
  publish_notification_decisions();
  signals_.add(view_, "query-permission-state",
               G_CALLBACK(+[](WebKitWebView*, WebKitPermissionStateQuery* query, gpointer data) {
                 return gboolean(static_cast<PermissionPrompts*>(data)->query(query));
               }),
               this);
}

PermissionPrompts::~PermissionPrompts() {
  // Survey callbacks may still arrive after this object is gone. Each holds its own reference to
  // the cancellable and tests it before touching `this`, so it has to be cancelled here.
  g_cancellable_cancel(cancellable_.get());
  signals_.clear();
  // Taken out first: destroying a dialog must not find its prompt in the table.
  std::map<std::string, std::unique_ptr<Prompt>> prompts = std::move(prompts_);
  // A moved-from map is valid but its content is unspecified; this makes it empty for certain.
  prompts_.clear();
  for (auto& [key, prompt] : prompts) {
    prompt->close();
    // Requests left open are refused for now; nothing is stored, so the site can ask again another
    // time.
    prompt->answer(false);
  }
}

// One command open to this address in this window is enough; a page that the table gives nothing
// gets no permission and no question.
bool PermissionPrompts::admitted(const std::string& url) const {
  const Caller caller{is_local_url(url, kAssetScheme), url, label_, label_};
  for (const auto& [key, entries] : acl_.allowed)
    if (!admit(acl_, key, caller).empty()) return true;
  return false;
}

// Empty in three cases: there is no current address, the table does not admit it, or its origin is
// opaque. Callers refuse in all three.
std::optional<std::string> PermissionPrompts::admitted_origin() const {
  const std::optional<std::string>& url = address_.current();
  return url && admitted(*url) ? origin_of(*url) : std::nullopt;
}

void PermissionPrompts::request(WebKitPermissionRequest* request) {
  const std::optional<std::string> origin = admitted_origin();
  Asked asked = asked_of(request);
  if (!origin || (asked.features.empty() && !asked.device_list)) {
    webkit_permission_request_deny(request);
    return;
  }
  // A device list has no kind of its own; it is surveyed as camera and microphone, the two whose
  // stored answers unlock it in decide().
  const std::vector<std::string> delegable =
      asked.device_list ? std::vector<std::string>{"camera", "microphone"} : policy_names(asked.features);
  // The request may come from a frame the feature is delegated to, or from a document whose
  // origin is not its address's (a sandboxed one): the document is asked first, and the
  // request waits, held, for its answer.
  GObjectPtr<WebKitPermissionRequest> held = GObjectPtr<WebKitPermissionRequest>::retain(request);
  // Taken before the survey starts: if the number differs when the result arrives, the address has
  // changed and the answer would concern another document.
  const unsigned long generation = address_.generation();
  survey_frames(view_, delegable, cancellable_.get(),
                [this, held, generation, origin = *origin, asked = std::move(asked),
                 cancellable = cancellable_](std::optional<FrameSurvey> survey) {
                  if (g_cancellable_is_cancelled(cancellable.get())) {  // `this` is gone
                    webkit_permission_request_deny(held.get());
                    return;
                  }
                  // A failed survey does not count as delegation, so it is refused below without
                  // the log message.
                  const bool delegated = survey && (survey->delegates || frames_.hides_frames_from(*survey));
                  if (delegated) refused_for_delegation();
                  // Everything must hold at once: a survey came back, no frame is or may be given
                  // the feature, the document's own origin is the one its address promised, and
                  // the address is unchanged.
                  if (!survey || delegated || survey->origin != origin || generation != address_.generation()) {
                    webkit_permission_request_deny(held.get());
                    return;
                  }
                  decide(held.get(), origin, asked);
                });
}

void PermissionPrompts::refused_for_delegation() {
  // exchange() returns the earlier value, so the message is logged once per object and not for
  // every refused request.
  if (std::exchange(told_delegation_, true)) return;
  g_message("refusing permission requests for features a frame element delegates: the engine does not name the "
            "asking frame");
}

// Runs after the survey has cleared the request. Stored answers settle it where they can;
// otherwise it joins or starts a prompt.
void PermissionPrompts::decide(WebKitPermissionRequest* request, const std::string& origin, const Asked& asked) {
  if (asked.device_list) {
    // Device names are shown to pages that may already use a camera or microphone.
    auto allowed = [&](Feature feature) { return decision(decision_key(origin, feature)).value_or(false); };
    // A stored yes for either is enough, and no answer counts as no: camera allowed with
    // microphone never asked lists the devices, neither asked refuses without a question.
    if (allowed(Feature::camera) || allowed(Feature::microphone))
      webkit_permission_request_allow(request);
    else
      webkit_permission_request_deny(request);
    return;
  }

  // Camera allowed and microphone unanswered leaves both flags false, so the user is asked about
  // the pair, and the answer is then stored for both.
  bool all_allowed = true, any_denied = false;
  for (Feature feature : asked.features) {
    const std::optional<bool> decided = decision(decision_key(origin, feature));
    if (!decided)
      all_allowed = false;
    else if (!*decided)
      any_denied = true;
    else
      continue;
  }
  // Must precede the test for all_allowed, which a stored no leaves true: camera allowed and
  // microphone denied ends with both flags set, and one denied kind refuses the whole request.
  if (any_denied) {
    webkit_permission_request_deny(request);
    return;
  }
  if (all_allowed) {
    webkit_permission_request_allow(request);
    return;
  }

  // The key lists all kinds, so a request for the camera alone and one for camera and microphone
  // are separate questions, even from the same origin.
  std::string key = origin;
  for (Feature feature : asked.features) key += std::string(" ") + feature_name(feature);
  // Creates an empty entry when the key is new; it is filled below before anything else looks at
  // the table, since show_next() dereferences every entry.
  auto& prompt = prompts_[key];
  if (prompt) {
    // Joins a question already open or waiting, so a page that asks repeatedly gets one dialog and
    // one answer for all its requests.
    prompt->requests.push_back(WEBKIT_PERMISSION_REQUEST(g_object_ref(request)));
    return;
  }
  prompt = std::make_unique<Prompt>();
  prompt->origin = origin;
  prompt->features = asked.features;
  prompt->requests.push_back(WEBKIT_PERMISSION_REQUEST(g_object_ref(request)));
  // One question at a time: the others wait for it to be answered.
  waiting_.push_back(key);
  show_next();
}

// Called whenever a question is added or goes away. It does nothing while one is on screen, and
// drops queued keys whose prompt is no longer in the table.
void PermissionPrompts::show_next() {
  for (const auto& [shown_key, shown] : prompts_)
    if (shown->shown()) return;
  while (!waiting_.empty() && !prompts_.count(waiting_.front())) waiting_.pop_front();
  const GObjectPtr<GtkWindow> parent = parent_.get();
  // Without a window the question stays queued and its requests held, until a later call can show
  // it or the destructor refuses them.
  if (waiting_.empty() || !parent) return;
  const std::string key = waiting_.front();
  waiting_.pop_front();
  // The entry exists: keys without one were dropped from the front of the queue above.
  Prompt* prompt = prompts_[key].get();
  const std::string* origin = &prompt->origin;

  // The first language asks the question; the others follow as its explanation.
  const char* question = question_of(prompt->features);
  const std::string secondary =
      texts_.lines([&](std::size_t i) { return texts_.format(i, question, {*origin}); }, 1);
  const std::string primary = texts_.line(0, texts_.format(0, question, {*origin}));
  // The text is passed as an argument to "%s", not as the format: it contains the page's origin,
  // and a percent sign in it would be read as a conversion.
  GtkWidget* dialog = gtk_message_dialog_new(parent.get(), GtkDialogFlags(GTK_DIALOG_DESTROY_WITH_PARENT | GTK_DIALOG_MODAL),
                                             GTK_MESSAGE_QUESTION,
                                             GTK_BUTTONS_NONE, "%s", primary.c_str());
  if (!secondary.empty())
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", secondary.c_str());
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), texts_.joined(N_("Deny"), " · ").c_str(), GTK_RESPONSE_REJECT,
                         texts_.joined(N_("Allow"), " · ").c_str(), GTK_RESPONSE_ACCEPT, nullptr);
  // Pressing Enter by habit refuses; allowing takes a deliberate choice.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_REJECT);
  gtk_window_set_title(GTK_WINDOW(dialog), texts_.joined(N_("Permission"), " · ").c_str());
  gtk_widget_set_name(dialog, kPromptName);
  // The dialog owns this copy of the key and frees it when it is finalized.
  g_object_set_data_full(G_OBJECT(dialog), kPromptKeyData, g_strdup(key.c_str()), g_free);
  prompt->signals.add(dialog, "response", G_CALLBACK(+[](GtkDialog* dialog, int response, gpointer data) {
                        const char* key = static_cast<const char*>(g_object_get_data(G_OBJECT(dialog), kPromptKeyData));
                        // The call makes a std::string of the key, which stays valid while
                        // answered() destroys the dialog that owns the original.
                        static_cast<PermissionPrompts*>(data)->answered(key, response);
                      }),
                      this);
  // Destroyed with the window (at the exit, say) while still asking.
  prompt->signals.add(dialog, "destroy", G_CALLBACK(+[](GtkWidget* dialog, gpointer data) {
                        const char* key = static_cast<const char*>(g_object_get_data(G_OBJECT(dialog), kPromptKeyData));
                        static_cast<PermissionPrompts*>(data)->dismissed(key);
                      }),
                      this);
  // From here shown() is true, which keeps show_next() from opening a second dialog.
  prompt->dialog.set(dialog);
  gtk_widget_show_all(dialog);
}

void PermissionPrompts::answered(const std::string& key, int response) {
  auto it = prompts_.find(key);
  if (it == prompts_.end()) return;
  // Taken out of the table before anything else happens, so a nested call finds no such prompt,
  // and the same kinds asked again start a new question.
  std::unique_ptr<Prompt> prompt = std::move(it->second);
  prompts_.erase(it);
  // Closing the prompt without choosing refuses this once and asks again next time.
  const bool chosen = response == GTK_RESPONSE_ACCEPT || response == GTK_RESPONSE_REJECT;
  // Closing by Escape or the title bar is neither response: nothing is stored, and the requests
  // are still refused.
  const bool allow = response == GTK_RESPONSE_ACCEPT;
  if (chosen)
    for (Feature feature : prompt->features) choices_->set(decision_key(prompt->origin, feature), allow);
  prompt->close();
  // Follows the storing of the choice, so a page that asks or queries again on receiving the
  // answer meets the remembered one.
  prompt->answer(allow);
  if (chosen && std::count(prompt->features.begin(), prompt->features.end(), Feature::notifications))
    publish_notification_decisions();
  show_next();
}

// Reached when the dialog is destroyed without a response. The requests are refused, but no answer
// is remembered on the user's behalf.
void PermissionPrompts::dismissed(const std::string& key) {
  auto it = prompts_.find(key);
  if (it == prompts_.end()) return;
  std::unique_ptr<Prompt> prompt = std::move(it->second);
  prompts_.erase(it);
  prompt->dialog.reset();  // being destroyed
  prompt->answer(false);
  show_next();
}

// Three outcomes: allowed, denied, or no value when the user has not chosen yet. A stored value
// that is not a boolean counts as not chosen.
std::optional<bool> PermissionPrompts::decision(const std::string& key) const {
  const std::optional<nlohmann::json> value = choices_->get(key);
  if (!value || !value->is_boolean()) return std::nullopt;
  return value->get<bool>();
}

void PermissionPrompts::add_forget_item(WebKitContextMenu* menu) {
  const std::optional<std::string>& url = address_.current();
  // Admission is not checked, only that there is an origin; the item then depends on whether
  // answers are stored for it.
  const std::optional<std::string> origin = url ? origin_of(*url) : std::nullopt;
  if (!origin) return;
  // The closing blank keeps one origin from matching a longer one: with it, port 80 does not match
  // the keys of port 8080.
  const std::string prefix = *origin + " ";
  bool any = false;
  // Searching backwards from position 0 can match only at the very start, so this is a plain
  // starts-with test.
  for (const auto& [key, value] : choices_->all().items()) any = any || key.rfind(prefix, 0) == 0;
  if (!any) return;
  const std::string label = texts_.joined(N_("Forget This Site's Permission Answers"), " · ");
  webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
  webkit_context_menu_append(menu, webkit_context_menu_item_new_from_gaction(G_ACTION(forget_.get()), label.c_str(),
                                                                             g_variant_new_string(origin->c_str())));
}

// Removes the origin's answers of every kind at once. Prompts already open or waiting are not
// touched and can store a new answer afterwards.
void PermissionPrompts::forget(const std::string& origin) {
  const std::string prefix = origin + " ";
  if (choices_->forget([&](const std::string& key) { return key.rfind(prefix, 0) == 0; }))
    publish_notification_decisions();
}

bool PermissionPrompts::query(WebKitPermissionStateQuery* raw_query) {
  const std::optional<Feature> feature = feature_of_query(webkit_permission_state_query_get_name(raw_query));
  // False means not handled: names the shell has no kind for are left to the engine.
  if (!feature) return false;
  WebKitSecurityOrigin* security_origin = webkit_permission_state_query_get_security_origin(raw_query);
  gchar* text = security_origin ? webkit_security_origin_to_string(security_origin) : nullptr;
  const std::optional<std::string> origin = text ? std::optional<std::string>(text) : std::nullopt;
  g_free(text);
  // The same rule as for requests: only the admitted top-level document's own origin has
  // answers; a query naming any other origin is denied, never answered with the top's grants.
  const std::optional<std::string> top_origin = admitted_origin();
  // An unnamed origin, a page that is not admitted and a differing origin are all told "denied" at
  // once, without a survey.
  if (!origin || !top_origin || *origin != *top_origin) {
    webkit_permission_state_query_finish(raw_query, WEBKIT_PERMISSION_STATE_DENIED);
    return true;
  }
  // The engine names the top origin for its frames' queries as well: which frames there are
  // decides what may be told.
  std::shared_ptr<WebKitPermissionStateQuery> query(webkit_permission_state_query_ref(raw_query),
                                                    webkit_permission_state_query_unref);
  const unsigned long generation = address_.generation();
  const char* delegable = policy_name(*feature);
  // Notifications pass an empty list, yet the survey is still needed: it reports the document's
  // real origin and whether foreign frames are present.
  survey_frames(view_, delegable ? std::vector<std::string>{delegable} : std::vector<std::string>{},
                cancellable_.get(),
                [this, query, generation, origin = *origin, key = decision_key(*origin, *feature),
                 policy = delegable != nullptr, cancellable = cancellable_](std::optional<FrameSurvey> survey) {
                  if (g_cancellable_is_cancelled(cancellable.get())) {  // `this` is gone
                    webkit_permission_state_query_finish(query.get(), WEBKIT_PERMISSION_STATE_DENIED);
                    return;
                  }
                  // A feature with a policy name that some frame is delegated is denied here, as
                  // request() would refuse it; for notifications the delegation is weighed further
                  // down.
                  if (!survey || survey->origin != origin || generation != address_.generation() ||
                      (policy && survey->delegates)) {
                    webkit_permission_state_query_finish(query.get(), WEBKIT_PERMISSION_STATE_DENIED);
                    return;
                  }
                  // A frame out of the survey's sight may hold the feature by an `allow` of its
                  // own element, now or removed since its document started: it learns nothing.
                  if (policy && frames_.hides_frames_from(*survey)) {
                    webkit_permission_state_query_finish(query.get(), WEBKIT_PERMISSION_STATE_PROMPT);
                    return;
                  }
                  // Notifications are not delegated: the engine refuses other origins' frames when
                  // they ask, but their state queries come as the top's. While such a frame is
                  // there, the top's answer is not told; "prompt" misleads neither.
                  if (!policy && (survey->foreign || survey->delegates || frames_.any_foreign(origin))) {
                    webkit_permission_state_query_finish(query.get(), WEBKIT_PERMISSION_STATE_PROMPT);
                    return;
                  }
                  // Read only now, so a choice made or forgotten while the survey ran is taken
                  // into account.
                  const std::optional<bool> decided = decision(key);
                  webkit_permission_state_query_finish(query.get(), !decided   ? WEBKIT_PERMISSION_STATE_PROMPT
                                                                    : *decided ? WEBKIT_PERMISSION_STATE_GRANTED
                                                                               : WEBKIT_PERMISSION_STATE_DENIED);
                });
  // Handled, though usually not finished yet: the shared pointer in the callback keeps the query
  // alive until it is.
  return true;
}

// Rebuilds both lists from all stored answers on each call, so a forgotten site simply no longer
// appears in either.
void PermissionPrompts::publish_notification_decisions() {
  GList* allowed = nullptr;
  GList* denied = nullptr;
  const std::string suffix = std::string(" ") + feature_name(Feature::notifications);
  for (const auto& [key, value] : choices_->all().items()) {
    const bool allow = value.is_boolean() && value.get<bool>();
    // The length test comes first: it keeps the unsigned subtraction from wrapping and leaves at
    // least one character of origin. The suffix has 14 characters, so a key needs 15 or more.
    if (key.size() <= suffix.size() || key.compare(key.size() - suffix.size(), suffix.size(), suffix) != 0) continue;
    const std::string origin = key.substr(0, key.size() - suffix.size());
    WebKitSecurityOrigin* security_origin = webkit_security_origin_new_for_uri(origin.c_str());
    if (!security_origin) continue;
    // Each origin goes into exactly one list, which then holds its reference; prepending returns
    // the new head, so the result has to be assigned back.
    if (allow)
      allowed = g_list_prepend(allowed, security_origin);
    else
      denied = g_list_prepend(denied, security_origin);
  }
  // Web processes started later learn the answers before their pages ask.
  webkit_web_context_initialize_notification_permissions(webkit_web_view_get_context(view_), allowed, denied);
  // The lists and the references in them belong to this method, and are released only after the
  // engine's call has returned.
  g_list_free_full(allowed, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
  g_list_free_full(denied, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
}

}  // namespace webshell
