// A GTK window for the tests that find a step's control again. Given a descriptor, it writes
// its pid and where each control sits on screen, then "ready", and again after every move or
// resize. Its kinds:
//   "controls" (the default): a File menu, an identified button, labelled buttons, an entry, a
//     button that opens a dialog, and a button it removes on SIGUSR1;
//   "many": 400 buttons in 20 rows;
//   "rows": a scrolled list of rows, each a label and a switch, one named "Travoline Orlumo".
// Its class is "OrlumoFindWindow", so a desktop entry may name it by StartupWMClass.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "gtk_places.h"

enum { kMostControls = 16 };
static FILE* out;
static GtkWidget* window;
static GtkWidget* controls[kMostControls];
static const char* names[kMostControls];
static int count;
static GtkWidget* removable;
static guint settle;

static void forget(GtkWidget* w, gpointer unused) {
  (void)unused;
  for (int i = 0; i < count; ++i) {
    if (controls[i] == w) controls[i] = NULL;
  }
}

static void keep(const char* name, GtkWidget* w) {
  names[count] = name;
  controls[count++] = w;
  g_signal_connect(w, "destroy", G_CALLBACK(forget), NULL);
}

static void identify(GtkWidget* w, const char* id) {
  atk_object_set_accessible_id(gtk_widget_get_accessible(w), id);
}

static gboolean report(gpointer unused) {
  (void)unused;
  settle = 0;
  if (out == NULL) return G_SOURCE_REMOVE;
  fprintf(out, "pid %d\n", (int)getpid());
  // Only what is on screen: a closed menu's items have no place.
  for (int i = 0; i < count; ++i) {
    if (controls[i] != NULL && gtk_widget_get_mapped(controls[i])) report_place(out, names[i], controls[i]);
  }
  fprintf(out, "ready\n");
  fflush(out);
  return G_SOURCE_REMOVE;
}

// The window manager places and sizes a window after its map or a move: report once it settles.
static void report_soon(void) {
  if (settle != 0) g_source_remove(settle);
  settle = g_timeout_add(500, report, NULL);
}

static gboolean configured(GtkWidget* w, GdkEvent* e, gpointer unused) {
  (void)w, (void)e, (void)unused;
  report_soon();
  return FALSE;
}

static void mapped(GtkWidget* w, gpointer unused) {
  (void)w, (void)unused;
  report_soon();
}

static gboolean remove_on_word(gpointer unused) {
  (void)unused;
  if (removable != NULL) {
    gtk_widget_destroy(removable);
    removable = NULL;
  }
  return G_SOURCE_CONTINUE;
}

static void open_dialog(GtkButton* button, gpointer unused) {
  (void)button, (void)unused;
  GtkWidget* dialog = gtk_dialog_new_with_buttons("Options", GTK_WINDOW(window), GTK_DIALOG_DESTROY_WITH_PARENT,
                                                  "Cancel", GTK_RESPONSE_CANCEL, NULL);
  GtkWidget* apply = gtk_button_new_with_label("Apply");
  gtk_dialog_add_action_widget(GTK_DIALOG(dialog), apply, GTK_RESPONSE_APPLY);
  gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), gtk_label_new("Keep a copy"), FALSE,
                     FALSE, 6);
  keep("dialog_apply", apply);
  g_signal_connect(dialog, "map", G_CALLBACK(mapped), NULL);
  g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), NULL);
  gtk_widget_show_all(dialog);
}

