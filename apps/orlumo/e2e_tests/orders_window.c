// "Orders", the application the end-to-end test records: a button, a text entry, a password
// entry, a label with an e-mail address and an IBAN, and a menu File › Export…. It writes its
// pid and where each control sits on screen (root coordinates) to the descriptor it is given,
// then "ready"; when the File menu has opened, where its "Export…" item sits, then "menu". What
// reaches it is told too: "saved" when the draft is saved, "exported" when "Export…" is chosen,
// and "customer <text>" when the Customer field's text changed.
// After the descriptor, options: "--at=X,Y" and "--size=WxH" place it elsewhere, and
// "--without-save" leaves the "Save draft" button out. Its class is "OrlumoOrders", so a
// desktop entry may name it by StartupWMClass.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "gtk_places.h"

static FILE* out;
static GtkWidget* window;

enum { kControls = 5 };
static GtkWidget* controls[kControls];
static const char* names[kControls] = {"button", "entry", "password", "label", "file"};
static GtkWidget* export_item;

static gboolean ready(gpointer unused) {
  (void)unused;
  fprintf(out, "pid %d\n", (int)getpid());
  fprintf(out, "window %lu\n", (unsigned long)GDK_WINDOW_XID(gtk_widget_get_window(window)));
  for (int i = 0; i < kControls; ++i)
    if (controls[i]) report_place(out, names[i], controls[i]);
  fprintf(out, "ready\n");
  fflush(out);
  return G_SOURCE_REMOVE;
}

static gboolean mapped(GtkWidget* w, GdkEvent* e, gpointer unused) {
  (void)w, (void)e, (void)unused;
  // The window manager places the frame after the map; let it settle.
  g_timeout_add(400, ready, NULL);
  return FALSE;
}

static gboolean menu_placed(gpointer unused) {
  (void)unused;
  report_place(out, "export", export_item);
  fprintf(out, "menu\n");
  fflush(out);
  return G_SOURCE_REMOVE;
}

static void menu_shown(GtkWidget* w, gpointer unused) {
  (void)w, (void)unused;
  // Placed once its popup window is mapped.
  g_timeout_add(300, menu_placed, NULL);
}

static void saved(GtkWidget* w, gpointer status) {
  (void)w;
  gtk_label_set_text(GTK_LABEL(status), "Draft saved");
  fprintf(out, "saved\n");
  fflush(out);
}

static void exported(GtkWidget* w, gpointer unused) {
  (void)w, (void)unused;
  fprintf(out, "exported\n");
  fflush(out);
}

static void customer_changed(GtkEditable* e, gpointer unused) {
  (void)unused;
  fprintf(out, "customer %s\n", gtk_entry_get_text(GTK_ENTRY(e)));
  fflush(out);
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  // After the init, which names the class after the program otherwise.
  gdk_set_program_class("OrlumoOrders");
  out = fdopen(argc > 1 ? atoi(argv[1]) : 1, "w");
  if (out == NULL) return 2;
  int x = 200, y = 150, width = 720, height = 480;
  gboolean save = TRUE;
  for (int i = 2; i < argc; ++i) {
    if (strncmp(argv[i], "--at=", 5) == 0 && sscanf(argv[i] + 5, "%d,%d", &x, &y) == 2) continue;
    if (strncmp(argv[i], "--size=", 7) == 0 && sscanf(argv[i] + 7, "%dx%d", &width, &height) == 2) continue;
    if (strcmp(argv[i], "--without-save") == 0) {
      save = FALSE;
      continue;
    }
    fprintf(stderr, "orders: unknown option %s\n", argv[i]);
    return 2;
  }

  window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Orders");
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  gtk_window_move(GTK_WINDOW(window), x, y);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  g_signal_connect(window, "map-event", G_CALLBACK(mapped), NULL);

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 10);
  gtk_container_add(GTK_CONTAINER(window), box);

  GtkWidget* bar = gtk_menu_bar_new();
  GtkWidget* file = gtk_menu_item_new_with_label("File");
  GtkWidget* menu = gtk_menu_new();
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_menu_item_new_with_label("Open"));
  export_item = gtk_menu_item_new_with_label("Export…");
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), export_item);
  g_signal_connect(export_item, "activate", G_CALLBACK(exported), NULL);
  gtk_menu_item_set_submenu(GTK_MENU_ITEM(file), menu);
  gtk_menu_shell_append(GTK_MENU_SHELL(bar), file);
  gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
  g_signal_connect(menu, "show", G_CALLBACK(menu_shown), NULL);

  GtkWidget* customer = gtk_label_new("Customer");
  GtkWidget* entry = gtk_entry_new();
  gtk_label_set_mnemonic_widget(GTK_LABEL(customer), entry);
  g_signal_connect(entry, "changed", G_CALLBACK(customer_changed), NULL);
  gtk_box_pack_start(GTK_BOX(box), customer, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), entry, FALSE, FALSE, 0);

  GtkWidget* secret = gtk_label_new("Password");
  GtkWidget* password = gtk_entry_new();
  gtk_entry_set_visibility(GTK_ENTRY(password), FALSE);
  gtk_label_set_mnemonic_widget(GTK_LABEL(secret), password);
  gtk_box_pack_start(GTK_BOX(box), secret, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), password, FALSE, FALSE, 0);

  // Large, plain text, so text recognition reads it whole.
  GtkWidget* contact = gtk_label_new(NULL);
  gtk_label_set_markup(GTK_LABEL(contact),
                       "<span size='xx-large'>orders@example.com\nDE89 3704 0044 0532 0130 00</span>");
  gtk_box_pack_start(GTK_BOX(box), contact, FALSE, FALSE, 20);

  GtkWidget* button = NULL;
  if (save) {
    GtkWidget* status = gtk_label_new("");
    button = gtk_button_new_with_label("Save draft");
    g_signal_connect(button, "clicked", G_CALLBACK(saved), status);
    gtk_box_pack_start(GTK_BOX(box), button, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), status, FALSE, FALSE, 0);

    // Ctrl+S saves too.
    GtkAccelGroup* keys = gtk_accel_group_new();
    gtk_window_add_accel_group(GTK_WINDOW(window), keys);
    gtk_widget_add_accelerator(button, "clicked", keys, GDK_KEY_s, GDK_CONTROL_MASK, 0);
  }

  controls[0] = button;
  controls[1] = entry;
  controls[2] = password;
  controls[3] = contact;
  controls[4] = file;

  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
