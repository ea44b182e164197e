/*
 * Maps the engine's stock menu actions to fixed English msgids by a plain switch. Nothing is
 * translated here: N_ only marks the text for extraction, and the caller looks up each language,
 * as relabel does when it joins the translations into one label.
 */
#include "shell/browser/navigation/context_menu_labels.h"

#include "shell/core/ui_texts.h"

namespace webshell {

// The result is a string literal or null, so callers neither free it nor need to copy it. A new
// case is enough to have relabel replace that item's label.
const char* stock_item_msgid(WebKitContextMenuAction action) {
  switch (action) {
    // The same msgid that populate gives its own item for a link within the page's origin, so both
    // share one translation.
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK:
      return N_("Open Link");
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK:
      return N_("Download Linked File");
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD:
      return N_("Copy Link Address");
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK:
      return N_("Download Image");
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD:
      return N_("Copy Image");
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD:
      return N_("Copy Image Address");
    case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK:
      return N_("Back");
    case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD:
      return N_("Forward");
    case WEBKIT_CONTEXT_MENU_ACTION_STOP:
      return N_("Stop");
    case WEBKIT_CONTEXT_MENU_ACTION_RELOAD:
      return N_("Reload");
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
      return N_("Copy");
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
      return N_("Cut");
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
      return N_("Paste");
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
      return N_("Paste as Plain Text");
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
      return N_("Delete");
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
      return N_("Select All");
    // When such an item carries a submenu, relabel moves the submenu to a new item with this text.
    case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
      return N_("Input Methods");
    case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
      return N_("Insert Unicode Control Character");
    case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI:
      return N_("Insert Emoji");
    case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
      return N_("No Guesses Found");
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
      return N_("Ignore Spelling");
    case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
      return N_("Learn Spelling");
    case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR:
      return N_("Ignore Grammar");
    case WEBKIT_CONTEXT_MENU_ACTION_FONT_MENU:
      return N_("Font");
    case WEBKIT_CONTEXT_MENU_ACTION_BOLD:
      return N_("Bold");
    case WEBKIT_CONTEXT_MENU_ACTION_ITALIC:
      return N_("Italic");
    case WEBKIT_CONTEXT_MENU_ACTION_UNDERLINE:
      return N_("Underline");
    case WEBKIT_CONTEXT_MENU_ACTION_OUTLINE:
      return N_("Outline");
    // With the developer tools off, populate has taken this item out of the top-level menu before
    // labels are asked for.
    case WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT:
      return N_("Inspect Element");
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_VIDEO_LINK_TO_CLIPBOARD:
      return N_("Copy Video Address");
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_AUDIO_LINK_TO_CLIPBOARD:
      return N_("Copy Audio Address");
    case WEBKIT_CONTEXT_MENU_ACTION_ENTER_VIDEO_FULLSCREEN:
      return N_("Full Screen");
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK:
      return N_("Download Video");
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK:
      return N_("Download Audio");
    // Null tells relabel to keep the item exactly as the engine made it, label included.
    default:
      return nullptr;
  }
}

}  // namespace webshell