static void controls_window(GtkWidget* box) {
  GtkWidget* bar = gtk_menu_bar_new();
  GtkWidget* file = gtk_menu_item_new_with_label("File");
  GtkWidget* menu = gtk_menu_new();
  GtkWidget* open = gtk_menu_item_new_with_label("Open");
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), open);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_menu_item_new_with_label("Save As\u2026"));
  gtk_menu_item_set_submenu(GTK_MENU_ITEM(file), menu);
  g_signal_connect(menu, "map", G_CALLBACK(mapped), NULL);
  gtk_menu_shell_append(GTK_MENU_SHELL(bar), file);
  gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
  keep("file", file);
  keep("open", open);

  GtkWidget* send = gtk_button_new_with_label("Send");
  identify(send, "send-button");
  gtk_box_pack_start(GTK_BOX(box), send, FALSE, FALSE, 0);
  keep("send", send);

  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  GtkWidget* keep_button = gtk_button_new_with_label("Keep");
  GtkWidget* discard = gtk_button_new_with_label("Discard");
  gtk_box_pack_start(GTK_BOX(row), keep_button, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(row), discard, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), row, FALSE, FALSE, 0);
  keep("keep", keep_button);
  keep("discard", discard);

  GtkWidget* subject = gtk_label_new("Subject");
  GtkWidget* entry = gtk_entry_new();
  gtk_label_set_mnemonic_widget(GTK_LABEL(subject), entry);
  gtk_box_pack_start(GTK_BOX(box), subject, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), entry, FALSE, FALSE, 0);
  keep("entry", entry);

  GtkWidget* options = gtk_button_new_with_label("Options\u2026");
  g_signal_connect(options, "clicked", G_CALLBACK(open_dialog), NULL);
  gtk_box_pack_start(GTK_BOX(box), options, FALSE, FALSE, 0);
  keep("options", options);

  removable = gtk_button_new_with_label("Archive");
  gtk_box_pack_start(GTK_BOX(box), removable, FALSE, FALSE, 0);
  keep("archive", removable);
  g_unix_signal_add(SIGUSR1, remove_on_word, NULL);
}

static void many_window(GtkWidget* box) {
  char label[32], id[32];
  GtkWidget* last = NULL;
  for (int r = 0; r < 20; ++r) {
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 2);
    for (int c = 0; c < 20; ++c) {
      const int n = r * 20 + c + 1;
      snprintf(label, sizeof label, "B%d", n);
      snprintf(id, sizeof id, "button-%d", n);
      GtkWidget* b = gtk_button_new_with_label(label);
      identify(b, id);
      gtk_box_pack_start(GTK_BOX(row), b, FALSE, FALSE, 0);
      last = b;
    }
    gtk_box_pack_start(GTK_BOX(box), row, FALSE, FALSE, 0);
  }
  keep("last", last);
}

static void rows_window(GtkWidget* box) {
  GtkWidget* scrolled = gtk_scrolled_window_new(NULL, NULL);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER, GTK_POLICY_ALWAYS);
  gtk_widget_set_size_request(scrolled, 320, 240);
  GtkWidget* list = gtk_list_box_new();
  gtk_list_box_set_selection_mode(GTK_LIST_BOX(list), GTK_SELECTION_NONE);
  char label[32];
  for (int i = 1; i <= 30; ++i) {
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    if (i == 4) {
      snprintf(label, sizeof label, "Travoline Orlumo");
    } else {
      snprintf(label, sizeof label, "Application %d", i);
    }
    GtkWidget* name = gtk_label_new(label);
    GtkWidget* on = gtk_switch_new();
    gtk_switch_set_active(GTK_SWITCH(on), i == 4 || i % 3 == 0);
    gtk_box_pack_start(GTK_BOX(row), name, TRUE, TRUE, 6);
    gtk_box_pack_end(GTK_BOX(row), on, FALSE, FALSE, 6);
    gtk_container_add(GTK_CONTAINER(list), row);
    if (i == 4) keep("switch", on);
  }
  gtk_container_add(GTK_CONTAINER(scrolled), list);
  gtk_box_pack_start(GTK_BOX(box), scrolled, TRUE, TRUE, 0);
  keep("list", scrolled);
}

int main(int argc, char** argv) {
  g_set_prgname("orlumo-find-window");
  gdk_set_program_class("OrlumoFindWindow");
  gtk_init(&argc, &argv);
  out = argc > 1 && strcmp(argv[1], "-") != 0 ? fdopen(atoi(argv[1]), "w") : NULL;
  const char* kind = argc > 2 ? argv[2] : "controls";

  window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Parcel desk");
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  g_signal_connect(window, "configure-event", G_CALLBACK(configured), NULL);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
  gtk_container_add(GTK_CONTAINER(window), box);
  if (strcmp(kind, "many") == 0) {
    many_window(box);
  } else if (strcmp(kind, "rows") == 0) {
    rows_window(box);
  } else {
    gtk_window_set_default_size(GTK_WINDOW(window), 420, 360);
    controls_window(box);
  }
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
