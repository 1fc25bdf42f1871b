// The desktop's file panels: the system's own chooser (a portal's where the desktop has one),
// over the window they belong to.
#include <gtk/gtk.h>

#include "shell/dialog.hpp"
#include "shell/platform/desktop.hpp"

namespace shell::platform {

namespace {

class DesktopDialog : public dialog::Dialog {
 public:
  void show(dialog::Panel panel, dialog::Answer answer) override {
    GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_SAVE;
    const char* accept = "_Save";
    if (panel.kind == dialog::Kind::open) {
      action = GTK_FILE_CHOOSER_ACTION_OPEN;
      accept = "_Open";
    } else if (panel.kind == dialog::Kind::folder) {
      action = GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
      accept = "_Select";
    }
    GtkWindow* parent = panel.parent ? static_cast<GtkWindow*>(desktop_window_of(*panel.parent)) : nullptr;
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(nullptr, parent, action, accept, "_Cancel");
    GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), parent != nullptr);
    if (panel.kind == dialog::Kind::save) {
      gtk_file_chooser_set_do_overwrite_confirmation(files, TRUE);
      if (!panel.default_name.empty()) gtk_file_chooser_set_current_name(files, panel.default_name.c_str());
    }
    if (panel.filter && panel.kind != dialog::Kind::folder) {
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, panel.filter->name.c_str());
      gtk_file_filter_add_pattern(filter, ("*." + panel.filter->extension).c_str());
      gtk_file_chooser_add_filter(files, filter);  // takes the filter
    }
    auto* waiting = new dialog::Answer(std::move(answer));
    g_signal_connect_data(
        chooser, "response", G_CALLBACK((+[](GtkNativeDialog* native, gint response, gpointer p) {
          auto* heard = static_cast<dialog::Answer*>(p);
          std::optional<dialog::Chosen> chosen;
          if (response == GTK_RESPONSE_ACCEPT) {
            GtkFileChooser* files = GTK_FILE_CHOOSER(native);
            if (gchar* path = gtk_file_chooser_get_filename(files)) {
              chosen = dialog::Chosen{dialog::Chosen::Form::path, path};
              g_free(path);
            } else if (gchar* uri = gtk_file_chooser_get_uri(files)) {
              chosen = dialog::Chosen{dialog::Chosen::Form::url, uri};
              g_free(uri);
            }
          }
          dialog::Answer answer = std::move(*heard);
          *heard = nullptr;
          g_object_unref(native);
          if (answer) answer(std::move(chosen));
        })),
        waiting, [](gpointer p, GClosure*) { delete static_cast<dialog::Answer*>(p); }, GConnectFlags(0));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
  }
};

}  // namespace

std::shared_ptr<dialog::Dialog> make_desktop_dialog() { return std::make_shared<DesktopDialog>(); }

}  // namespace shell::platform
